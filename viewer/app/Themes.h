// The six colour themes: which visual manager paints the framework-drawn
// parts (popup menus), and the colours of the bars the program paints itself.
// Names are compared exactly; any name not listed gets the dark treatment.
// "classic" takes the system colours as they are when it is applied.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "viewer/app/ActivityBar.h"

namespace themes {

enum class VisualManager {
  Dark,      // CDarkVisualManager: the four Office-based themes
  Windows7,  // "vs2010"
  Base,      // "classic"
};

struct MenuBarColors {
  QColor back;
  QColor hot;
  QColor text;
  QColor hotText;
};

VisualManager VisualManagerFor(const QString& name);
MenuBarColors MenuBarColorsFor(const QString& name);
CActivityBar::Colors ActivityBarColorsFor(const QString& name);
// The palette of the popup menus: the menu bar's colours; for "classic" the
// application's own palette.
QPalette MenuPaletteFor(const QString& name);

// Makes the manager of kind the application's style (Fusion underneath);
// nothing without a QApplication or when the style already is of that kind.
void SetDefaultManager(VisualManager kind);

}  // namespace themes
