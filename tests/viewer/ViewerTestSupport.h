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
#include "viewer/OpenPasswordDlg.h"
#include "viewer/PDFViewWnd.h"

namespace viewertest {

// Lives until the process ends: destroying it at exit would run before the
// input devices QTest creates, which still need it.
inline QApplication& app() {
  static int argc = 1;
  static char name[] = "viewer_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

using testsupport::writeFile;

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
      : m_answers(std::move(answers)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start(5);
  }

  std::vector<QString> prompts;
  std::vector<QString> captions;

 private:
  void answer() {
    auto* dlg = qobject_cast<COpenPasswordDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr || !dlg->isVisible()) return;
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
  QTimer m_timer;
};

}  // namespace viewertest
