// The viewer's waits, whole processes timed from start, beside the peers in
// the same run:
//
//   StartToFirstPage/<tool>/<pages>: start to the first page on screen, for
//     documents of 500 and 10,000 pages of text and vector graphics (object
//     streams, written by qpdf), for ours (viewer_probe: the program as it
//     starts), `pdftoppm -r 72 -f 1 -l 1`, `mutool draw -r 72 ... 1` and
//     qt_floor_probe (a bare Qt window painting PDFium's first page); and
//     for 50,000 plain pages, without and with one signature (ours alone).
//   StartToFirstPageLargeForm/<shape>/<fields>: the same, for a page with a
//     form of 20,000 or 100,000 unsigned signature fields (listed one by one,
//     shape 0, or all under one parent, shape 1) beside the same page
//     without the form (ours alone).
//   StartToFirstPagePagedForm/<fields>/<per_page>/<text>: the same, for
//     forms whose fields all hang under one parent, their widgets per_page
//     to a page as long forms place them (20,000 at 1,000 a page, 100,000 at
//     500 a page), or without widgets beside one filled-in text field
//     (per_page 0), beside the same pages without the form (ours alone);
//     unsigned signature fields, or (text 1) text fields and no signature
//     field at all.
//   StartToFirstPageFilledForm/<fields>/<per_page>: the same, for 1,200
//     filled-in text fields at 30 a page and 100,000 at 500 a page, each
//     with a look of its own, beside the same pages without the form (ours
//     alone); form_drawn_ms: until the first page shows its widgets, the
//     form counted; values_ms: until it shows them, counted or not.
//   LibreOfficeForm/<fields>/<per_page>: a form as LibreOffice writes it
//     (NeedAppearances true, every look an empty /Tx BMC EMC, each field its
//     own widget), 100,000 fields at 500 a page (200 pages), beside the same
//     pages without the form (ours alone): the first page (plain_ms,
//     form_ms, pair_ratio and the spread of the form's runs), then 20 page
//     turns each (turn_ms: the median turn, median over the runs, and the
//     slowest turn of all) while a click is posted to the window every
//     10 ms (answer_ms_max: the longest a click waited, of all runs);
//     values_ms: start until the first page shows its values (median,
//     with its spread); open_answer_ms_max and plain_open_answer_ms_max:
//     the longest a click waited from start until the form was counted,
//     listed and a second more (of all runs); reader_peak_rss_mb: the
//     form-field reader's peak (the largest of all runs).
//   LibreOfficeFormOpenAnswers/<helpers>: the same form's open_answer_ms
//     with the helpers present (0), the form-field reader missing (1), and
//     the reader and the page copier missing (2).
//   ClearPasswordPages: 2,400 pages each showing a password in clear, beside
//     the same pages showing masks: the longest a click waited after start.
//   MemoryAfterSignatureSearch: resident memory and CPU time (with that of
//     the helper processes it ran) of the 50,000-page document, signed once
//     and unsigned, once the first page is on screen and the signature's
//     widget found and verified.
//   MemoryAfterReopen: resident memory once a page with 100,000 unsigned
//     signature fields was listed and verified and a one-page document
//     opened in its place, beside the same after the one-page document.
//   MemorySignedScan/<doc>: peak resident memory of the viewer (peak_rss_mb)
//     and of its form-field reader (reader_peak_rss_mb) for a scan of about
//     400 MB signed once (doc 0), and for a damaged scan and a damaged
//     one-stream file that qpdf cannot read (doc 1, 2), once the first page
//     is on screen and the signatures' widgets found and verified; with OVIDEX_VIEWER_PROBE_BEFORE
//     naming another build's probe, its figures too (before_...).
//   AllSignatures/<count>: start until every signature's result is shown,
//     for documents signed 1, 100 and 1,000 times (one revision each), and
//     for one signature in a file as large as the 100-signature one.
//   ReaderOnAnnotatedPages: the 50,000-page document with a link on every
//     page, signed once: start until the signature's result is shown
//     (ours_ms, viewer_probe), the form-field reader on its own
//     (field_reader_probe: reader_ms, its peak memory and CPU time), beside
//     `pdfsig` verifying it (pdfsig_ms, its peak and CPU time); the three
//     take turns. ratio: pdfsig's time over ours (median of the rounds).
//   ReaderPeak/<doc>: the form-field reader on its own (field_reader_probe):
//     its peak memory (anonymous memory too), processor time and time on
//     the 100,000-field form (500 to a page) written with object streams and
//     signed (doc 0), and on files qpdf cannot read, written with object
//     streams: a scan of about 380 MB of JPEG pages (doc 1) and one page
//     drawing a 300 MiB picture (doc 2).
//   DocTimestampLargeFile/<condition>: the document time-stamp of a 400 MB
//     file beside `openssl dgst -sha256` + `cp` of it, calm, with the cores
//     busy, with the copy on another file system and with the document out
//     of the file cache (below).
//   DocTimestampUnderLoad: the same stamp beside the same floor, calm and
//     beside four busy threads, paired in one run, with the user CPU time
//     of each side (below).
// Counter peak_rss_mb is our process's peak resident memory.
//
// The documents are made once per run, in a scratch folder under $TMPDIR.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include <QBuffer>
#include <QImage>

#include "BenchProcess.h"
#include "LargeDocument.h"
#include "support/LargeForm.h"
#include "support/LoopbackHttpServer.h"
#include "tsaclient/LoopbackTsa.h"

