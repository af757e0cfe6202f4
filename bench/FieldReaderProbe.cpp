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
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

#include "PeakResident.h"
#include "platform/MappedFile.h"
#include "viewer/document/SignatureFields.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QElapsedTimer timer;
  timer.start();
  platform::MappedFile file;
  QString error;
  if (!file.Open(QString::fromLocal8Bit(argv[1]), std::uint64_t{1} << 31, error)) return 1;
  benchprobe::ChildrenPeaks reader;
  std::uint64_t formFields = 0;
  const auto fields =
      ReadSignatureFields(file.data(), file.size(), {}, &file, nullptr, &formFields);
  reader.Stop();
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000; };
  std::printf(
      "elapsed_ms %lld fields %zu form_fields %llu reader_peak_kb %ld reader_anon_kb %ld "
      "reader_cpu_ms %ld\n",
      static_cast<long long>(timer.elapsed()), fields ? fields->size() : 0,
      static_cast<unsigned long long>(formFields), usage.ru_maxrss, reader.AnonKb(),
      ms(usage.ru_utime) + ms(usage.ru_stime));
  return fields ? 0 : 1;
}
