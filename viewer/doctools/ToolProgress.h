// How far a tool's run on a working thread is, and whether the user stopped
// it: written by the run, read and stopped from the interface thread.
#pragma once

#include <atomic>
#include <functional>

class ToolProgress {
 public:
  // heard (optional) is called on the working thread with each new percent.
  explicit ToolProgress(std::function<void(int percent)> heard = {}) : m_heard(std::move(heard)) {}

  // The run is this far (0-100); false when it was stopped and should end.
  bool Report(int percent) {
    const int previous = m_percent.exchange(percent);
    if (previous != percent && m_heard) m_heard(percent);
    return !Stopped();
  }
  int Percent() const { return m_percent.load(); }
  void Stop() { m_stopped.store(true); }
  bool Stopped() const { return m_stopped.load(); }

 private:
  std::function<void(int)> m_heard;
  std::atomic<int> m_percent{0};
  std::atomic<bool> m_stopped{false};
};
