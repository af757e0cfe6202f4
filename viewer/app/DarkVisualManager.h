// The visual manager of the Office-based themes: Fusion, with menu bars
// painted in one flat colour (the current theme's menu-bar background).
#pragma once

#include <QColor>
#include <QProxyStyle>

class CDarkVisualManager : public QProxyStyle {
  Q_OBJECT

 public:
  CDarkVisualManager();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;

  QColor m_clrMenuBar{37, 37, 38};
};
