/*
 * Shows a dialog with one drop-down item per signature record. The caller lends the records and a
 * language code through m_pRecords and m_strLang. Both are read in OnInitDialog, so they must be
 * set before it runs. ItemText builds each item's text from the record's label and its state. OnOK
 * stores the chosen position in m_nSelected, which is also the record's index.
 */
#include "viewer/app/SigSelectDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "viewer/app/DialogUnits.h"
#include "viewer/document/SignatureList.h"

CSigSelectDlg::CSigSelectDlg(QWidget* parent) : CToolDialog(parent) {
  setWindowTitle(QStringLiteral("Verify Signature"));
  m_prompt = new QLabel(QStringLiteral("Select a signature to verify:"), this);
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QStringLiteral("1300"));
  QDialogButtonBox* row = tooldlg::OkCancelRow(this, QStringLiteral("Verify(&V)"));
  connect(row, &QDialogButtonBox::accepted, this, &CSigSelectDlg::OnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prompt);
  layout->addWidget(m_combo);
  layout->addWidget(row, 0, Qt::AlignHCenter);
  setMinimumWidth(DialogUnitsToPixels(this, QSize(240, 90)).width());
}

// A pending state shows the bare label. Result 0 adds a check mark and 1 adds a cross. Any other
// code, such as 2, gives "label  ?".
QString CSigSelectDlg::ItemText(const std::u16string& label, const SignatureState& state) {
  QString text = QString::fromStdU16String(label);
  if (state.pending) return text;
  switch (state.result) {
    case 0:
      return text + QStringLiteral("  \u2713");
    case 1:
      return text + QStringLiteral("  \u2717");
    default:
      return text + QStringLiteral("  ?");
  }
}

void CSigSelectDlg::OnInitDialog() {
  // An empty code counts as Korean, like "ko".
  const bool korean = m_strLang == QStringLiteral("ko") || m_strLang.isEmpty();
  setWindowTitle(korean ? QStringLiteral("전자서명 검증")
                        : QStringLiteral("Signature Verification"));
  m_prompt->setText(korean ? QStringLiteral("검증할 서명을 선택하세요:")
                           : QStringLiteral("Select a signature to verify:"));
  // The texts are set before this check, so a dialog without records still gets its language and
  // simply lists nothing.
  if (m_combo == nullptr || m_pRecords == nullptr) return;
  // Item i is record i: the chosen index is the record's position.
  for (std::size_t i = 0; i < m_pRecords->size(); ++i)
    m_combo->addItem(ItemText((*m_pRecords)[i].label, m_pRecords->StateOf(i)));
  // Selecting item 0 means OnOK reads 0 rather than -1 when the list is not empty.
  if (m_combo->count() > 0) m_combo->setCurrentIndex(0);
}

void CSigSelectDlg::OnOK() {
  // An empty combo reports -1, which std::max turns into 0. So m_nSelected is 0 even when there
  // was nothing to choose.
  if (m_combo != nullptr) m_nSelected = std::max(0, m_combo->currentIndex());
  accept();
}
