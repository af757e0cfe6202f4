// The frame's static splitter: one row, the side panel in the first column
// and the page view in the second. While the first column is shown it never
// gets narrower than m_nMinFirstColumn, even when the bar is dragged further.
#pragma once

#include <QSplitter>
#include <array>

class COvidexSplitterWnd : public QSplitter {
  Q_OBJECT

 public:
  explicit COvidexSplitterWnd(QWidget* parent = nullptr);

  // Ideal and minimum width of column col; they take effect with the next
  // RecalcLayout, and every layout gives the first column its ideal width.
  void SetColumnInfo(int col, int ideal, int min);
  // The current width of column col (0 while it is hidden).
  int GetColumnWidth(int col) const;
  void RecalcLayout();

  bool m_bFirstColumnHidden = false;
  int m_nMinFirstColumn = 300;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ColumnInfo {
    int ideal = 0;
    int min = 0;
  };
  std::array<ColumnInfo, 2> m_columns{};
};
