// A fresh application object per test, running as "Ovidex" with its settings
// in a temporary folder and its message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/SettingsStore.h"
#include "support/QtPrinters.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/OvidexApp.h"
#include "viewer/app/OvidexSplitterWnd.h"

struct RecordedBox {
  QString text;
  UINT type;
  bool frameShown;  // the main frame was visible and maximised at the time
};

class AppFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_settingsDir.isValid());
    platform::SettingsStore::setRootDirectory(m_settingsDir.path().toStdString());
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString&, UINT type) {
      CMainFrame* frame = m_app ? m_app->m_pMainWnd.data() : nullptr;
      m_boxes.push_back({text, type, frame && frame->isVisible() && frame->isMaximized()});
      return IDOK;
    });
  }

  void TearDown() override {
    m_app.reset();
    SetMessageBoxHandler({});
    platform::SettingsStore::setRootDirectory({});
  }

  // Creates the application with these command-line arguments after the
  // program name.
  COvidexApp& makeApp(std::vector<std::string> args = {}) {
    m_args = {"Ovidex"};
    m_args.insert(m_args.end(), args.begin(), args.end());
    m_argv.clear();
    for (std::string& a : m_args) m_argv.push_back(a.data());
    m_argv.push_back(nullptr);
    m_argc = static_cast<int>(m_args.size());
    m_app = std::make_unique<COvidexApp>(m_argc, m_argv.data());
    m_app->setApplicationName(QStringLiteral("Ovidex"));
    return *m_app;
  }

  // The stored viewer settings.
  platform::SettingsStore settings() const {
    return platform::SettingsStore("Software\\Norvale\\Ovidex\\Settings");
  }

  QTemporaryDir m_settingsDir;
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
  int m_argc = 0;
  std::unique_ptr<COvidexApp> m_app;
  std::vector<RecordedBox> m_boxes;
};

// Drags the bar between the frame's side panel and page view by dx pixels.
inline void DragSplitter(CMainFrame& frame, int dx) {
  QSplitterHandle* handle = frame.m_wndSplitter->handle(1);
  const QPoint start = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  QTest::mouseMove(handle, start + QPoint(dx, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

// The started application with its main frame shown normally at 1200 by
// 800, and a folder for the test's files.
class FrameFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    makeApp();
    ASSERT_TRUE(m_app->InitInstance());
    QCoreApplication::processEvents();
    m_frame = m_app->m_pMainWnd;
    m_frame->showNormal();
    m_frame->resize(1200, 800);
    QCoreApplication::processEvents();
  }

  QTemporaryDir m_dir;
  CMainFrame* m_frame = nullptr;
};
