#include "viewer/app/OvidexSplitterWnd.h"

#include <algorithm>

COvidexSplitterWnd::COvidexSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setOpaqueResize(true);
  // A drag makes the first column's new width its ideal width, which later
  // layouts keep.
  connect(this, &QSplitter::splitterMoved, this,
          [this] { m_columns[0].ideal = GetColumnWidth(0); });
}

void COvidexSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return;
  m_columns[col] = {ideal, min};
}

int COvidexSplitterWnd::GetColumnWidth(int col) const {
  const QList<int> widths = sizes();
  return col >= 0 && col < widths.size() ? widths[col] : 0;
}

void COvidexSplitterWnd::RecalcLayout() {
  if (count() < 2) return;
  ColumnInfo& first = m_columns[0];
  if (!m_bFirstColumnHidden) {
    first.ideal = std::max(first.ideal, m_nMinFirstColumn);
    first.min = std::max(first.min, m_nMinFirstColumn);
  }
  // A first column with a minimum cannot be collapsed by a drag; one
  // without (the hidden panel) can be 0 wide.
  widget(0)->setMinimumWidth(first.min);
  setCollapsible(0, first.min == 0);
  setCollapsible(1, false);
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  const int total = width() - handleWidth();
  if (total > 0) {
    const int firstWidth = std::clamp(first.ideal, 0, total);
    setSizes({firstWidth, total - firstWidth});
  }
}

void COvidexSplitterWnd::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  RecalcLayout();
}
