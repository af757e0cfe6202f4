// Pieces every document-tool dialog uses: language texts on controls, the
// OK/Cancel row and the fixed message-box titles.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;
class QDialogButtonBox;
class QPushButton;
class ToolProgress;
class QWidget;
using UINT = unsigned int;

// A tool dialog whose OnInitDialog runs once, when it is first shown.
class CToolDialog : public QDialog {
  Q_OBJECT

 public:
  using QDialog::QDialog;
  virtual void OnInitDialog() = 0;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_initialised = false;
};

namespace tooldlg {

inline const QString kTitleError = QStringLiteral("오류");
inline const QString kTitleWarning = QStringLiteral("경고");
inline const QString kTitleDone = QStringLiteral("완료");

// Sets the text of id when the language has one; the built-in English label
// stays otherwise.
void SetLangText(QAbstractButton* button, UINT id);
void SetLangTitle(QWidget* window, UINT id);

// OK (default, labelled okLabel) and Cancel, wired to the dialog's onOk and
// reject; OK's object name is "IDOK", Cancel's "IDCANCEL".
QDialogButtonBox* OkCancelRow(QDialog* dialog, const QString& okLabel);
QPushButton* OkButton(QDialogButtonBox* row);
QPushButton* CancelButton(QDialogButtonBox* row);

// The output-folder picker, starting at and filling edit.
void BrowseFolder(QWidget* owner, QLineEdit* edit);
// The folder in edit, trimmed; empty after telling the user when it names no
// existing folder.
QString ChosenFolder(QWidget* owner, const QLineEdit* edit);

// The failures of a run as lines under a message, at most ten shown.
QString WithFailures(const QString& message, const QStringList& failures);
// A completion message that, when signatures were left behind, first says
// that the new files carry none (text 1177).
QString WithSignatureNote(const QString& message, int signaturesNotCarried);

// Runs work on a working thread while a window-modal progress window over
// owner (labelled with text labelId) shows how far it is and offers Cancel
// (or Escape, or closing it), which stops the progress work is given. The
// window stays, saying that the work is stopping, until work has ended, so
// nothing else starts over it. Returns when work has ended, the windows
// answering meanwhile; true when it was stopped.
bool RunWithProgress(QWidget* owner, UINT labelId, const std::function<void(ToolProgress&)>& work);

// Runs work on a working thread until it has ended, the windows answering
// meanwhile (every tool's work off the interface thread runs through here).
// When the window manager asks to close the program's main window
// meanwhile (a request Qt drops while a dialog blocks that window), stop
// (if given) asks work to end sooner, and once work has ended the open
// dialogs and that window close, so nothing outlives the window.
void RunUntilDone(const std::function<void()>& work, const std::function<void()>& stop);

// A job that runs on the interface thread, where the engine draws (a print
// job, a run of page images), and now and then waits for another thread's
// work (a page's copy). While it lasts, a window-modal progress window over
// owner (labelled with text labelId) shows how far it is and offers Cancel
// (or Escape, or closing it), which stops the job's progress; each of the
// job's waits, and each step it reports, lets the windows answer. When the
// window manager asks to close the program's main window meanwhile, the job
// is stopped, and once it has ended the open dialogs and that window close.
class InterfaceJob {
 public:
  InterfaceJob(QWidget* owner, UINT labelId);
  ~InterfaceJob();
  InterfaceJob(const InterfaceJob&) = delete;
  InterfaceJob& operator=(const InterfaceJob&) = delete;

  // What the job reports to (on the interface thread).
  ToolProgress& Progress();
  // Turns the event loop until ready holds; false when the job was stopped
  // first.
  bool WaitUntil(const std::function<bool()>& ready);

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

// Shows a tool's dialog modally (QDialog::exec). When the window manager
// asks to close the program's main window while the dialog blocks it and no
// run is under way (a cancelled run may end before the request comes), the
// open dialogs and that window close, as they do after a run.
int ExecToolDialog(QDialog& dialog);

}  // namespace tooldlg
