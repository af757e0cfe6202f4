// Placing controls by dialog units, so the dialogs keep their proportions
// whatever the font: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the line height.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

namespace ovidex {

inline QRect DialogRect(const QWidget* dialog, int x, int y, int width, int height) {
  const QFontMetrics metrics(dialog->font());
  const int unitX = metrics.averageCharWidth();
  const int unitY = metrics.height();
  return {x * unitX / 4, y * unitY / 8, width * unitX / 4, height * unitY / 8};
}

inline void PlaceControl(QWidget* control, int x, int y, int width, int height) {
  control->setGeometry(DialogRect(control->parentWidget(), x, y, width, height));
}

}  // namespace ovidex
