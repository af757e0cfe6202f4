// The "which pages" group of the image and text dialogs: current page, all
// pages or typed ranges, with the hint and the status line.
#pragma once

#include <QGroupBox>
#include <vector>

class QLabel;
class QLineEdit;
class QRadioButton;

class CPageRangeGroup : public QGroupBox {
  Q_OBJECT

 public:
  // hintFormat takes the page count as "%1".
  CPageRangeGroup(const QString& title, int pageCount, const QString& hintFormat,
                  QWidget* parent = nullptr);

  void ApplyLanguage();
  // Enables the range edit exactly while its radio is checked; empties the
  // status line.
  void OnPageRangeRadio();
  // The chosen 0-based pages; false with the parser's message in the status
  // line when the typed ranges are rejected.
  bool ChosenPages(int curPage, std::vector<int>& pages);
  bool CurrentPageChosen() const;

  QRadioButton* m_current;  // 1400
  QRadioButton* m_all;      // 1401
  QRadioButton* m_ranges;   // 1402
  QLineEdit* m_rangeEdit;   // 1403
  QLabel* m_hint;           // 1407
  QLabel* m_status;         // 1404

 private:
  int m_pageCount;
};
