// The one QApplication of a GUI test process.
#pragma once

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>

namespace testsupport {

// Qt's painting threads retire on their own half a second after their last
// job. One that is still retiring when the process exits races the leak
// checker's stop-the-world, which then crashes; so exit waits (boundedly)
// until the main thread is the only one left.
inline void WaitForOtherThreadsToEnd() {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::error_code error;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error || std::distance(tasks, std::filesystem::directory_iterator()) <= 1) return;
    std::this_thread::sleep_for(20ms);
  }
}

// Lives until the process ends: destroying it at exit would run before the
// input devices QTest creates, which still need it.
inline QApplication& TestApplication(const char* processName) {
  static int argc = 1;
  static char name[64];
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [processName] {
    std::snprintf(name, sizeof name, "%s", processName);
    std::atexit(WaitForOtherThreadsToEnd);
    return new QApplication(argc, argv);
  }();
  return *instance;
}

}  // namespace testsupport
