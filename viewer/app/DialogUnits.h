// Dialog units of the dialog resources in pixels: a quarter of the dialog
// font's average character width across, an eighth of its height down.
#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QWidget>

inline QSize DialogUnitsToPixels(const QWidget* dialog, QSize units) {
  const QFontMetrics metrics(dialog->font());
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const double average = metrics.horizontalAdvance(sample) / 52.0;
  return QSize(static_cast<int>(units.width() * average / 4),
               static_cast<int>(units.height() * metrics.height() / 8.0));
}
