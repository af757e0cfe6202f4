/*
 * Turns a theme name into its drawing choices: the style kind, the menu bar colours, the activity
 * bar colours and the popup menu palette. Names are matched against five constants, and any other
 * name gets the dark values. "classic" reads the application palette on every call, so it follows
 * that palette as it is at that moment. SetDefaultManager installs a style only when the current
 * one is of a different kind.
 */
#include "viewer/app/Themes.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "viewer/app/DarkVisualManager.h"

namespace themes {

namespace {

const QString kBlue = QStringLiteral("blue");
const QString kSilver = QStringLiteral("silver");
const QString kAqua = QStringLiteral("aqua");
const QString kVs2010 = QStringLiteral("vs2010");
const QString kClassic = QStringLiteral("classic");

// Returns the application's palette as it is now, not a saved copy.
QPalette SystemPalette() { return QGuiApplication::palette(); }

// The application already runs the style of kind: setting it again would
// restyle every widget for nothing.
bool IsCurrentManager(VisualManager kind) {
  // The dark style is recognised by its class. Windows7 and Base both count as current under any
  // Fusion style, so switching between those two installs nothing.
  const QStyle* style = QApplication::style();
  const bool dark = qobject_cast<const CDarkVisualManager*>(style) != nullptr;
  if (kind == VisualManager::Dark) return dark;
  return !dark && style != nullptr &&
         style->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// "vs2010" maps to Windows7 and "classic" to Base. "blue", "silver", "aqua" and any unknown name
// fall through to Dark.
VisualManager VisualManagerFor(const QString& name) {
  if (name == kVs2010) return VisualManager::Windows7;
  if (name == kClassic) return VisualManager::Base;
  return VisualManager::Dark;
}

// Each value is ordered back, hot, text, hotText, as in MenuBarColors.
MenuBarColors MenuBarColorsFor(const QString& name) {
  if (name == kBlue) return {{31, 78, 121}, {50, 100, 160}, {255, 255, 255}, {255, 255, 255}};
  if (name == kSilver) return {{215, 215, 220}, {193, 193, 210}, {30, 30, 30}, {0, 0, 0}};
  if (name == kAqua) return {{20, 80, 90}, {35, 105, 120}, {255, 255, 255}, {255, 255, 255}};
  if (name == kVs2010) return {{45, 45, 48}, {62, 62, 64}, {220, 220, 220}, {255, 255, 255}};
  if (name == kClassic) {
    const QPalette system = SystemPalette();
    return {system.color(QPalette::Button), system.color(QPalette::Highlight),
            system.color(QPalette::ButtonText), system.color(QPalette::HighlightedText)};
  }
  // Used for any name not matched above.
  return {{37, 37, 38}, {62, 62, 64}, {220, 220, 220}, {255, 255, 255}};
}

CActivityBar::Colors ActivityBarColorsFor(const QString& name) {
  if (name == kBlue)
    return {{20, 60, 100},   {0, 122, 204},   {30, 80, 130},
            {200, 225, 255}, {255, 255, 255}, {0, 175, 240}};
  if (name == kSilver)
    return {{190, 190, 200}, {52, 120, 219},  {170, 190, 215},
            {40, 40, 60},    {255, 255, 255}, {52, 120, 219}};
  if (name == kAqua)
    return {{10, 60, 70},    {0, 140, 160},   {20, 85, 95},
            {180, 230, 235}, {255, 255, 255}, {0, 200, 220}};
  if (name == kVs2010)
    return {{37, 37, 38},    {0, 122, 204},   {55, 55, 58},
            {190, 190, 190}, {255, 255, 255}, {0, 122, 204}};
  if (name == kClassic)
    return {SystemPalette().color(QPalette::Button),
            {52, 120, 219},
            {210, 225, 245},
            {50, 50, 50},
            {255, 255, 255},
            {52, 120, 219}};
  // Other names take CActivityBar's own default colours.
  return CActivityBar::Colors{};
}

QPalette MenuPaletteFor(const QString& name) {
  if (name == kClassic) return QPalette();
  const MenuBarColors colors = MenuBarColorsFor(name);
  // Qt derives the remaining roles from this button colour. The loops below then set the roles the
  // menus use explicitly.
  QPalette palette(colors.back);
  for (const QPalette::ColorRole role :
       {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase}) {
    palette.setColor(role, colors.back);
  }
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, colors.text);
  }
  palette.setColor(QPalette::Highlight, colors.hot);
  palette.setColor(QPalette::HighlightedText, colors.hotText);
  // Disabled items halfway between text and background.
  const QColor disabled((colors.text.red() + colors.back.red()) / 2,
                        (colors.text.green() + colors.back.green()) / 2,
                        (colors.text.blue() + colors.back.blue()) / 2);
  // For vs2010, text (220,220,220) over back (45,45,48) gives (132,132,134). It is set only in the
  // Disabled group, so the other groups keep colours.text.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  return palette;
}

void SetDefaultManager(VisualManager kind) {
  // Without a QApplication there is no widget style to set, so nothing happens.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (IsCurrentManager(kind)) return;
  // The application takes the new style over and deletes the one before.
  if (kind == VisualManager::Dark) {
    QApplication::setStyle(new CDarkVisualManager);
  } else {
    // Windows7 and Base both get plain Fusion.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  }
}

}  // namespace themes
