// The frame's menu bar. It paints itself in the current theme's four colours
// (the frame's background follows its background): no images, separators,
// grip or borders, every item 24 pixels wider than a plain menu bar makes it
// and the bar never lower than 40 pixels, whatever the menu font.
#pragma once

#include <QColor>
#include <QMenuBar>
#include <QPalette>
#include <QPoint>

class CDarkMenuBar : public QMenuBar {
  Q_OBJECT

 public:
  static constexpr int kExtraItemWidth = 24;
  static constexpr int kMinHeight = 40;

  explicit CDarkMenuBar(QWidget* parent = nullptr);

  // The palette of the bar's popup menus (they are windows of their own, so
  // they do not inherit the bar's).
  void SetMenuPalette(const QPalette& palette);
  // The item is drawn in the hot colours: the mouse is over its part of the
  // bar (full height), or its popup is open or it is selected by keyboard.
  bool IsHot(const QAction* action) const;

  // The dark theme's colours until a theme is applied.
  QColor m_clrBack{37, 37, 38};
  QColor m_clrHot{62, 62, 64};
  QColor m_clrText{220, 220, 220};
  QColor m_clrHotText{255, 255, 255};

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void actionEvent(QActionEvent* e) override;

 private:
  QRect ItemArea(const QAction* action) const;
  // While a popup is open the bar sees no mouse moves: when it closes, the
  // bar looks where the pointer is now.
  void OnPopupClosed();

  bool m_mouseInside = false;
  QPoint m_mousePos;
};
