/*
 * Builds a dialog that writes a password-protected, re-protected or unlocked copy of a PDF,
 * depending on its mode (set, change or remove). The constructor lays out the fields for the mode,
 * and OnInitDialog applies the language texts and hides the new-password fields for removal. OnOK
 * checks the typed passwords, asks for an output name and calls Write. Write takes the passwords
 * as UTF-8 bytes, hands them to the removal or the qpdf encryption, and wipes those bytes
 * afterwards. The destructor wipes whatever is still in the edits.
 */
#include "viewer/app/PdfPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MappedFile.h"
#include "platform/SecureWipe.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/app/ViewerText.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/PasswordTool.h"

namespace {

QLineEdit* PasswordEdit(const char* id, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(id));
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// The typed text as UTF-8, for the caller to wipe. The edit keeps its text
// (a failed try leaves the dialog as typed) until WipePassword.
QByteArray TypedUtf8(const QLineEdit* edit) { return edit->text().toUtf8(); }

}  // namespace

CPdfPasswordDlg::CPdfPasswordDlg(int mode, const QString& filePath, QWidget* parent)
    : CToolDialog(parent),
      m_nMode(mode),
      m_strFilePath(filePath),
      m_current(PasswordEdit("1510", this)),
      m_new(PasswordEdit("1511", this)),
      m_confirm(PasswordEdit("1512", this)),
      m_status(new QLabel(this)),
      m_buttons(tooldlg::OkCancelRow(this, QStringLiteral("OK"))) {
  setModal(true);
  setWindowTitle(mode == kModeSet ? QStringLiteral("Set PDF Password")
                                  : QStringLiteral("Change PDF Password"));
  m_status->setObjectName(QStringLiteral("1404"));
  m_status->setWordWrap(true);
  auto* form = new QFormLayout;
  // Set mode has no current password, so that row is left out of the form.
  if (mode != kModeSet) form->addRow(QStringLiteral("Current password:"), m_current);
  form->addRow(QStringLiteral("New password:"), m_new);
  form->addRow(
      mode == kModeSet ? QStringLiteral("Confirm password:") : QStringLiteral("Confirm new:"),
      m_confirm);
  // m_current still exists as a child outside the layout, so it is hidden to keep it from being
  // drawn on its own.
  if (mode == kModeSet) m_current->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_status);
  layout->addWidget(m_buttons);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CPdfPasswordDlg::OnOK);
  setMinimumWidth(380);
}

CPdfPasswordDlg::~CPdfPasswordDlg() { WipePassword(); }

void CPdfPasswordDlg::OnInitDialog() {
  // Each of the three modes takes its own title id.
  tooldlg::SetLangTitle(this, m_nMode == kModeSet ? 1167 : m_nMode == kModeChange ? 1168 : 1169);
  tooldlg::SetLangText(tooldlg::OkButton(m_buttons), 1124);
  tooldlg::SetLangText(tooldlg::CancelButton(m_buttons), 1125);
  if (m_nMode == kModeRemove) {
    m_new->clear();
    m_new->hide();
    m_confirm->hide();
  }
  m_status->clear();
}

void CPdfPasswordDlg::WipePassword() {
  // The wipe works on a copy of each edit's text, and then the edit itself is cleared.
  for (QLineEdit* edit : {m_current, m_new, m_confirm}) {
    QString typed = edit->text();
    securewipe::Wipe(typed);
    edit->clear();
  }
}

void CPdfPasswordDlg::OnOK() {
  if (m_nMode != kModeRemove) {
    // The mismatch is checked before emptiness, and remove mode skips both checks because it needs
    // no new password.
    if (m_new->text() != m_confirm->text()) {
      m_status->setText(ViewerText(1173));
      return;
    }
    // An empty password would give a copy that opens without one.
    if (m_new->text().isEmpty()) {
      m_status->setText(EmptyNewPasswordText());
      return;
    }
  }
  m_status->clear();
  // The suffix names the default output after the mode, added to the open file's name.
  const QString suffix = m_nMode == kModeSet      ? QStringLiteral("_protected")
                         : m_nMode == kModeChange ? QStringLiteral("_changed")
                                                  : QStringLiteral("_unlocked");
  const QString output =
      doctoolshell::Current().saveFileName(this, DefaultOutputName(m_strFilePath, suffix),
                                           QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
  // An empty name means the save dialog was cancelled, and the password dialog stays open.
  if (output.isEmpty()) return;

  QString error;
  if (!Write(output, error)) {
    // A failure with no message of its own falls back to a generic text.
    m_status->setText(error.isEmpty() ? ViewerText(1175) : error);
    return;
  }
  const QString message = ViewerText(1174) + QStringLiteral("\n\n") + output +
                          QStringLiteral("\n\n") + ViewerText(1176);
  // The answer is taken before accept() closes the dialog. The copy is opened only on "yes", and
  // only when the dialog has a parent.
  const int answer = MessageBoxW(this, message, windowTitle(), MB_ICONQUESTION | MB_YESNO);
  accept();
  if (answer == IDYES && parentWidget() != nullptr) doctoolshell::Current().openFile(output);
}

bool CPdfPasswordDlg::RemovePassword(const QByteArray& currentPassword, const QString& outputPath,
                                     QString& error) {
  std::shared_ptr<const platform::MappedFile> file = OpenedFile();
  return ::RemovePassword(BytesOf(file.get()), currentPassword, outputPath, error);
}

std::shared_ptr<const platform::MappedFile> CPdfPasswordDlg::OpenedFile() const {
  // The document's own mapping is reused when one was given. Otherwise the file is mapped afresh
  // on each call and its open error is discarded.
  if (m_docFile) return m_docFile;
  auto file = std::make_shared<platform::MappedFile>();
  QString ignored;
  file->Open(m_strFilePath, std::uint64_t{1} << 31, ignored);
  return file;
}

OpenedBytes CPdfPasswordDlg::BytesOf(const platform::MappedFile* file) const {
  return OpenedBytesOf(file, m_strFilePath);
}

bool CPdfPasswordDlg::Write(const QString& output, QString& error) {
  // In set mode there is no current password, and in remove mode no new one: each stays an empty
  // array.
  QByteArray current = m_nMode == kModeSet ? QByteArray() : TypedUtf8(m_current);
  QByteArray fresh = m_nMode == kModeRemove ? QByteArray() : TypedUtf8(m_new);
  bool ok = false;
  if (m_nMode == kModeRemove)
    ok = RemovePassword(current, output, error);
  else
    ok = EncryptWithQpdf(BytesOf(OpenedFile().get()), m_nMode == kModeChange ? &current : nullptr,
                         output, fresh, error);
  // The byte copies are wiped whichever branch ran and whether it succeeded or not.
  securewipe::Wipe(current);
  securewipe::Wipe(fresh);
  return ok;
}
