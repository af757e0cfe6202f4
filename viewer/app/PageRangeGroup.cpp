/*
 * Builds a group box where the user chooses which pages to work on: the current page, all pages,
 * or typed ranges. The constructor lays out the three radios, the range edit, the hint and the
 * status line on a grid, and routes each radio's click to OnPageRangeRadio. ChosenPages reads
 * whichever radio is checked when the dialog asks, and parses the typed text only for the range
 * radio.
 */
#include "viewer/app/PageRangeGroup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "viewer/app/ToolDialog.h"
#include "viewer/doctools/PageRanges.h"

CPageRangeGroup::CPageRangeGroup(const QString& title, int pageCount, const QString& hintFormat,
                                 QWidget* parent)
    : QGroupBox(title, parent),
      m_current(new QRadioButton(QStringLiteral("Current Page"), this)),
      m_all(new QRadioButton(QStringLiteral("All Pages"), this)),
      m_ranges(new QRadioButton(QStringLiteral("Page Range:"), this)),
      m_rangeEdit(new QLineEdit(this)),
      m_hint(new QLabel(hintFormat.arg(pageCount), this)),
      m_status(new QLabel(this)),
      m_pageCount(pageCount) {
  m_current->setObjectName(QStringLiteral("1400"));
  m_all->setObjectName(QStringLiteral("1401"));
  m_ranges->setObjectName(QStringLiteral("1402"));
  m_rangeEdit->setObjectName(QStringLiteral("1403"));
  m_hint->setObjectName(QStringLiteral("1407"));
  m_status->setObjectName(QStringLiteral("1404"));
  m_status->setWordWrap(true);
  auto* layout = new QGridLayout(this);
  layout->addWidget(m_current, 0, 0, 1, 3);
  layout->addWidget(m_all, 1, 0, 1, 3);
  layout->addWidget(m_ranges, 2, 0);
  layout->addWidget(m_rangeEdit, 2, 1);
  layout->addWidget(m_hint, 2, 2);
  layout->addWidget(m_status, 3, 0, 1, 3);
  // clicked fires only for user clicks, not for setChecked, so the starting state below sets the
  // edit's enabled state directly.
  for (QRadioButton* radio : {m_current, m_all, m_ranges})
    connect(radio, &QRadioButton::clicked, this, &CPageRangeGroup::OnPageRangeRadio);
  m_current->setChecked(true);
  m_rangeEdit->setEnabled(false);
}

void CPageRangeGroup::ApplyLanguage() {
  const std::pair<QRadioButton*, unsigned> texts[] = {
      {m_current, 1119}, {m_all, 1120}, {m_ranges, 1121}};
  // Only the radio captions are replaced. The hint and status keep their text.
  for (const auto& [radio, id] : texts) tooldlg::SetLangText(radio, id);
}

void CPageRangeGroup::OnPageRangeRadio() {
  m_rangeEdit->setEnabled(m_ranges->isChecked());
  // A message from a rejected range stays visible until the user clicks a radio again.
  m_status->clear();
}

bool CPageRangeGroup::CurrentPageChosen() const { return m_current->isChecked(); }

bool CPageRangeGroup::ChosenPages(int curPage, std::vector<int>& pages) {
  if (m_current->isChecked()) {
    // curPage is passed through as given and is not checked against the page count.
    pages = {curPage};
    return true;
  }
  if (m_all->isChecked()) {
    pages = AllPageIndices(m_pageCount);
    return true;
  }
  std::vector<PageRange> ranges;
  QString error;
  if (!ParsePageRanges(m_rangeEdit->text(), m_pageCount, ranges, error)) {
    // On failure pages is left untouched, and the parser's message goes to the status line.
    m_status->setText(error);
    return false;
  }
  pages = PageIndices(ranges, m_pageCount);
  return true;
}
