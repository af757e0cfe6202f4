// field_reader_probe FILE: the form-field reader run on FILE as the program
// runs it (ReadSignatureFields on the mapped file, no password), then
// "elapsed_ms N fields N form_fields N reader_peak_kb N reader_anon_kb N
// reader_cpu_ms N": the signature fields and the whole form's size it
// reported, and the reader process's own peak resident memory, the peak of
// its anonymous memory (not pages of files; sampled every 2 ms, as the
// system keeps no peak of it) and its CPU time. This process is small and
// the reader is spawned without a copy of it, so the peak the system
// reports for its children is the reader's. Exits 0 when the reader
// answered, 1 otherwise.
#include <dirent.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "PeakResident.h"
#include "platform/MappedFile.h"
#include "viewer/document/SignatureFields.h"

namespace {

// The largest anonymous memory any child of this process holds now, in KiB.
long ChildrenAnonKb() {
  long most = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
    for (long pid = 0; children >> pid;) {
      const std::string status = "/proc/" + std::to_string(pid) + "/status";
      most = std::max(most, benchprobe::StatusKb("RssAnon", status.c_str()));
    }
  }
  ::closedir(tasks);
  return most;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QElapsedTimer timer;
  timer.start();
  platform::MappedFile file;
  QString error;
  if (!file.Open(QString::fromLocal8Bit(argv[1]), std::uint64_t{1} << 31, error)) return 1;
  std::atomic<bool> done{false};
  std::atomic<long> anonKb{0};
  std::thread sampler([&] {
    while (!done) {
      anonKb = std::max(anonKb.load(), ChildrenAnonKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::uint64_t formFields = 0;
  const auto fields =
      ReadSignatureFields(file.data(), file.size(), {}, &file, nullptr, &formFields);
  done = true;
  sampler.join();
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000; };
  std::printf(
      "elapsed_ms %lld fields %zu form_fields %llu reader_peak_kb %ld reader_anon_kb %ld "
      "reader_cpu_ms %ld\n",
      static_cast<long long>(timer.elapsed()), fields ? fields->size() : 0,
      static_cast<unsigned long long>(formFields), usage.ru_maxrss, anonKb.load(),
      ms(usage.ru_utime) + ms(usage.ru_stime));
  return fields ? 0 : 1;
}
