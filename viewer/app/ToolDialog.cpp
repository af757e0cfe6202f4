#include "viewer/app/ToolDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <thread>

#include "platform/PostMessage.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/ViewerText.h"
#include "viewer/doctools/ToolProgress.h"

void CToolDialog::showEvent(QShowEvent* event) {
  if (!m_initialised) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

namespace {

// The messages a tool's working thread posts to the interface thread.
constexpr UINT kToolProgressMessage = WM_APP + 0x162;  // wParam: percent
constexpr UINT kToolDoneMessage = WM_APP + 0x163;

// Hears a working thread's posted messages on the interface thread.
class ToolRunWatcher : public QObject {
 public:
  std::function<void(int)> onProgress;
  std::function<void()> onDone;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    const auto* message = static_cast<platform::PostedMessageEvent*>(event);
    if (message->message() == kToolProgressMessage) onProgress(static_cast<int>(message->wParam()));
    if (message->message() == kToolDoneMessage) onDone();
    return true;
  }
};

}  // namespace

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

bool RunWithProgress(QWidget* owner, UINT labelId, const std::function<void(ToolProgress&)>& work) {
  ToolRunWatcher watcher;
  ToolProgress progress([&watcher](int percent) {
    PostMessage(&watcher, kToolProgressMessage, static_cast<WPARAM>(percent), 0);
  });
  const QString cancel = ViewerText(1125);
  QProgressDialog dialog(ViewerText(labelId), cancel.isEmpty() ? QStringLiteral("Cancel") : cancel,
                         0, 100, owner);
  dialog.setObjectName(QStringLiteral("ToolProgress"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(300);
  dialog.setValue(0);
  QEventLoop loop;
  watcher.onProgress = [&dialog](int percent) {
    if (!dialog.wasCanceled()) dialog.setValue(percent);
  };
  watcher.onDone = [&loop] { loop.quit(); };
  QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.Stop(); });
  std::thread worker([&] {
    work(progress);
    PostMessage(&watcher, kToolDoneMessage, 0, 0);
  });
  loop.exec();
  worker.join();
  return progress.Stopped();
}

}  // namespace tooldlg
