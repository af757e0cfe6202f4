// The document time-stamp as the dialog runs it, without the dialog:
//
//   doc_timestamp_probe FILE OUT URL
//
// opens FILE as the viewer does (mapped, see MappedFile), asks the authority at URL (no account)
// for the token over the signed bytes, writes the stamped copy to OUT, prints "peak_rss_kb N
// peak_anon_kb N" and exits 0; 1 with the signer's error on stderr. The
// benchmark times the whole process. Resident memory counts the mapped
// input's pages, which the file cache holds anyway; the process's own
// (anonymous) memory is sampled apart, every millisecond.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "PeakResident.h"
#include "platform/MappedFile.h"
#include "viewer/docstamp/PdfSigner.h"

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
  std::thread sampler([&] {
    while (!done) {
      peakAnonKb = std::max(peakAnonKb, benchprobe::StatusKb("RssAnon"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int result = signer.SignOpened(opened, argv[1], argv[2]);
  done = true;
  sampler.join();
  if (result != 0) {
    std::fprintf(stderr, "%s\n", signer.m_error.c_str());
    return 1;
  }
  std::printf("peak_rss_kb %ld peak_anon_kb %ld\n", benchprobe::PeakResidentKb(), peakAnonKb);
  return 0;
}
