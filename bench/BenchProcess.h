// What the whole-process benchmarks share: a scratch folder of their own
// under $TMPDIR (removed when the program ends, never in the build tree), and
// running a program with its wall time and its standard output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace benchprocess {

// A new folder made from pattern (ending in XXXXXX), removed at exit;
// empty when it cannot be made.
inline std::string FolderRemovedAtExit(std::string pattern) {
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  static std::vector<std::string> made;
  if (made.empty())
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& folder : made) std::filesystem::remove_all(folder, ignored);
    });
  made.push_back(pattern);
  return pattern;
}

// Made on first use, removed at exit.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    return FolderRemovedAtExit(std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                               "/ovidex-bench-XXXXXX");
  }();
  return folder;
}

struct RunResult {
  int exitCode = -1;
  double seconds = 0;
  std::string out;
  long peakKb = 0;             // the program's peak resident memory (its own: spawned, not forked)
  double cpuMs = 0;            // its CPU time, user and system
  double userMs = 0;           // the user part of it
  long voluntarySwitches = 0;  // times it waited for something
};

// Runs args with env added to the environment; stdout is kept, stderr dropped.
inline RunResult Run(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
  RunResult result;
  const std::string outPath = ScratchFolder() + "/run.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment(env);
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakKb = usage.ru_maxrss;
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  result.userMs = ms(usage.ru_utime);
  result.voluntarySwitches = usage.ru_nvcsw;
  std::ifstream in(outPath);
  std::stringstream text;
  text << in.rdbuf();
  result.out = text.str();
  return result;
}

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

inline long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The median absolute deviation from the median: the spread that one
// disturbed run does not inflate.
inline double MedianDeviation(const std::vector<double>& values) {
  const double median = Median(values);
  std::vector<double> deviations;
  for (double v : values) deviations.push_back(v > median ? v - median : median - v);
  return Median(deviations);
}

}  // namespace benchprocess
