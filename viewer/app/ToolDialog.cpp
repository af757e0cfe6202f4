#include "viewer/app/ToolDialog.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    if (message->message() == kToolProgressMessage && onProgress)
      onProgress(static_cast<int>(message->wParam()));
    if (message->message() == kToolDoneMessage && onDone) onDone();
    return true;
  }
};

// The window manager's request to close a main window, heard from the X
// server while a run lasts: Qt drops it for a window a dialog blocks.
class CloseRequestWatch : public QAbstractNativeEventFilter {
 public:
  explicit CloseRequestWatch(std::function<void(QWidget*)> heard) : m_heard(std::move(heard)) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;  // not on X (the offscreen tests)
    m_protocols = Atom(connection, "WM_PROTOCOLS");
    m_delete = Atom(connection, "WM_DELETE_WINDOW");
    if (m_protocols != XCB_NONE && m_delete != XCB_NONE) qApp->installNativeEventFilter(this);
  }
  ~CloseRequestWatch() override { qApp->removeNativeEventFilter(this); }
  CloseRequestWatch(const CloseRequestWatch&) = delete;
  CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != m_protocols ||
        request->data.data32[0] != m_delete)
      return false;
    auto* window = qobject_cast<QMainWindow*>(QWidget::find(request->window));
    // Qt handles it itself when nothing blocks the window.
    if (window != nullptr && QApplication::activeModalWidget() != nullptr) m_heard(window);
    return false;
  }

 private:
  static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
  }

  std::function<void(QWidget*)> m_heard;
  xcb_atom_t m_protocols = XCB_NONE;
  xcb_atom_t m_delete = XCB_NONE;
};

// Runs of RunUntilDone under way (on the interface thread only).
int g_runsUnderway = 0;

// Closes the open dialogs from the top down, then window, each from the
// event loop of the one below, so that every nested loop ends first.
void CloseDialogsThenWindow(const QPointer<QWidget>& window) {
  QTimer::singleShot(0, qApp, [window] {
    if (window == nullptr) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected);
      else
        modal->close();
      CloseDialogsThenWindow(window);
      return;
    }
    window->close();
  });
}

// The progress of a run: it closes only once the run has ended; Cancel,
// Escape or a request to close it ask the run to stop and say so.
class ToolProgressWindow : public QDialog {
 public:
  ToolProgressWindow(QWidget* owner, const QString& label, std::function<void()> onStop)
      : QDialog(owner), m_label(new QLabel(label)), m_onStop(std::move(onStop)) {
    setObjectName(QStringLiteral("ToolProgress"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(owner != nullptr ? owner->windowTitle() : QString());
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("IDCANCEL"));
    const QString cancel = ViewerText(1125);
    if (!cancel.isEmpty()) m_cancel->setText(cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Stop(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(buttons);
    setMinimumWidth(360);
  }

  void SetPercent(int percent) {
    if (!m_stopping) m_bar->setValue(percent);
  }
  void Stop() {
    if (m_stopping) return;
    m_stopping = true;
    const QString stopping = ViewerText(1193);
    m_label->setText(stopping.isEmpty() ? QStringLiteral("Stopping...") : stopping);
    m_cancel->setEnabled(false);
    m_onStop();
  }
  void Finish() {
    m_finished = true;
    done(QDialog::Accepted);
  }

 protected:
  void reject() override { Stop(); }
  void closeEvent(QCloseEvent* event) override {
    if (m_finished) return QDialog::closeEvent(event);
    event->ignore();
    Stop();
  }

 private:
  QLabel* m_label;
  QProgressBar* m_bar = new QProgressBar;
  QPushButton* m_cancel = nullptr;
  std::function<void()> m_onStop;
  bool m_stopping = false;
  bool m_finished = false;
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
  ToolProgressWindow window(owner, ViewerText(labelId), [&progress] { progress.Stop(); });
  watcher.onProgress = [&window](int percent) { window.SetPercent(percent); };
  // Shown at once: the block it sets keeps a second click off the owner.
  window.show();
  RunUntilDone([&] { work(progress); }, [&window] { window.Stop(); });
  window.Finish();
  return progress.Stopped();
}

struct InterfaceJob::Parts {
  Parts(QWidget* owner, UINT labelId)
      : progress([this](int percent) {
          window.SetPercent(percent);
          QCoreApplication::processEvents();
        }),
        window(owner, ViewerText(labelId), [this] { progress.Stop(); }),
        watch([this](QWidget* closed) {
          if (closing == nullptr) window.Stop();
          closing = closed;
        }) {}

  ToolProgress progress;
  ToolProgressWindow window;
  CloseRequestWatch watch;
  QPointer<QWidget> closing;
};

InterfaceJob::InterfaceJob(QWidget* owner, UINT labelId)
    : m_parts(std::make_unique<Parts>(owner, labelId)) {
  ++g_runsUnderway;
  // Shown at once: the block it sets keeps the owner's commands (closing
  // the document the job draws) away while the job lasts.
  m_parts->window.show();
}

InterfaceJob::~InterfaceJob() {
  m_parts->window.Finish();
  --g_runsUnderway;
  if (m_parts->closing != nullptr) CloseDialogsThenWindow(m_parts->closing);
}

ToolProgress& InterfaceJob::Progress() { return m_parts->progress; }

bool InterfaceJob::WaitUntil(const std::function<bool()>& ready) {
  const ToolProgress& progress = m_parts->progress;
  if (ready()) return true;
  QEventLoop loop;
  QTimer look;
  // The other thread's work says nothing when it ends: looked at often
  // enough that a page's wait adds nothing one would see.
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (progress.Stopped() || ready()) loop.quit();
  });
  look.start();
  loop.exec();
  return ready();
}

int ExecToolDialog(QDialog& dialog) {
  // While a run lasts, the run's own watch stops it and closes afterwards.
  const CloseRequestWatch watch([](QWidget* window) {
    if (g_runsUnderway == 0) CloseDialogsThenWindow(window);
  });
  return dialog.exec();
}

void RunUntilDone(const std::function<void()>& work, const std::function<void()>& stop) {
  ++g_runsUnderway;
  QPointer<QWidget> closing;
  const CloseRequestWatch watch([&](QWidget* window) {
    if (closing == nullptr && stop) stop();
    closing = window;
  });
  ToolRunWatcher watcher;
  QEventLoop loop;
  watcher.onDone = [&loop] { loop.quit(); };
  std::thread worker([&] {
    work();
    PostMessage(&watcher, kToolDoneMessage, 0, 0);
  });
  loop.exec();
  worker.join();
  --g_runsUnderway;
  if (closing != nullptr) CloseDialogsThenWindow(closing);
}

}  // namespace tooldlg
