/*
 * Asks for the password of a PDF in a masked field and stores it in m_password once OK is pressed.
 * The caption and prompt come from the language texts on the first show, so m_bRetry must be set
 * before the dialog is shown. WipePassword, which the destructor also runs, overwrites both the
 * stored copy and the typed text.
 */
#include "viewer/app/OpenPasswordDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SecureWipe.h"
#include "viewer/app/ViewerText.h"

namespace {

constexpr unsigned kIdCaption = 1050;
constexpr unsigned kIdPrompt = 1051;
constexpr unsigned kIdRetryPrompt = 1052;

}  // namespace

COpenPasswordDlg::COpenPasswordDlg(QWidget* parent)
    : QDialog(parent), m_prompt(new QLabel(this)), m_edit(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("PDF Password"));
  setModal(true);
  m_prompt->setObjectName(QStringLiteral("1105"));
  m_prompt->setText(QStringLiteral("Enter password:"));
  m_prompt->setWordWrap(true);
  m_edit->setObjectName(QStringLiteral("1104"));
  m_edit->setEchoMode(QLineEdit::Password);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &COpenPasswordDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prompt);
  layout->addWidget(m_edit);
  layout->addWidget(buttons);
  setMinimumWidth(380);
}

COpenPasswordDlg::~COpenPasswordDlg() { WipePassword(); }

// OnInitDialog runs only on the first show, so a caller can set m_bRetry after construction and
// still get the retry prompt.
void COpenPasswordDlg::showEvent(QShowEvent* event) {
  if (!m_initialised) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void COpenPasswordDlg::OnInitDialog() {
  const QString caption = ViewerText(kIdCaption);
  // An empty language text keeps the English title set in the constructor.
  if (!caption.isEmpty()) setWindowTitle(caption);
  QString prompt = ViewerText(m_bRetry ? kIdRetryPrompt : kIdPrompt);
  // The language texts write line breaks as a backslash followed by n; these become real line
  // breaks here.
  prompt.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  m_prompt->setText(prompt);
  m_edit->setFocus();
}

void COpenPasswordDlg::OnOK() {
  m_password = m_edit->text();
  accept();
}

void COpenPasswordDlg::WipePassword() {
  securewipe::Wipe(m_password);
  // The field's text is taken into a local string so that it can be wiped before clear() empties
  // the field.
  QString typed = m_edit->text();
  securewipe::Wipe(typed);
  m_edit->clear();
}