namespace {

using benchprocess::Exists;
using benchprocess::FileSize;
using benchprocess::Run;
using benchprocess::RunResult;

const std::string& kFixtures = benchprocess::ScratchFolder();

// ---------------------------------------------------------------------------
// Documents

// plain signed once by pdfsig (an invisible field "Sig1") into path, plain
// removed when told; path, or empty when pdfsig failed.
std::string SignedOnce(const std::string& plain, const std::string& path, bool removePlain) {
  const RunResult rc =
      Run({"pdfsig", "-nssdir", "sql:" OVIDEX_FIXTURE_DIR "/signed/nss", "-nick", "signer-rsa",
           "-add-signature", "-new-signature-field-name", "Sig1", plain, path});
  if (removePlain) std::remove(plain.c_str());
  return rc.exitCode == 0 ? path : std::string();
}

// A document of that many pages (with a link on each one with links),
// compressed with object streams by qpdf.
std::string PagesFixture(int pages, bool text, bool links = false) {
  const std::string path = kFixtures + "/pages-" + std::to_string(pages) +
                           (text ? "-text" : "-plain") + (links ? "-links" : "") + ".pdf";
  if (Exists(path)) return path;
  const std::string plain = path + ".plain";
  {
    std::ofstream out(plain, std::ios::binary);
    const std::string bytes = benchdoc::Document(pages, text, 0, links);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const RunResult rc =
      Run({"qpdf", "--object-streams=generate", "--compress-streams=y", plain, path});
  std::remove(plain.c_str());
  return rc.exitCode == 0 || rc.exitCode == 3 ? path : std::string();
}

// The 50,000-page document (with a link on every page with links) signed
// once by pdfsig (an invisible field).
std::string SignedPagesFixture(bool links = false) {
  const std::string path = kFixtures + "/pages-50000" + (links ? "-links" : "") + "-signed.pdf";
  if (Exists(path)) return path;
  const std::string plain = PagesFixture(50000, false, links);
  if (plain.empty()) return {};
  return SignedOnce(plain, path, false);
}

// A one-page document with a form of that many signature fields (none:
// the same page without a form).
std::string LargeFormFixture(int fields, testsupport::FormShape shape) {
  const std::string path = kFixtures + "/form-" + std::to_string(fields) + "-" +
                           std::to_string(static_cast<int>(shape)) + ".pdf";
  if (Exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  const std::string bytes = testsupport::LargeFormDocument(fields, shape);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? path : std::string();
}

// The fields (signature fields, or text fields with text) under one parent,
// perPage widgets a page (0: no widgets), or (withForm false) the same pages
// without the form.
std::string PagedFormFixture(int fields, int perPage, bool withForm, bool text = false) {
  const std::string path = kFixtures + "/paged-form-" + std::to_string(fields) + "-" +
                           std::to_string(perPage) + (withForm ? (text ? "-text" : "") : "-plain") +
                           ".pdf";
  if (Exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  const std::string bytes =
      testsupport::PagedFormDocument(fields, perPage, withForm, text ? "/Tx" : "/Sig");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? path : std::string();
}

// Filled-in text fields with looks of their own, perPage to a page
// (withForm false: the same pages without the form).
std::string FilledFormFixture(int fields, int perPage, bool withForm) {
  const std::string path = kFixtures + "/filled-form-" + std::to_string(fields) + "-" +
                           std::to_string(perPage) + (withForm ? "" : "-plain") + ".pdf";
  if (Exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  const std::string bytes = testsupport::FilledFormDocument(fields, perPage, withForm);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? path : std::string();
}

// A PDF written object by object into a file (objects numbered from 1 in
// the order written), then its cross-reference table; for documents too
// large to build in memory first.
class StreamedPdf {
 public:
  explicit StreamedPdf(const std::string& path) : m_out(path, std::ios::binary) {
    m_out << "%PDF-1.7\n";
  }
  // Where an object's bulk goes, after Object began it.
  std::ofstream& out() { return m_out; }
  // Begins the next object with text.
  void Object(const std::string& text) {
    m_offsets.push_back(static_cast<long long>(m_out.tellp()));
    m_out << m_offsets.size() << " 0 obj\n" << text;
  }
  // The table and the trailer (object 1 is the catalog); whether all of the
  // file was written.
  bool Finish() {
    const long long xref = static_cast<long long>(m_out.tellp());
    m_out << "xref\n0 " << m_offsets.size() + 1 << "\n0000000000 65535 f \n";
    char entry[32];
    for (long long offset : m_offsets) {
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offset);
      m_out << entry;
    }
    m_out << "trailer\n<< /Size " << m_offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n"
          << xref << "\n%%EOF\n";
    return m_out.good();
  }

 private:
  std::ofstream m_out;
  std::vector<long long> m_offsets;
};

// About 400 MB of scanned pages, one uncompressed 1024 x 1024 RGB picture
// a page (bytes of no pattern, as a scan's), signed once by pdfsig.
std::string SignedScanFixture() {
  const std::string path = kFixtures + "/scan-400-signed.pdf";
  if (Exists(path)) return path;
  const std::string plain = kFixtures + "/scan-400.pdf";
  constexpr int kPages = 128;
  constexpr std::size_t kPicture = 1024 * 1024 * 3;
  {
    StreamedPdf pdf(plain);
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += std::to_string(3 + 3 * i) + " 0 R ";
    pdf.Object("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    pdf.Object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
               " >>\nendobj\n");
    const std::string draw = "q 595 0 0 842 0 0 cm /Im Do Q";
    std::string picture(kPicture, '\0');
    std::uint32_t noise = 12345;
    for (int i = 0; i < kPages; ++i) {
      pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                 std::to_string(4 + 3 * i) + " 0 R /Resources << /XObject << /Im " +
                 std::to_string(5 + 3 * i) + " 0 R >> >> >>\nendobj\n");
      pdf.Object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
                 "\nendstream\nendobj\n");
      for (char& byte : picture) {
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<char>(noise >> 24);
      }
      pdf.Object(
          "<< /Type /XObject /Subtype /Image /Width 1024 /Height 1024 /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Length " +
          std::to_string(kPicture) + " >>\nstream\n");
      pdf.out().write(picture.data(), static_cast<std::streamsize>(picture.size()));
      pdf.out() << "\nendstream\nendobj\n";
    }
    if (!pdf.Finish()) return {};
  }
  return SignedOnce(plain, path, true);
}

// The form of 100,000 signature fields, 500 to a page, written with object
// streams by qpdf and signed once by pdfsig: a compact file of much work.
std::string CompactSignedFormFixture() {
  const std::string path = kFixtures + "/form-100000-compact-signed.pdf";
  if (Exists(path)) return path;
  const std::string form = PagedFormFixture(100000, 500, true);
  const std::string compact = kFixtures + "/form-100000-compact.pdf";
  if (form.empty()) return {};
  const RunResult written =
      Run({"qpdf", "--object-streams=generate", "--compress-streams=y", form, compact});
  if (written.exitCode != 0 && written.exitCode != 3) return {};
  return SignedOnce(compact, path, true);
}

// A real JPEG picture of a scanned A4 page at 150 dpi (grey, a paper's
// grain and blocks of print), about 400 KB as a scanner writes it.
std::string ScanPicture() {
  QImage page(1240, 1754, QImage::Format_Grayscale8);
  std::uint32_t noise = 12345;
  for (int y = 0; y < page.height(); ++y) {
    uchar* line = page.scanLine(y);
    const bool printed = (y / 24) % 2 == 0 && y > 150 && y < 1600;
    for (int x = 0; x < page.width(); ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int ink = printed && x > 120 && x < 1120 && ((x / 7 + y / 5) % 3 == 0) ? 150 : 0;
      line[x] = static_cast<uchar>(std::clamp(235 - ink + static_cast<int>(noise >> 27), 0, 255));
    }
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  page.save(&buffer, "JPG", 85);
  return jpeg.toStdString();
}

// Files qpdf cannot read and the PDF engine repairs, written as producers
// with object streams write them: the catalog, the page tree, every page
// and two signature fields ("top", and "sig1" below "form") on page 1 in an
// object stream, each page drawing a picture of its own, a cross-reference
// stream whose startxref number is lost. kDamagedScan: about 380 MB of
// pages, each a real JPEG scan (ScanPicture); kDamagedOneStream: one page
// drawing one uncompressed 300 MiB picture.
enum DamagedShape { kDamagedScan = 1, kDamagedOneStream = 2 };

std::string DamagedFixture(DamagedShape shape) {
  const std::string path =
      kFixtures + (shape == kDamagedScan ? "/damaged-scan.pdf" : "/damaged-one-stream.pdf");
  if (Exists(path)) return path;
  const std::string jpeg = shape == kDamagedScan ? ScanPicture() : std::string();
  if (shape == kDamagedScan && jpeg.empty()) return {};
  constexpr std::size_t kScanBytes = std::size_t{380} << 20;
  const int pages = shape == kDamagedScan ? static_cast<int>(kScanBytes / jpeg.size()) : 1;
  constexpr int kOneSide = 10240;  // 10240 x 10240 RGB: 300 MiB
  // Numbers: fields and values below 10, the object stream 99, then three
  // objects a page (page, content, picture), the cross-reference last.
  const auto pageNumber = [](int i) { return 100 + 3 * i; };
  const int objectStream = 99, xrefNumber = pageNumber(pages);
  const std::string value =
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
      "/ByteRange [0 10 20 10] /Contents <00> >>";
  const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 100 0 R";
  std::vector<std::pair<int, std::string>> inStream = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 5 0 R] >> >>"},
      {3, "<< /FT /Sig /T (top) /V 6 0 R " + widget + " /Rect [50 650 250 750] >>"},
      {4, "<< /FT /Sig /T (sig1) /V 7 0 R /Parent 5 0 R " + widget + " /Rect [300 100 500 200] >>"},
      {5, "<< /T (form) /Kids [4 0 R] >>"}};
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(pageNumber(i)) + " 0 R ";
  inStream.push_back(
      {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"});
  for (int i = 0; i < pages; ++i)
    inStream.push_back(
        {pageNumber(i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                            std::to_string(pageNumber(i) + 1) +
                            " 0 R /Resources << /XObject << /Im " +
                            std::to_string(pageNumber(i) + 2) + " 0 R >> >>" +
                            (i == 0 ? " /Annots [3 0 R 4 0 R]" : "") + " >>"});
  std::string heads, bodies;
  for (const auto& [number, body] : inStream) {
    heads += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
    bodies += body + "\n";
  }
  heads += "\n";
  const std::string plainStream = heads + bodies;
  std::string packed(compressBound(static_cast<uLong>(plainStream.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  if (compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
               reinterpret_cast<const Bytef*>(plainStream.data()),
               static_cast<uLong>(plainStream.size())) != Z_OK)
    return {};
  packed.resize(packedSize);

  std::ofstream out(path, std::ios::binary);
  std::map<int, long long> offsets;
  out << "%PDF-1.7\n";
  const auto begin = [&](int number) {
    offsets[number] = static_cast<long long>(out.tellp());
    out << number << " 0 obj\n";
  };
  begin(objectStream);
  out << "<< /Type /ObjStm /N " << inStream.size() << " /First " << heads.size()
      << " /Filter /FlateDecode /Length " << packed.size() << " >>\nstream\n"
      << packed << "\nendstream\nendobj\n";
  for (int number : {6, 7}) {
    begin(number);
    out << value << "\nendobj\n";
  }
  const std::string draw = "q 595 0 0 842 0 0 cm /Im Do Q";
  std::string chunk(std::size_t{1} << 20, '\0');
  std::uint32_t noise = 12345;
  for (int i = 0; i < pages; ++i) {
    begin(pageNumber(i) + 1);
    out << "<< /Length " << draw.size() << " >>\nstream\n" << draw << "\nendstream\nendobj\n";
    begin(pageNumber(i) + 2);
    if (shape == kDamagedScan) {
      out << "<< /Type /XObject /Subtype /Image /Width 1240 /Height 1754 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8 /Filter /DCTDecode /Length "
          << jpeg.size() << " >>\nstream\n"
          << jpeg;
    } else {
      const std::size_t bytes = std::size_t{kOneSide} * kOneSide * 3;
      out << "<< /Type /XObject /Subtype /Image /Width " << kOneSide << " /Height " << kOneSide
          << " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " << bytes << " >>\nstream\n";
      for (std::size_t done = 0; done < bytes; done += chunk.size()) {
        for (char& byte : chunk) {
          noise = noise * 1664525u + 1013904223u;
          byte = static_cast<char>(noise >> 24);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), bytes - done)));
      }
    }
    out << "\nendstream\nendobj\n";
  }
  offsets[xrefNumber] = static_cast<long long>(out.tellp());
  std::map<int, int> indexInStream;
  for (std::size_t i = 0; i < inStream.size(); ++i)
    indexInStream[inStream[i].first] = static_cast<int>(i);
  std::string rows;
  const auto row = [&rows](int type, long long field2, int field3) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8)
      rows += static_cast<char>((field2 >> shift) & 0xFF);
    rows += static_cast<char>((field3 >> 8) & 0xFF);
    rows += static_cast<char>(field3 & 0xFF);
  };
  for (int number = 0; number <= xrefNumber; ++number) {
    if (offsets.count(number) != 0) {
      row(1, offsets[number], 0);
    } else if (indexInStream.count(number) != 0) {
      row(2, objectStream, indexInStream[number]);
    } else {
      row(0, 0, 0xFFFF);
    }
  }
  out << xrefNumber << " 0 obj\n<< /Type /XRef /Size " << xrefNumber + 1
      << " /Root 1 0 R /W [1 4 2] /Length " << rows.size() << " >>\nstream\n"
      << rows << "\nendstream\nendobj\nstartxref\n\n%%EOF\n";  // the number lost
  return out.good() ? path : std::string();
}

// Signed count times, one revision each; padding bytes in the first one.
std::string SignaturesFixture(int count, long long padding, const std::string& name) {
  const std::string path = kFixtures + "/" + name + ".pdf";
  if (Exists(path)) return path;
  const RunResult rc = Run({OVIDEX_SIG_WRITER, "--many", std::to_string(count),
                            std::to_string(padding), OVIDEX_FIXTURE_DIR "/pki", path});
  return rc.exitCode == 0 ? path : std::string();
}

// ---------------------------------------------------------------------------
// Runs

// The probe runs headless, with settings of its own, trusting the test root.
std::vector<std::string> ProbeEnvironment() {
  return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + kFixtures + "/config",
          "XDG_CACHE_HOME=" + kFixtures + "/cache",
          "SSL_CERT_FILE=" OVIDEX_FIXTURE_DIR "/pki/root.crt"};
}

