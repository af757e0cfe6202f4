// The document time-stamp as the dialog runs it, without the dialog:
//
//   doc_timestamp_probe FILE OUT URL
//
// opens FILE as the viewer does (mapped, see MappedFile), asks the authority at URL (no account)
// for the token over the signed bytes, writes the stamped copy to OUT, prints "peak_rss_kb N
// peak_anon_kb N" and exits 0; 1 with the signer's error on stderr. The
// benchmark times the whole process. Resident memory counts the mapped
// input's pages, which the file cache holds anyway; the process's own
// (anonymous) memory is sampled apart, every 5 ms, through a descriptor kept
// open: a sampler that opened and parsed the status file every millisecond
// woke a thousand times a second beside the stamp, and its switches and its
// CPU time counted as the stamp's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "PeakResident.h"
#include "platform/MappedFile.h"
#include "viewer/docstamp/PdfSigner.h"

namespace {

// The process's anonymous memory in KiB, from its status file open at fd; 0
// when it cannot be read.
long RssAnonKb(int fd) {
  char text[8192];
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nRssAnon:");
  return line != nullptr ? std::strtol(line + std::strlen("\nRssAnon:"), nullptr, 10) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE OUT URL\n", argv[0]);
    return 2;
  }
  CPdfSigner signer;
  signer.m_sigType = 0;
  signer.m_visible = true;
  signer.m_stampPos = 3;
  signer.m_tsaUrl = argv[3];
  platform::MappedFile opened;
  QString error;
  if (!opened.Open(QString::fromLocal8Bit(argv[1]), std::uint64_t{1} << 31, error)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::atomic<bool> done{false};
  long peakAnonKb = 0;
  const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  std::thread sampler([&] {
    while (!done) {
      peakAnonKb = std::max(peakAnonKb, RssAnonKb(status));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const int result = signer.SignOpened(opened, argv[1], argv[2]);
  done = true;
  sampler.join();
  if (status >= 0) ::close(status);
  if (result != 0) {
    std::fprintf(stderr, "%s\n", signer.m_error.c_str());
    return 1;
  }
  std::printf("peak_rss_kb %ld peak_anon_kb %ld\n", benchprobe::PeakResidentKb(), peakAnonKb);
  return 0;
}
