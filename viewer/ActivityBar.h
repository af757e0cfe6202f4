// The narrow bar left of the side panel: one item per side-panel tab, the
// active one marked.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

using UINT = unsigned int;

class CActivityBar : public QWidget {
  Q_OBJECT

 public:
  struct Item {
    UINT glyph;
    QString tip;
  };

  explicit CActivityBar(QWidget* parent = nullptr) : QWidget(parent) {}

  void AddItem(UINT glyph, const QString& tip) { m_items.push_back({glyph, tip}); }

  std::vector<Item> m_items;
  QFont m_font;
  int m_activeIndex = -1;
};