enum Tool { kOvidex, kPdftoppm, kMutool, kQtFloor };

std::vector<std::string> FirstPageCommand(Tool tool, const std::string& pdf) {
  switch (tool) {
    case kOvidex:
      return {OVIDEX_VIEWER_PROBE, "first-page", pdf};
    case kPdftoppm:
      return {"pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf, kFixtures + "/pdftoppm"};
    case kMutool:
      return {"mutool", "draw", "-q", "-r", "72", "-o", kFixtures + "/mutool.png", pdf, "1"};
    case kQtFloor:
      return {OVIDEX_QT_FLOOR_PROBE, pdf};
  }
  return {};
}

// A figure the probe prints after label, its own account of its memory
// (what wait4 reports for a spawned child also counts this large process as
// it was before exec) and time.
long ProbeFigure(const std::string& out, const std::string& label = "peak_rss_kb ") {
  const std::size_t at = out.find(label);
  return at == std::string::npos ? 0 : std::atol(out.c_str() + at + label.size());
}

void TimeRuns(benchmark::State& state, const std::vector<std::string>& command) {
  long peak = 0;
  long peakAnon = 0;
  long readerPeak = 0;
  long readerAnon = 0;
  for (auto _ : state) {
    const RunResult r = Run(command, ProbeEnvironment());
    if (r.exitCode != 0) {
      state.SkipWithError(("failed: " + command[0]).c_str());
      return;
    }
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, ProbeFigure(r.out));
    peakAnon = std::max(peakAnon, ProbeFigure(r.out, "peak_anon_kb "));
    readerPeak = std::max(readerPeak, ProbeFigure(r.out, "reader_peak_rss_kb "));
    readerAnon = std::max(readerAnon, ProbeFigure(r.out, "reader_anon_kb "));
  }
  if (peak > 0) state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
  if (peakAnon > 0) state.counters["peak_anon_mb"] = static_cast<double>(peakAnon) / 1024.0;
  if (readerPeak > 0)
    state.counters["reader_peak_rss_mb"] = static_cast<double>(readerPeak) / 1024.0;
  if (readerAnon > 0) state.counters["reader_anon_mb"] = static_cast<double>(readerAnon) / 1024.0;
}

