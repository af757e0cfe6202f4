// A FIFO put where a library might open it. Opening a FIFO for reading waits
// for a writer, so a watcher plays the writer for any reader that waits
// there: the call under test comes back instead of holding the test for
// ever, and Opened() tells whether anyone opened the FIFO at all.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class WatchedFifo {
 public:
  explicit WatchedFifo(std::string path) : m_path(std::move(path)) {
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0) inotify_add_watch(m_watch, m_path.c_str(), IN_OPEN);
    m_writer = std::thread([this] { ReleaseReaders(); });
  }
  ~WatchedFifo() {
    m_stop = true;
    m_writer.join();
    if (m_watch >= 0) close(m_watch);
  }
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;

  bool Made() const { return m_made && m_watch >= 0; }
  // Whether anyone opened the FIFO since it was made (a reader that the
  // watcher had to let go included).
  bool Opened() {
    inotify_event event{};
    return m_released || read(m_watch, &event, sizeof event) > 0;
  }

 private:
  // A write end opens without waiting only while someone holds the read end,
  // as a reader waiting in open() does; opening and closing it lets that
  // reader go on, to the end of an empty file.
  void ReleaseReaders() {
    while (!m_stop) {
      const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        m_released = true;
        close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string m_path;
  bool m_made = false;
  int m_watch = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_released{false};
  std::thread m_writer;
};

}  // namespace testsupport
