// The frame's menu bar. It keeps the colours of the current theme, which the
// frame's background follows; the bar's own painting comes with the themes.
#pragma once

#include <QColor>
#include <QMenuBar>

class CDarkMenuBar : public QMenuBar {
  Q_OBJECT

 public:
  explicit CDarkMenuBar(QWidget* parent = nullptr) : QMenuBar(parent) {}

  // The dark theme's colours until a theme is applied.
  QColor m_clrBack{37, 37, 38};
  QColor m_clrHot{62, 62, 64};
  QColor m_clrText{220, 220, 220};
  QColor m_clrHotText{255, 255, 255};
};
