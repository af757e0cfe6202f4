// What the probes report of their own memory.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace benchprobe {

// A figure of a process's status (this process's by default) in KiB
// ("VmHWM", "RssAnon", ...); 0 when it cannot be read.
inline long StatusKb(const char* name, const char* statusPath = "/proc/self/status") {
  std::FILE* status = std::fopen(statusPath, "r");
  if (status == nullptr) return 0;
  char line[256];
  const std::size_t length = std::strlen(name);
  long kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      kb = std::strtol(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kb;
}

// The process's peak resident memory in KiB: VmHWM belongs to this program's
// own address space, unlike getrusage's figure, which also counts whatever
// the starting process held before exec. Pages of mapped files count too.
inline long PeakResidentKb() { return StatusKb("VmHWM"); }

// The peaks of this process's children while it lives, sampled every 2 ms:
// their largest peak resident memory (VmHWM, each child's own address
// space: unlike the peak the system reports for a child that was spawned,
// it never counts this process as it was before the child's exec) and
// their largest anonymous memory (RssAnon, not pages of files; the system
// keeps no peak of it).
class ChildrenPeaks {
 public:
  ChildrenPeaks() : m_sampler([this] { Sample(); }) {}
  ~ChildrenPeaks() { Stop(); }
  ChildrenPeaks(const ChildrenPeaks&) = delete;
  ChildrenPeaks& operator=(const ChildrenPeaks&) = delete;

  void Stop() {
    m_done = true;
    if (m_sampler.joinable()) m_sampler.join();
  }
  long PeakKb() const { return m_peakKb; }
  long AnonKb() const { return m_anonKb; }

 private:
  void Sample() {
    while (!m_done) {
      DIR* tasks = ::opendir("/proc/self/task");
      while (const dirent* task = tasks != nullptr ? ::readdir(tasks) : nullptr) {
        if (task->d_name[0] == '.') continue;
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        for (long pid = 0; children >> pid;) {
          // A child not yet past its exec still runs in this process's
          // address space, and would report this process's figures.
          const std::string proc = "/proc/" + std::to_string(pid);
          if (std::filesystem::equivalent(proc + "/exe", "/proc/self/exe", m_error)) continue;
          const std::string status = proc + "/status";
          m_peakKb = std::max(m_peakKb.load(), StatusKb("VmHWM", status.c_str()));
          m_anonKb = std::max(m_anonKb.load(), StatusKb("RssAnon", status.c_str()));
        }
      }
      if (tasks != nullptr) ::closedir(tasks);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::error_code m_error;
  std::atomic<bool> m_done{false};
  std::atomic<long> m_peakKb{0};
  std::atomic<long> m_anonKb{0};
  std::thread m_sampler;
};

}  // namespace benchprobe
