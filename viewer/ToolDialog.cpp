/*
 * Helpers the tool dialogs share: setting a button text or window title from a language string
 * only when that string is non-empty, building an OK/Cancel row, and appending a capped list of
 * failures to a message.
 */
#include "viewer/ToolDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "viewer/ViewerText.h"

namespace tooldlg {

void SetLangText(QAbstractButton* button, UINT id) {
  const QString text = ViewerText(id);
  // An empty text leaves the text already set, so the caller's default stays.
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
  // The object names IDOK and IDCANCEL let the buttons be found by name.
  ok->setObjectName(QStringLiteral("IDOK"));
  CancelButton(row)->setObjectName(QStringLiteral("IDCANCEL"));
  // Only rejected is connected here; what OK does is left to the dialog.
  QObject::connect(row, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return row;
}

QPushButton* OkButton(QDialogButtonBox* row) { return row->button(QDialogButtonBox::Ok); }
QPushButton* CancelButton(QDialogButtonBox* row) { return row->button(QDialogButtonBox::Cancel); }

QString WithFailures(const QString& message, const QStringList& failures) {
  if (failures.isEmpty()) return message;
  // At most ten failures are listed, followed by "..." when there are more. For example, 12
  // failures show the first 10 and then a "..." line. An empty list returns message unchanged.
  QStringList shown = failures.mid(0, 10);
  if (failures.size() > 10) shown << QStringLiteral("...");
  return message + QStringLiteral("\n\n") + shown.join(u'\n');
}

}  // namespace tooldlg
