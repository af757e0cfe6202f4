#include "viewer/app/ToolDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/ViewerText.h"

void CToolDialog::showEvent(QShowEvent* event) {
  if (!m_initialised) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

namespace tooldlg {

void SetLangText(QAbstractButton* button, UINT id) {
  const QString text = ViewerText(id);
  if (!text.isEmpty()) button->setText(text);
}

void SetLangTitle(QWidget* window, UINT id) {
  const QString text = ViewerText(id);
  if (!text.isEmpty()) window->setWindowTitle(text);
}

QDialogButtonBox* OkCancelRow(QDialog* dialog, const QString& okLabel) {
  auto* row = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QPushButton* ok = OkButton(row);
  ok->setText(okLabel);
  ok->setDefault(true);
  ok->setObjectName(QStringLiteral("IDOK"));
  CancelButton(row)->setObjectName(QStringLiteral("IDCANCEL"));
  QObject::connect(row, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return row;
}

QPushButton* OkButton(QDialogButtonBox* row) { return row->button(QDialogButtonBox::Ok); }
QPushButton* CancelButton(QDialogButtonBox* row) { return row->button(QDialogButtonBox::Cancel); }

void BrowseFolder(QWidget* owner, QLineEdit* edit) {
  const QString folder =
      doctoolshell::Current().folder(owner, QStringLiteral("저장 폴더 선택"), edit->text());
  if (!folder.isEmpty()) edit->setText(folder);
}

QString ChosenFolder(QWidget* owner, const QLineEdit* edit) {
  const QString folder = edit->text().trimmed();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  MessageBoxW(owner, QStringLiteral("유효한 저장 폴더를 선택하세요."), kTitleError, MB_ICONWARNING);
  return {};
}

QString WithFailures(const QString& message, const QStringList& failures) {
  if (failures.isEmpty()) return message;
  QStringList shown = failures.mid(0, 10);
  if (failures.size() > 10) shown << QStringLiteral("...");
  return message + QStringLiteral("\n\n") + shown.join(u'\n');
}

QString WithSignatureNote(const QString& message, int signaturesNotCarried) {
  if (signaturesNotCarried <= 0) return message;
  return ViewerText(1177) + QStringLiteral("\n\n") + message;
}

}  // namespace tooldlg
