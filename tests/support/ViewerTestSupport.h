// Shared helpers of the page-view tests: the application object, PDFs on
// disk, the oracle tools, a stand-in frame that records posted messages and
// a script that answers password prompts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "platform/PostMessage.h"
#include "support/QtFiles.h"
#include "support/TestApplication.h"
#include "viewer/app/OpenPasswordDlg.h"
#include "viewer/app/PDFViewWnd.h"

namespace viewertest {

inline QApplication& app() { return testsupport::TestApplication("viewer_tests"); }

using testsupport::writeFile;

// Runs act on the modal dialog of type Dialog once it shows; act closes it.
template <typename Dialog, typename Act>
void WhenShown(Act act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(dialog);
  });
}

// While it lives, looks every few milliseconds for a modal dialog of type
// Dialog and runs act on each one it finds: for dialogs that come up after
// more than one turn of the event loop. act closes the dialog.
template <typename Dialog>
class WhileShown {
 public:
  template <typename Act>
  explicit WhileShown(Act act, int intervalMs = 5) {
    QObject::connect(&m_timer, &QTimer::timeout, [act] {
      if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) act(dialog);
    });
    m_timer.start(intervalMs);
  }

 private:
  QTimer m_timer;
};

struct ToolResult {
  int exitCode = -1;
  QString out;
};

// Runs an oracle tool (qpdf, pdftotext, ...) and returns its exit code and
// standard output.
inline ToolResult runTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// Stands in for the main frame: keeps every message the view posts to it.
class MessageRecorder : public QObject {
 public:
  struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;

  // Delivers what was posted so far and returns it.
  const std::vector<Message>& drain() {
    QCoreApplication::sendPostedEvents(this);
    return messages;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == platform::PostedMessageEvent::eventType()) {
      const auto* m = static_cast<platform::PostedMessageEvent*>(e);
      messages.push_back({m->message(), m->wParam(), m->lParam()});
      return true;
    }
    return QObject::event(e);
  }
};

// Answers the password prompts that come up, in order: a text is typed and
// confirmed with Return, nullopt presses Escape. Records each prompt's text.
class PromptScript {
 public:
  explicit PromptScript(std::vector<std::optional<QString>> answers)
      : m_answers(std::move(answers)), m_watcher([this](COpenPasswordDlg* dlg) { answer(dlg); }) {}

  std::vector<QString> prompts;
  std::vector<QString> captions;

 private:
  void answer(COpenPasswordDlg* dlg) {
    if (!dlg->isVisible()) return;
    prompts.push_back(dlg->promptLabel()->text());
    captions.push_back(dlg->windowTitle());
    const size_t i = prompts.size() - 1;
    if (i < m_answers.size() && m_answers[i]) {
      dlg->passwordEdit()->insert(*m_answers[i]);  // QTest types ASCII only
      QTest::keyClick(dlg->passwordEdit(), Qt::Key_Return);
    } else {
      QTest::keyClick(dlg, Qt::Key_Escape);
    }
  }

  std::vector<std::optional<QString>> m_answers;
  WhileShown<COpenPasswordDlg> m_watcher;
};

}  // namespace viewertest