void BM_StartToFirstPage(benchmark::State& state) {
  const auto tool = static_cast<Tool>(state.range(0));
  const int pages = static_cast<int>(state.range(1));
  const std::string pdf = PagesFixture(pages, true);
  if (pdf.empty()) {
    state.SkipWithError("could not make the document (qpdf)");
    return;
  }
  TimeRuns(state, FirstPageCommand(tool, pdf));
}
BENCHMARK(BM_StartToFirstPage)
    ->ArgsProduct({{kOvidex, kPdftoppm, kMutool, kQtFloor}, {500, 10000}})
    ->ArgNames({"tool", "pages"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// Runs the probe on plain and on other as a pair each iteration, in turns of
// order, so both meet the same load; the iteration's time is other's.
// Counters <plainName>_ms and <otherName>_ms are the medians, pair_ratio the
// median over the pairs of plain's time over other's.
void PairedRuns(benchmark::State& state, const std::string& mode, const std::string& plain,
                const std::string& other, const std::string& plainName,
                const std::string& otherName) {
  std::vector<double> plainMs, otherMs, ratios;
  bool otherFirst = false;
  for (auto _ : state) {
    RunResult runs[2];
    for (int i = 0; i < 2; ++i) {
      const bool isOther = (i == 0) == otherFirst;
      runs[isOther ? 1 : 0] =
          Run({OVIDEX_VIEWER_PROBE, mode, isOther ? other : plain}, ProbeEnvironment());
    }
    otherFirst = !otherFirst;
    if (runs[0].exitCode != 0 || runs[1].exitCode != 0) {
      state.SkipWithError("failed: the viewer probe");
      return;
    }
    state.SetIterationTime(runs[1].seconds);
    plainMs.push_back(runs[0].seconds * 1000);
    otherMs.push_back(runs[1].seconds * 1000);
    ratios.push_back(runs[0].seconds / runs[1].seconds);
  }
  state.counters[plainName + "_ms"] = MedianOf(plainMs);
  state.counters[otherName + "_ms"] = MedianOf(otherMs);
  state.counters["pair_ratio"] = MedianOf(ratios);
}

// 50,000 plain pages, unsigned and with one signature: the signature must
// not hold the first page back.
void BM_StartToFirstPageSigned(benchmark::State& state) {
  const std::string signedPdf = SignedPagesFixture();
  const std::string unsignedPdf = PagesFixture(50000, false);
  if (signedPdf.empty() || unsignedPdf.empty()) {
    state.SkipWithError("could not make the document (qpdf, pdfsig)");
    return;
  }
  PairedRuns(state, "first-page", unsignedPdf, signedPdf, "unsigned", "signed");
}
BENCHMARK(BM_StartToFirstPageSigned)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// A page with a form far larger than people sign by hand: the form must not
// hold the page back.
void BM_StartToFirstPageLargeForm(benchmark::State& state) {
  const auto shape = static_cast<testsupport::FormShape>(state.range(0));
  const int fields = static_cast<int>(state.range(1));
  const std::string formPdf = LargeFormFixture(fields, shape);
  const std::string plainPdf = LargeFormFixture(0, testsupport::FormShape::None);
  if (formPdf.empty() || plainPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  PairedRuns(state, "first-page", plainPdf, formPdf, "plain", "form");
}
BENCHMARK(BM_StartToFirstPageLargeForm)
    ->ArgsProduct({{static_cast<int>(testsupport::FormShape::TopLevel),
                    static_cast<int>(testsupport::FormShape::OneParent)},
                   {20000, 100000}})
    ->ArgNames({"shape", "fields"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// Forms whose fields hang under one parent, with their widgets spread over
// the pages: the engine's form must not hold the first page back.
void BM_StartToFirstPagePagedForm(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  const int perPage = static_cast<int>(state.range(1));
  const bool text = state.range(2) != 0;
  const std::string formPdf = PagedFormFixture(fields, perPage, true, text);
  const std::string plainPdf = PagedFormFixture(fields, perPage, false);
  if (formPdf.empty() || plainPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  PairedRuns(state, "first-page", plainPdf, formPdf, "plain", "form");
}
BENCHMARK(BM_StartToFirstPagePagedForm)
    ->Args({20000, 1000, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 500, 0})
    ->Args({100000, 500, 1})
    ->ArgNames({"fields", "per_page", "text"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Counters min and max of values as <name>_min_ms and <name>_max_ms.
void SpreadCounters(benchmark::State& state, const std::string& name,
                    const std::vector<double>& values) {
  if (values.empty()) return;
  state.counters[name + "_min_ms"] = *std::min_element(values.begin(), values.end());
  state.counters[name + "_max_ms"] = *std::max_element(values.begin(), values.end());
}

// Long filled-in forms whose every field shows the look its producer drew:
// the first page beside the same pages without the form, and (form_drawn_ms)
// until the first page shows its widgets, the form counted.
void BM_StartToFirstPageFilledForm(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  const int perPage = static_cast<int>(state.range(1));
  const std::string formPdf = FilledFormFixture(fields, perPage, true);
  const std::string plainPdf = FilledFormFixture(fields, perPage, false);
  if (formPdf.empty() || plainPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  PairedRuns(state, "first-page", plainPdf, formPdf, "plain", "form");
  std::vector<double> drawnMs;
  for (int i = 0; i < 3; ++i) {
    const RunResult r = Run({OVIDEX_VIEWER_PROBE, "form-drawn", formPdf}, ProbeEnvironment());
    if (r.exitCode == 0) drawnMs.push_back(r.seconds * 1000);
  }
  state.counters["form_drawn_ms"] = MedianOf(drawnMs);
  std::vector<double> valuesMs;
  for (int i = 0; i < 3; ++i) {
    const RunResult r = Run({OVIDEX_VIEWER_PROBE, "values-shown", formPdf}, ProbeEnvironment());
    if (r.exitCode == 0) valuesMs.push_back(r.seconds * 1000);
  }
  state.counters["values_ms"] = MedianOf(valuesMs);
  SpreadCounters(state, "values", valuesMs);
}
BENCHMARK(BM_StartToFirstPageFilledForm)
    ->Args({1200, 30})
    ->Args({100000, 500})
    ->ArgNames({"fields", "per_page"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// LibreOffice's form (every look made by the viewer, NeedAppearances) or
// the same pages without it.
std::string LibreOfficeFormFixture(int fields, int perPage, bool withForm) {
  const std::string path = kFixtures + "/libreoffice-form-" + std::to_string(fields) + "-" +
                           std::to_string(perPage) + (withForm ? "" : "-plain") + ".pdf";
  if (Exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  const std::string bytes = testsupport::LibreOfficeShapedFormDocument(fields, perPage, withForm);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? path : std::string();
}

// The figure the page-turns probe printed after label (0 when missing).
double TurnFigure(const std::string& out, const std::string& label) {
  const std::size_t at = out.find(label + " ");
  return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + label.size() + 1);
}

void BM_LibreOfficeForm(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  const int perPage = static_cast<int>(state.range(1));
  const std::string formPdf = LibreOfficeFormFixture(fields, perPage, true);
  const std::string plainPdf = LibreOfficeFormFixture(fields, perPage, false);
  if (formPdf.empty() || plainPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  std::vector<double> plainMs, formMs, ratios, plainTurns, formTurns, slowest, answers;
  std::vector<double> valuesMs, openAnswers, plainOpenAnswers;
  double readerPeakKb = 0;
  bool formFirst = false;
  for (auto _ : state) {
    RunResult runs[2];
    RunResult turnRuns[2];
    for (int i = 0; i < 2; ++i) {
      const bool isForm = (i == 0) == formFirst;
      const std::string& pdf = isForm ? formPdf : plainPdf;
      runs[isForm ? 1 : 0] = Run({OVIDEX_VIEWER_PROBE, "first-page", pdf}, ProbeEnvironment());
      turnRuns[isForm ? 1 : 0] = Run({OVIDEX_VIEWER_PROBE, "page-turns", pdf}, ProbeEnvironment());
    }
    formFirst = !formFirst;
    for (const RunResult& r : {runs[0], runs[1], turnRuns[0], turnRuns[1]})
      if (r.exitCode != 0) {
        state.SkipWithError("failed: the viewer probe");
        return;
      }
    state.SetIterationTime(runs[1].seconds);
    plainMs.push_back(runs[0].seconds * 1000);
    formMs.push_back(runs[1].seconds * 1000);
    ratios.push_back(runs[0].seconds / runs[1].seconds);
    plainTurns.push_back(TurnFigure(turnRuns[0].out, "turn_ms_median"));
    formTurns.push_back(TurnFigure(turnRuns[1].out, "turn_ms_median"));
    slowest.push_back(TurnFigure(turnRuns[1].out, "turn_ms_max"));
    answers.push_back(TurnFigure(turnRuns[1].out, "answer_ms_max"));
    const RunResult values =
        Run({OVIDEX_VIEWER_PROBE, "values-shown", formPdf}, ProbeEnvironment());
    const RunResult openForm =
        Run({OVIDEX_VIEWER_PROBE, "open-answers", formPdf}, ProbeEnvironment());
    const RunResult openPlain =
        Run({OVIDEX_VIEWER_PROBE, "open-answers", plainPdf}, ProbeEnvironment());
    for (const RunResult& r : {values, openForm, openPlain})
      if (r.exitCode != 0) {
        state.SkipWithError("failed: the viewer probe");
        return;
      }
    valuesMs.push_back(values.seconds * 1000);
    openAnswers.push_back(TurnFigure(openForm.out, "answer_ms_max"));
    plainOpenAnswers.push_back(TurnFigure(openPlain.out, "answer_ms_max"));
    readerPeakKb = std::max(readerPeakKb, TurnFigure(openForm.out, "reader_peak_rss_kb"));
  }
  state.counters["plain_ms"] = MedianOf(plainMs);
  state.counters["form_ms"] = MedianOf(formMs);
  SpreadCounters(state, "form", formMs);
  state.counters["pair_ratio"] = MedianOf(ratios);
  state.counters["plain_turn_ms"] = MedianOf(plainTurns);
  state.counters["form_turn_ms"] = MedianOf(formTurns);
  SpreadCounters(state, "form_turn", formTurns);
  state.counters["turn_ratio"] = MedianOf(formTurns) / std::max(MedianOf(plainTurns), 0.001);
  state.counters["form_turn_slowest_ms"] = *std::max_element(slowest.begin(), slowest.end());
  state.counters["answer_ms_max"] = *std::max_element(answers.begin(), answers.end());
  state.counters["values_ms"] = MedianOf(valuesMs);
  SpreadCounters(state, "values", valuesMs);
  state.counters["open_answer_ms_max"] = *std::max_element(openAnswers.begin(), openAnswers.end());
  state.counters["plain_open_answer_ms_max"] =
      *std::max_element(plainOpenAnswers.begin(), plainOpenAnswers.end());
  state.counters["reader_peak_rss_mb"] = readerPeakKb / 1024.0;
}
BENCHMARK(BM_LibreOfficeForm)
    ->Args({100000, 500})
    ->ArgNames({"fields", "per_page"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The 100,000-field LibreOffice form's open, as open_answer_ms of
// LibreOfficeForm, with the helpers as they are (helpers 0), the form-field
// reader missing (1), and the reader and the page copier missing (2): the
// longest a click waited from start until the form was given up, its
// signatures listed and a second more (open_answer_ms_max of all runs,
// open_answer_ms_median and the spread of each run's longest wait).
void BM_LibreOfficeFormOpenAnswers(benchmark::State& state) {
  const int helpers = static_cast<int>(state.range(0));
  const std::string formPdf = LibreOfficeFormFixture(100000, 500, true);
  if (formPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  std::vector<std::string> environment = ProbeEnvironment();
  if (helpers >= 1) environment.push_back("OVIDEX_PROBE_FIELD_READER=/nonexistent/fieldreader");
  if (helpers >= 2) environment.push_back("OVIDEX_PROBE_PAGE_COPIER=/nonexistent/pagecopier");
  std::vector<double> answers;
  for (auto _ : state) {
    const RunResult r = Run({OVIDEX_VIEWER_PROBE, "open-answers", formPdf}, environment);
    if (r.exitCode != 0) {
      state.SkipWithError("failed: the viewer probe");
      return;
    }
    state.SetIterationTime(r.seconds);
    answers.push_back(TurnFigure(r.out, "answer_ms_max"));
  }
  state.counters["open_answer_ms_max"] = *std::max_element(answers.begin(), answers.end());
  state.counters["open_answer_ms_median"] = MedianOf(answers);
  SpreadCounters(state, "open_answer", answers);
}
BENCHMARK(BM_LibreOfficeFormOpenAnswers)
    ->DenseRange(0, 2)
    ->ArgNames({"helpers"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 2,400 pages of 20,000 drawing operations each, every page a password
// field whose look shows its value in clear, beside the same pages whose
// looks show masks: the longest a click waits from start until the form is
// counted and listed, and a second more (open_answer_ms_max of the clear
// file, masked_open_answer_ms_max of the masked one, of all runs).
std::string ClearPasswordPagesFixture(bool clear) {
  const std::string path =
      kFixtures + (clear ? "/clear-password-pages.pdf" : "/masked-password-pages.pdf");
  if (Exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  const std::string bytes =
      testsupport::PasswordLookPagesDocument(2400, 20000, clear ? "Secret42pw" : "**********");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? path : std::string();
}

void BM_ClearPasswordPages(benchmark::State& state) {
  const std::string clearPdf = ClearPasswordPagesFixture(true);
  const std::string maskedPdf = ClearPasswordPagesFixture(false);
  if (clearPdf.empty() || maskedPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  std::vector<double> clear, masked;
  for (auto _ : state) {
    const RunResult c = Run({OVIDEX_VIEWER_PROBE, "open-answers", clearPdf}, ProbeEnvironment());
    const RunResult m = Run({OVIDEX_VIEWER_PROBE, "open-answers", maskedPdf}, ProbeEnvironment());
    if (c.exitCode != 0 || m.exitCode != 0) {
      state.SkipWithError("failed: the viewer probe");
      return;
    }
    state.SetIterationTime(c.seconds);
    clear.push_back(TurnFigure(c.out, "answer_ms_max"));
    masked.push_back(TurnFigure(m.out, "answer_ms_max"));
  }
  state.counters["open_answer_ms_max"] = *std::max_element(clear.begin(), clear.end());
  state.counters["open_answer_ms_median"] = MedianOf(clear);
  state.counters["masked_open_answer_ms_max"] = *std::max_element(masked.begin(), masked.end());
}
BENCHMARK(BM_ClearPasswordPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the probe with the first's arguments, then with the other's, each
// iteration (whose time is the other's), and hands each run's output to
// seen (0 first, 1 other). False when a run failed (the state says so).
bool ProbeEach(benchmark::State& state, const std::vector<std::string>& first,
               const std::vector<std::string>& other,
               const std::function<void(int, const std::string&)>& seen) {
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> command{OVIDEX_VIEWER_PROBE};
      for (const std::string& arg : i == 1 ? other : first) command.push_back(arg);
      const RunResult r = Run(command, ProbeEnvironment());
      if (r.exitCode != 0) {
        state.SkipWithError("failed: the viewer probe");
        return false;
      }
      if (i == 1) state.SetIterationTime(r.seconds);
      seen(i, r.out);
    }
  }
  return true;
}

// The 50,000 plain pages signed once beside unsigned: what finding the
// signature's widget (and verifying it) leaves in memory and costs in CPU.
// Counters: each one's median resident memory and CPU time at that moment.
void BM_MemoryAfterSignatureSearch(benchmark::State& state) {
  const std::string signedPdf = SignedPagesFixture();
  const std::string unsignedPdf = PagesFixture(50000, false);
  if (signedPdf.empty() || unsignedPdf.empty()) {
    state.SkipWithError("could not make the document (qpdf, pdfsig)");
    return;
  }
  std::vector<double> rss[2], anon[2], cpu[2];
  const bool ran =
      ProbeEach(state, {"after-search", unsignedPdf}, {"after-search", signedPdf},
                [&](int i, const std::string& out) {
                  rss[i].push_back(static_cast<double>(ProbeFigure(out, " rss_kb ")) / 1024.0);
                  anon[i].push_back(static_cast<double>(ProbeFigure(out, "rss_anon_kb ")) / 1024.0);
                  cpu[i].push_back(static_cast<double>(ProbeFigure(out, "cpu_ms ")));
                });
  if (!ran) return;
  state.counters["unsigned_rss_mb"] = MedianOf(rss[0]);
  state.counters["signed_rss_mb"] = MedianOf(rss[1]);
  state.counters["unsigned_anon_mb"] = MedianOf(anon[0]);
  state.counters["signed_anon_mb"] = MedianOf(anon[1]);
  state.counters["unsigned_cpu_ms"] = MedianOf(cpu[0]);
  state.counters["signed_cpu_ms"] = MedianOf(cpu[1]);
}
BENCHMARK(BM_MemoryAfterSignatureSearch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// What a document of 100,000 unsigned fields leaves once another one took
// its place, beside what the plain page leaves. Counters: each one's median
// resident memory then.
void BM_MemoryAfterReopen(benchmark::State& state) {
  const std::string formPdf = LargeFormFixture(100000, testsupport::FormShape::TopLevel);
  const std::string plainPdf = LargeFormFixture(0, testsupport::FormShape::None);
  if (formPdf.empty() || plainPdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  std::vector<double> rss[2];
  const bool ran =
      ProbeEach(state, {"after-reopen", plainPdf, plainPdf}, {"after-reopen", formPdf, plainPdf},
                [&](int i, const std::string& out) {
                  rss[i].push_back(static_cast<double>(ProbeFigure(out, " rss_kb ")) / 1024.0);
                });
  if (!ran) return;
  state.counters["plain_rss_mb"] = MedianOf(rss[0]);
  state.counters["form_rss_mb"] = MedianOf(rss[1]);
}
BENCHMARK(BM_MemoryAfterReopen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Document 0 of a benchmark, then the damaged shapes (DamagedFixture), three
// runs each.
void OverDamagedShapes(benchmark::internal::Benchmark* b) {
  b->Arg(0)
      ->Arg(kDamagedScan)
      ->Arg(kDamagedOneStream)
      ->ArgName("doc")
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

// How much memory the viewer and its form-field reader take at their peaks
// (together_per_file: both over the file's size): doc 0 the signed scan of
// about 400 MB, doc 1 and 2 the files qpdf cannot read (DamagedFixture).
void BM_MemorySignedScan(benchmark::State& state) {
  const std::string pdf = state.range(0) == 0
                              ? SignedScanFixture()
                              : DamagedFixture(static_cast<DamagedShape>(state.range(0)));
  if (pdf.empty()) {
    state.SkipWithError("could not make the document (pdfsig)");
    return;
  }
  const double fileMb = static_cast<double>(FileSize(pdf)) / 1e6;
  state.counters["file_mb"] = fileMb;
  TimeRuns(state, {OVIDEX_VIEWER_PROBE, "after-search", pdf});
  if (state.counters.count("peak_rss_mb") != 0 && state.counters.count("reader_peak_rss_mb") != 0)
    state.counters["together_per_file"] =
        (state.counters["peak_rss_mb"] + state.counters["reader_peak_rss_mb"]) * 1.048576 / fileMb;
  // Another build's probe, for the figures before a change.
  const char* before = std::getenv("OVIDEX_VIEWER_PROBE_BEFORE");
  if (before == nullptr || before[0] == '\0') return;
  long peak = 0, readerPeak = 0;
  for (int i = 0; i < 3; ++i) {
    const RunResult r = Run({before, "after-search", pdf}, ProbeEnvironment());
    peak = std::max(peak, ProbeFigure(r.out));
    readerPeak = std::max(readerPeak, ProbeFigure(r.out, "reader_peak_rss_kb "));
  }
  state.counters["before_peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
  state.counters["before_reader_peak_rss_mb"] = static_cast<double>(readerPeak) / 1024.0;
  state.counters["before_together_per_file"] =
      static_cast<double>(peak + readerPeak) / 1024.0 * 1.048576 / fileMb;
}
BENCHMARK(BM_MemorySignedScan)->Apply(OverDamagedShapes);

// count signatures; count 0 stands for one signature padded to the size of
// the 100-signature file.
void BM_AllSignatures(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string pdf;
  if (count == 0) {
    const std::string hundred = SignaturesFixture(100, 0, "signatures-100");
    const std::string one = SignaturesFixture(1, 0, "signatures-1");
    if (!hundred.empty() && !one.empty())
      pdf = SignaturesFixture(1, FileSize(hundred) - FileSize(one), "signatures-1-padded");
  } else {
    pdf = SignaturesFixture(count, 0, "signatures-" + std::to_string(count));
  }
  if (pdf.empty()) {
    state.SkipWithError("could not make the signed document");
    return;
  }
  state.counters["file_mb"] = static_cast<double>(FileSize(pdf)) / 1e6;
  TimeRuns(state, {OVIDEX_VIEWER_PROBE, "all-signatures", pdf});
}
BENCHMARK(BM_AllSignatures)
    ->ArgName("signatures")
    ->Arg(1)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The form-field reader on a long document whose every page holds an
// annotation, beside pdfsig verifying the same file.
void BM_ReaderOnAnnotatedPages(benchmark::State& state) {
  const std::string pdf = SignedPagesFixture(true);
  if (pdf.empty()) {
    state.SkipWithError("could not make the document (qpdf, pdfsig)");
    return;
  }
  const std::vector<std::string> pdfsig = {"pdfsig", "-nssdir",
                                           "sql:" OVIDEX_FIXTURE_DIR "/signed/nss", pdf};
  const std::vector<std::vector<std::string>> commands = {
      {OVIDEX_VIEWER_PROBE, "all-signatures", pdf}, {OVIDEX_FIELD_READER_PROBE, pdf}, pdfsig};
  std::vector<double> oursMs, readerMs, readerPeak, readerCpu, pdfsigMs, pdfsigPeak, pdfsigCpu,
      ratios;
  std::size_t round = 0;
  for (auto _ : state) {
    RunResult runs[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t i = (k + round) % 3;
      runs[i] = Run(commands[i], ProbeEnvironment());
      // pdfsig exits 0 for a file it verified, whatever the verdict.
      if (runs[i].exitCode != 0) {
        state.SkipWithError(("failed: " + commands[i][0]).c_str());
        return;
      }
    }
    ++round;
    const RunResult& ours = runs[0];
    const RunResult& peer = runs[2];
    state.SetIterationTime(ours.seconds);
    oursMs.push_back(ours.seconds * 1e3);
    readerMs.push_back(runs[1].seconds * 1e3);
    readerPeak.push_back(static_cast<double>(ProbeFigure(runs[1].out, "reader_peak_kb ")) / 1024.0);
    readerCpu.push_back(static_cast<double>(ProbeFigure(runs[1].out, "reader_cpu_ms ")));
    pdfsigMs.push_back(peer.seconds * 1e3);
    pdfsigPeak.push_back(static_cast<double>(peer.peakKb) / 1024.0);
    pdfsigCpu.push_back(peer.cpuMs);
    ratios.push_back(peer.seconds / ours.seconds);
  }
  state.counters["ours_ms"] = MedianOf(oursMs);
  state.counters["reader_ms"] = MedianOf(readerMs);
  state.counters["reader_peak_mb"] = MedianOf(readerPeak);
  state.counters["reader_cpu_ms"] = MedianOf(readerCpu);
  state.counters["pdfsig_ms"] = MedianOf(pdfsigMs);
  state.counters["pdfsig_peak_mb"] = MedianOf(pdfsigPeak);
  state.counters["pdfsig_cpu_ms"] = MedianOf(pdfsigCpu);
  state.counters["ratio"] = MedianOf(ratios);
}
BENCHMARK(BM_ReaderOnAnnotatedPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The form-field reader on its own (field_reader_probe) on a compact file
// of much work (doc 0: CompactSignedFormFixture) and on files qpdf cannot
// read (DamagedFixture: doc 1 the damaged scan, doc 2 the damaged
// one-stream file): its peak memory (reader_peak_mb, and of it
// anonymous memory, reader_anon_mb; per_file: the peak over the file's
// size), processor time and time; with OVIDEX_FIELD_READER_PROBE_BEFORE
// naming another build's probe, its figures too (before_...).
void BM_ReaderPeak(benchmark::State& state) {
  const std::string pdf = state.range(0) == 0
                              ? CompactSignedFormFixture()
                              : DamagedFixture(static_cast<DamagedShape>(state.range(0)));
  if (pdf.empty()) {
    state.SkipWithError("could not make the document (qpdf, pdfsig)");
    return;
  }
  const double fileMb = static_cast<double>(FileSize(pdf)) / 1e6;
  state.counters["file_mb"] = fileMb;
  const char* before = std::getenv("OVIDEX_FIELD_READER_PROBE_BEFORE");
  const std::vector<std::pair<std::string, std::string>> probes = {
      {"", OVIDEX_FIELD_READER_PROBE},
      {"before_", before != nullptr && before[0] != '\0' ? before : ""}};
  std::map<std::string, std::vector<double>> figures;
  for (auto _ : state) {
    for (const auto& [prefix, probe] : probes) {
      if (probe.empty()) continue;
      const RunResult r = Run({probe, pdf});
      if (r.exitCode != 0) {
        state.SkipWithError(("failed: " + probe).c_str());
        return;
      }
      if (prefix.empty()) state.SetIterationTime(r.seconds);
      const double peakMb = static_cast<double>(ProbeFigure(r.out, "reader_peak_kb ")) / 1024.0;
      figures[prefix + "reader_ms"].push_back(r.seconds * 1e3);
      figures[prefix + "reader_peak_mb"].push_back(peakMb);
      figures[prefix + "reader_anon_mb"].push_back(
          static_cast<double>(ProbeFigure(r.out, "reader_anon_kb ")) / 1024.0);
      figures[prefix + "per_file"].push_back(peakMb * 1.048576 / fileMb);
      figures[prefix + "reader_cpu_ms"].push_back(
          static_cast<double>(ProbeFigure(r.out, "reader_cpu_ms ")));
      figures[prefix + "fields"].push_back(static_cast<double>(ProbeFigure(r.out, "fields ")));
    }
  }
  for (const auto& [name, values] : figures) state.counters[name] = MedianOf(values);
}
BENCHMARK(BM_ReaderPeak)->Apply(OverDamagedShapes);

// ---------------------------------------------------------------------------
// Document time-stamp of a large file

// A one-page PDF of about megabytes MB: the page's content stream carries
// the bulk (drawing commands, all different), written piece by piece.
std::string LargePdfFixture(int megabytes) {
  const std::string path = kFixtures + "/large-" + std::to_string(megabytes) + ".pdf";
  if (Exists(path)) return path;
  StreamedPdf pdf(path);
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
  pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>\nendobj\n");
  const long long length = static_cast<long long>(megabytes) * 1000000;
  pdf.Object("<< /Length " + std::to_string(length) + " >>\nstream\n");
  std::string chunk;
  for (long long written = 0, line = 0; written < length;
       written += static_cast<long long>(chunk.size())) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      chunk += std::to_string(line % 595) + " " + std::to_string(line % 842) + " m 0 1 l S\n";
      ++line;
    }
    chunk.resize(static_cast<std::size_t>(
        std::min<long long>(length - written, static_cast<long long>(chunk.size()))));
    pdf.out().write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  pdf.out() << "\nendstream\nendobj\n";
  return pdf.Finish() ? path : std::string();
}

// The stamp of a large file beside the floor of any stamp, which reads and
// hashes the file once (`openssl dgst -sha256`) and writes a copy of it
// (`cp`); ours also asks the loopback authority and flushes the copy to
// disk. Each round runs ours, dgst and cp once, in turns of order, so that
// all three meet the same load; the rounds run
//   condition 0: on the machine as it is,
//   condition 1: with one busy-looping thread per processor, started here
//     for the whole round (every side competes with them alike),
//   condition 2: with the copy written to a tmpfs (/dev/shm), another file
//     system than the document's, where the kernel cannot copy file to file;
//   condition 3: with the document's pages dropped from the file cache
//     before ours and before dgst (cp then finds them cached, as ours
//     finds them for its copy once it has read them), as a document not
//     read since the machine started.
// Counters: ours_ms, floor_ms (dgst + cp of the same round) and their
// spreads, ratio (median over the rounds of floor over ours), peak_anon_mb
// (ours without the mapped file). Ours also flushes its copy to the disk,
// which cp does not: flushed_floor_ms and flushed_ratio take dgst + cp +
// `sync` of the copy as the floor that does the same work. With
// OVIDEX_DOC_TIMESTAMP_PROBE_BEFORE naming another build's probe, that probe
// runs in each round too: before_ms and before_ratio.
constexpr int kStampRounds = 5;

// Busy-looping threads while it lives: one per processor unless told how
// many.
class BusyCores {
 public:
  explicit BusyCores(unsigned count = std::max(1u, std::thread::hardware_concurrency())) {
    for (unsigned i = 0; i < count; ++i)
      m_threads.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!m_stop.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~BusyCores() {
    m_stop = true;
    for (std::thread& thread : m_threads) thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// A folder of ours on /dev/shm when that is a tmpfs; empty otherwise.
std::string TmpfsFolder() {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) return {};
  static const std::string folder =
      benchprocess::FolderRemovedAtExit("/dev/shm/ovidex-bench-XXXXXX");
  return folder;
}

// The file's pages leave the file cache (written to disk first, so that
// they can).
void DropFromFileCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The stamp rows' commands: ours (the probe stamping pdf into copy through
// the authority at url), `openssl dgst -sha256` and `cp` of the document,
// then extra, then another build's probe when OVIDEX_DOC_TIMESTAMP_PROBE_BEFORE
// names one.
std::vector<std::vector<std::string>> StampCommands(
    const std::string& pdf, const std::string& copy, const std::string& url,
    const std::vector<std::vector<std::string>>& extra = {}) {
  std::vector<std::vector<std::string>> commands = {{OVIDEX_DOC_TIMESTAMP_PROBE, pdf, copy, url},
                                                    {"openssl", "dgst", "-sha256", pdf},
                                                    {"cp", pdf, copy}};
  commands.insert(commands.end(), extra.begin(), extra.end());
  const char* before = std::getenv("OVIDEX_DOC_TIMESTAMP_PROBE_BEFORE");
  if (before != nullptr && before[0] != '\0') commands.push_back({before, pdf, copy, url});
  return commands;
}

void BM_DocTimestampLargeFile(benchmark::State& state) {
  const int condition = static_cast<int>(state.range(0));
  const std::string pdf = LargePdfFixture(400);
  if (pdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  const std::string folder = condition == 2 ? TmpfsFolder() : kFixtures;
  if (folder.empty()) {
    state.SkipWithError("/dev/shm is not a tmpfs");
    return;
  }
  testsupport::LoopbackHttpServer authority;
  authority.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  state.counters["file_mb"] = static_cast<double>(FileSize(pdf)) / 1e6;
  const std::string copy = folder + "/copy.pdf";
  const std::vector<std::vector<std::string>> commands =
      StampCommands(pdf, copy, authority.url("/tsa"),
                    {{"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", pdf, copy}});
  constexpr std::size_t kFlushedCopy = 3, kBefore = 4;
  std::vector<std::vector<double>> ms(commands.size());
  std::vector<double> ratios, flushedRatios, beforeRatios;
  long peakAnon = 0;
  for (auto _ : state) {
    std::optional<BusyCores> busy;
    if (condition == 1) busy.emplace();
    for (int round = 0; round < kStampRounds; ++round) {
      std::vector<double> times(commands.size());
      for (std::size_t k = 0; k < commands.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(round)) % commands.size();
        std::remove(copy.c_str());
        if (condition == 3 && i != 2 && i != kFlushedCopy) DropFromFileCache(pdf);
        const RunResult r = Run(commands[i], ProbeEnvironment());
        if (r.exitCode != 0) {
          state.SkipWithError(("failed: " + commands[i][0]).c_str());
          return;
        }
        times[i] = r.seconds * 1e3;
        if (i == 0) peakAnon = std::max(peakAnon, ProbeFigure(r.out, "peak_anon_kb "));
      }
      for (std::size_t i = 0; i < times.size(); ++i) ms[i].push_back(times[i]);
      ratios.push_back((times[1] + times[2]) / times[0]);
      flushedRatios.push_back((times[1] + times[kFlushedCopy]) / times[0]);
      if (times.size() > kBefore) beforeRatios.push_back((times[1] + times[2]) / times[kBefore]);
    }
    std::remove(copy.c_str());
    state.SetIterationTime(benchprocess::Median(ms[0]) / 1e3);
  }
  std::vector<double> floor, flushedFloor;
  for (std::size_t i = 0; i < ms[0].size(); ++i) {
    floor.push_back(ms[1][i] + ms[2][i]);
    flushedFloor.push_back(ms[1][i] + ms[kFlushedCopy][i]);
  }
  state.counters["ours_ms"] = benchprocess::Median(ms[0]);
  state.counters["ours_spread_ms"] = benchprocess::MedianDeviation(ms[0]);
  state.counters["floor_ms"] = benchprocess::Median(floor);
  state.counters["floor_spread_ms"] = benchprocess::MedianDeviation(floor);
  state.counters["ratio"] = benchprocess::Median(ratios);
  state.counters["ratio_spread"] = benchprocess::MedianDeviation(ratios);
  state.counters["flushed_floor_ms"] = benchprocess::Median(flushedFloor);
  state.counters["flushed_ratio"] = benchprocess::Median(flushedRatios);
  state.counters["flushed_ratio_spread"] = benchprocess::MedianDeviation(flushedRatios);
  if (!beforeRatios.empty()) {
    state.counters["before_ms"] = benchprocess::Median(ms[kBefore]);
    state.counters["before_spread_ms"] = benchprocess::MedianDeviation(ms[kBefore]);
    state.counters["before_ratio"] = benchprocess::Median(beforeRatios);
  }
  if (peakAnon > 0) state.counters["peak_anon_mb"] = static_cast<double>(peakAnon) / 1024.0;
}
BENCHMARK(BM_DocTimestampLargeFile)
    ->ArgName("condition")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The stamp of the large file beside its floor (`openssl dgst -sha256` +
// `cp`, as above), calm and beside four busy-looping threads, paired: every
// round runs the three calm and the three beside the threads, in turns of
// order, so that both loads meet the machine as it is in that round.
// Counters, per load (calm_, busy_): ours_ms, floor_ms, ratio (floor over
// ours, median of the rounds) with their spreads; ours_user_ms and
// floor_user_ms, the user CPU time of each side (dgst's and cp's added), and
// ours_switches, the stamp's voluntary context switches, which count its
// waits: a stamp that polled or handed its work back and forth would show
// them growing with the load, and its user time with them. With
// OVIDEX_DOC_TIMESTAMP_PROBE_BEFORE naming another build's probe, that probe
// runs in each round and load too: before_ms, before_user_ms, before_ratio.
constexpr int kLoadRounds = 7;
constexpr unsigned kBusyThreads = 4;

struct LoadSide {
  std::vector<double> ms, userMs, switches;
  void Add(const RunResult& r) {
    ms.push_back(r.seconds * 1e3);
    userMs.push_back(r.userMs);
    switches.push_back(static_cast<double>(r.voluntarySwitches));
  }
};

struct LoadFigures {
  LoadSide ours, floor, before;
  std::vector<double> ratios, beforeRatios;
};

void ReportLoad(benchmark::State& state, const std::string& load, const LoadFigures& f) {
  const auto put = [&](const std::string& name, const std::vector<double>& values) {
    state.counters[load + name] = benchprocess::Median(values);
    state.counters[load + name + "_spread"] = benchprocess::MedianDeviation(values);
  };
  put("ours_ms", f.ours.ms);
  put("floor_ms", f.floor.ms);
  put("ratio", f.ratios);
  put("ours_user_ms", f.ours.userMs);
  put("floor_user_ms", f.floor.userMs);
  state.counters[load + "ours_switches"] = benchprocess::Median(f.ours.switches);
  if (!f.beforeRatios.empty()) {
    put("before_ms", f.before.ms);
    put("before_user_ms", f.before.userMs);
    put("before_ratio", f.beforeRatios);
  }
}

void BM_DocTimestampUnderLoad(benchmark::State& state) {
  const std::string pdf = LargePdfFixture(400);
  if (pdf.empty()) {
    state.SkipWithError("could not write the document");
    return;
  }
  testsupport::LoopbackHttpServer authority;
  authority.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  state.counters["file_mb"] = static_cast<double>(FileSize(pdf)) / 1e6;
  const std::string copy = kFixtures + "/copy.pdf";
  const std::vector<std::vector<std::string>> commands =
      StampCommands(pdf, copy, authority.url("/tsa"));
  constexpr std::size_t kOurs = 0, kDgst = 1, kCp = 2, kBefore = 3;
  LoadFigures calm, busy;
  for (auto _ : state) {
    for (int round = 0; round < kLoadRounds; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool busyTurn = (turn + round) % 2 == 1;
        LoadFigures& figures = busyTurn ? busy : calm;
        std::optional<BusyCores> threads;
        if (busyTurn) threads.emplace(kBusyThreads);
        std::vector<RunResult> runs(commands.size());
        for (std::size_t k = 0; k < commands.size(); ++k) {
          const std::size_t i = (k + static_cast<std::size_t>(round)) % commands.size();
          std::remove(copy.c_str());
          runs[i] = Run(commands[i], ProbeEnvironment());
          if (runs[i].exitCode != 0) {
            state.SkipWithError(("failed: " + commands[i][0]).c_str());
            return;
          }
        }
        threads.reset();
        RunResult floor = runs[kDgst];
        floor.seconds += runs[kCp].seconds;
        floor.userMs += runs[kCp].userMs;
        figures.ours.Add(runs[kOurs]);
        figures.floor.Add(floor);
        figures.ratios.push_back(floor.seconds / runs[kOurs].seconds);
        if (runs.size() > kBefore) {
          figures.before.Add(runs[kBefore]);
          figures.beforeRatios.push_back(floor.seconds / runs[kBefore].seconds);
        }
      }
    }
    std::remove(copy.c_str());
    state.SetIterationTime(benchprocess::Median(busy.ours.ms) / 1e3);
  }
  ReportLoad(state, "calm_", calm);
  ReportLoad(state, "busy_", busy);
}
BENCHMARK(BM_DocTimestampUnderLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
