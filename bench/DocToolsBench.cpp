// The document tools on the shared 500-page document beside the programs a
// user would pick instead, in the same run. Both sides start from the file:
// ours reads it into memory and opens it as the viewer does, then runs the
// tool; the peer's time includes starting its process.
//
//   Merge: two different 500-page files into one (the second after the
//     first), ours in this process beside `qpdf --empty --pages` (a whole
//     process), and ours as a whole process too (doctool_probe). Ours takes
//     the program's path: the open file mapped and opened by the engine as
//     the view opens it, its mapped bytes handed to the merge. The files are
//     made here, or OVIDEX_BENCH_MERGE_FILES names two ("a.pdf:b.pdf", e.g.
//     real manuals); counter output_mb is the merged file's size.
//   Merge of a form whose looks share one ToUnicode CMap under many font
//     names (after the one-page form.pdf fixture, which has no
//     NeedAppearances, so every look is read back): /0 500 widgets of 20
//     names each, /1 one widget of 300 names; the CMap maps every 2-byte
//     code. Beside `qpdf --empty --pages` on the same files.
//   Split into single pages: source:0 a 100-page form of 5,000 text fields
//     (50 a page, all kids of one field, which every part carries, as
//     qpdf's split does), source:1 a 2,000-page text file (qpdf's object
//     streams), beside `qpdf --split-pages` on the same file; ours as the
//     program runs it: the open document mapped, every part written from one
//     read of it. The parts go to folder:0 the disk ($TMPDIR), folder:1 a
//     tmpfs (/dev/shm), where a flush costs nothing.
//   Stop: how long a merge of a 2,000-page form of 100,000 fields after
//     form.pdf (Merge) or its split into single pages (Split) takes to end
//     once stopped the argument's ms after it started, the run on a working
//     thread as the program runs it; counter stopped_at is how far (percent)
//     it had reported.
//   Text: all text beside `pdftotext`.
//   PNG at 150 dpi: ours as the program runs it (zlib level 6, pages encoded
//     on all cores) beside `pdftoppm -png` (level 9, one thread) and
//     `mutool draw` (level 6, one thread); and ours on one thread, rendering
//     and encoding in turn, at level 9 (beside pdftoppm) and level 6 (beside
//     mutool).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "LargeDocument.h"
#include "pdfium_api.h"
#include "platform/MappedFile.h"
#include "support/LargeForm.h"
#include "support/MiniPdf.h"
#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/PageImageTool.h"
#include "viewer/doctools/PageRanges.h"
#include "viewer/doctools/SplitTool.h"
#include "viewer/doctools/TextTool.h"
#include "viewer/doctools/ToolProgress.h"

namespace {

const benchdoc::LargePdf& Document() {
  static const benchdoc::LargePdf pdf;
  static const bool initialised = [] {
    FPDF_InitLibrary();
    return true;
  }();
  (void)initialised;
  return pdf;
}

// The two files a merge joins.
struct MergePair {
  QString open;
  QString input;
};

const MergePair& MergeFiles() {
  static const benchdoc::LargePdf second(1);
  static const MergePair pair = [] {
    const QStringList named = qEnvironmentVariable("OVIDEX_BENCH_MERGE_FILES").split(u':');
    if (named.size() == 2) return MergePair{named[0], named[1]};
    return MergePair{Document().path(), second.path()};
  }();
  return pair;
}

// The open document as the page view holds it: the file mapped, opened by
// the engine from the mapping.
class MappedDocument {
 public:
  explicit MappedDocument(const QString& path) {
    QString error;
    if (m_file.Open(path, std::uint64_t{1} << 31, error))
      m_doc = FPDF_LoadMemDocument(m_file.data(), static_cast<int>(m_file.size()), nullptr);
  }
  ~MappedDocument() {
    if (m_doc != nullptr) FPDF_CloseDocument(m_doc);
  }
  MappedDocument(const MappedDocument&) = delete;
  MappedDocument& operator=(const MappedDocument&) = delete;
  FPDF_DOCUMENT doc() const { return m_doc; }
  const platform::MappedFile& file() const { return m_file; }

 private:
  platform::MappedFile m_file;
  FPDF_DOCUMENT m_doc = nullptr;
};

// The open document as the page view holds it: the file's bytes in memory.
class OpenedFile {
 public:
  explicit OpenedFile(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) m_bytes = file.readAll();
    m_doc =
        FPDF_LoadMemDocument64(m_bytes.constData(), static_cast<size_t>(m_bytes.size()), nullptr);
  }
  ~OpenedFile() {
    if (m_doc != nullptr) FPDF_CloseDocument(m_doc);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  FPDF_DOCUMENT doc() const { return m_doc; }
  int pageCount() const { return FPDF_GetPageCount(m_doc); }

 private:
  QByteArray m_bytes;
  FPDF_DOCUMENT m_doc = nullptr;
};

// Times fn(prepare()) per iteration by the wall clock, prepare before the
// clock starts; a false result ends the run.
template <typename Prepare, typename Fn>
void TimedAfter(benchmark::State& state, Prepare prepare, Fn fn) {
  if (Document().path().isEmpty()) {
    state.SkipWithError("could not make the document (qpdf)");
    return;
  }
  for (auto _ : state) {
    const auto prepared = prepare();
    QElapsedTimer timer;
    timer.start();
    const bool ok = fn(prepared);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    if (!ok) {
      state.SkipWithError("the run failed");
      return;
    }
  }
}

// Times fn per iteration by the wall clock; a false result ends the run.
template <typename Fn>
void Timed(benchmark::State& state, Fn fn) {
  TimedAfter(
      state, [] { return 0; }, [&fn](int) { return fn(); });
}

bool Execute(const QString& program, const QStringList& args) {
  return QProcess::execute(program, args) == 0;
}

QString FreshFolder(const QString& name) {
  QDir folder(Document().filePath(name));
  folder.removeRecursively();
  QDir().mkpath(folder.path());
  return folder.path();
}

void ReportOutputSize(benchmark::State& state, const QString& path) {
  state.counters["output_mb"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

void BM_MergeOurs(benchmark::State& state) {
  Timed(state, [] {
    const MergePair& files = MergeFiles();
    const MappedDocument open(files.open);
    MergeRequest request{open.doc(),
                         FPDF_GetPageCount(open.doc()),
                         files.open,
                         {files.input},
                         MergePosition::After,
                         0,
                         Document().filePath("merged-ours.pdf")};
    request.docData = open.file().data();
    request.docSize = open.file().fileSize();
    QString error;
    return MergeDocuments(request, error);
  });
  ReportOutputSize(state, Document().filePath("merged-ours.pdf"));
}

void BM_MergeOursProcess(benchmark::State& state) {
  Timed(state, [] {
    return Execute(OVIDEX_DOCTOOL_PROBE, {"merge", MergeFiles().open, MergeFiles().input,
                                          Document().filePath("merged-ours-process.pdf")});
  });
  ReportOutputSize(state, Document().filePath("merged-ours-process.pdf"));
}

void BM_MergeQpdf(benchmark::State& state) {
  Timed(state, [] {
    return Execute("qpdf", {"--empty", "--pages", MergeFiles().open, MergeFiles().input, "--",
                            Document().filePath("merged.pdf")});
  });
  ReportOutputSize(state, Document().filePath("merged.pdf"));
}

// A page of widgets text fields under NeedAppearances, each look showing
// its value one character a font, the fonts (names per widget) all over one
// ToUnicode CMap that maps every 2-byte code: the read-back's worst case.
std::string SharedCMapForm(int widgets, int names) {
  testsupport::MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pages = pdf.add("");
  const int page = pdf.add("");
  const int cmap = pdf.addStream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 beginbfrange <0000> <FFFF> <0000> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end");
  std::string fonts;
  std::string content = "/Tx BMC BT 2 6 Td";
  std::string value;
  for (int n = 0; n < names; ++n) {
    const int font = pdf.add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica"
        " /Encoding /Identity-H /ToUnicode " +
        std::to_string(cmap) + " 0 R >>");
    fonts += " /F" + std::to_string(n) + " " + std::to_string(font) + " 0 R";
    const char letter = static_cast<char>('A' + n % 26);
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(letter));
    content += " /F" + std::to_string(n) + " 1 Tf <" + code + "> Tj";
    value += letter;
  }
  content += " ET EMC";
  const int look = pdf.addStream(content,
                                 " /Type /XObject /Subtype /Form /BBox [0 0 200 10]"
                                 " /Resources << /Font <<" +
                                     fonts + " >> >>");
  std::string annots;
  for (int w = 0; w < widgets; ++w) {
    const int y = 10 + (w % 70) * 11;
    const int widget =
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(w) + ") /V (" +
                value + ") /Rect [20 " + std::to_string(y) + " 220 " + std::to_string(y + 10) +
                "] /P " + std::to_string(page) + " 0 R /DA (/Helv 0 Tf 0 g) /AP << /N " +
                std::to_string(look) + " 0 R >> >>");
    annots += " " + std::to_string(widget) + " 0 R";
  }
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) +
                       " 0 R /AcroForm << /Fields [" + annots + " ] /NeedAppearances true >> >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                    " 0 R /MediaBox [0 0 595 842] /Annots [" + annots + " ] >>");
  return pdf.build(catalog);
}

// The shared-CMap form of the run's shape, written once.
QString SharedCMapFormFile(const benchmark::State& state) {
  const bool many = state.range(0) == 0;
  const QString path =
      Document().filePath(many ? "shared-cmap-500x20.pdf" : "shared-cmap-1x300.pdf");
  if (!QFileInfo::exists(path)) {
    QFile file(path);
    const std::string bytes = many ? SharedCMapForm(500, 20) : SharedCMapForm(1, 300);
    if (file.open(QIODevice::WriteOnly))
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  return path;
}

const QString kOwnLookForm = QStringLiteral(OVIDEX_FIXTURE_DIR "/doctools/form.pdf");

void BM_MergeSharedCMapOurs(benchmark::State& state) {
  const QString form = SharedCMapFormFile(state);
  Timed(state, [&form] {
    const MappedDocument open(kOwnLookForm);
    MergeRequest request{open.doc(),
                         FPDF_GetPageCount(open.doc()),
                         kOwnLookForm,
                         {form},
                         MergePosition::After,
                         0,
                         Document().filePath("shared-cmap-ours.pdf")};
    request.docData = open.file().data();
    request.docSize = open.file().fileSize();
    QString error;
    return MergeDocuments(request, error);
  });
}

void BM_MergeSharedCMapQpdf(benchmark::State& state) {
  const QString form = SharedCMapFormFile(state);
  Timed(state, [&form] {
    return Execute("qpdf", {"--empty", "--pages", kOwnLookForm, form, "--",
                            Document().filePath("shared-cmap-qpdf.pdf")});
  });
}

void BM_TextOurs(benchmark::State& state) {
  Timed(state, [] {
    OpenedFile open(Document().path());
    const QString text = ExtractText(open.doc(), AllPageIndices(open.pageCount()));
    QString error;
    return WriteUtf16TextFile(Document().filePath("ours.txt"), text, error);
  });
}

void BM_TextPdftotext(benchmark::State& state) {
  Timed(state, [] {
    return Execute("pdftotext", {Document().path(), Document().filePath("pdftotext.txt")});
  });
}

void BM_PngOurs(benchmark::State& state) {
  Timed(state, [] {
    const QString folder = FreshFolder("png-ours");
    OpenedFile open(Document().path());
    return SavePageImages({open.doc()}, AllPageIndices(open.pageCount()), folder, "PNG", 150, false)
        .failures.isEmpty();
  });
}

// Every page rendered and encoded in turn on this thread, at zlib level.
void PngOursOneThread(benchmark::State& state, int level) {
  Timed(state, [level] {
    const QString folder = FreshFolder("png-ours-one-thread");
    OpenedFile open(Document().path());
    return SavePageImages({open.doc()}, AllPageIndices(open.pageCount()), folder, "PNG", 150, false,
                          ImageEncoding{level, 0})
        .failures.isEmpty();
  });
}

void BM_PngOursOneThreadLevel9(benchmark::State& state) { PngOursOneThread(state, 9); }
void BM_PngOursOneThreadLevel6(benchmark::State& state) { PngOursOneThread(state, 6); }

void BM_PngMutool(benchmark::State& state) {
  Timed(state, [] {
    const QString folder = FreshFolder("png-mutool");
    return Execute("mutool",
                   {"draw", "-q", "-r", "150", "-o", folder + "/page-%d.png", Document().path()});
  });
}

void BM_PngPdftoppm(benchmark::State& state) {
  Timed(state, [] {
    const QString folder = FreshFolder("png-pdftoppm");
    return Execute("pdftoppm", {"-png", "-r", "150", Document().path(), folder + "/page"});
  });
}

// Every part of a split carries its pages' fields with the whole field
// tree above them (as qpdf's own split does), here all 100,000 fields of
// one parent: the form split into pages is one of 100 pages.
constexpr int kSplitFormFields = 5000;

// A paged form of fields text fields, 50 a page, written once.
QString PagedForm(int fields) {
  const QString path = Document().filePath(QStringLiteral("form-%1.pdf").arg(fields));
  if (QFileInfo::exists(path)) return path;
  QFile file(path);
  const std::string bytes = testsupport::PagedFormDocument(fields, 50, true, "/Tx");
  if (file.open(QIODevice::WriteOnly)) file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}

// The files a split into pages reads: a form (see PagedForm) and the
// 2,000-page text file.
const QString& SplitSource(int which) {
  static const QString form = PagedForm(kSplitFormFields);
  static const QString text = [] {
    const QString plain = Document().filePath("split-text-plain.pdf");
    QFile file(plain);
    const std::string bytes = benchdoc::Document(2000, true);
    if (file.open(QIODevice::WriteOnly))
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    const QString path = Document().filePath("split-text.pdf");
    QProcess::execute("qpdf", {"--object-streams=generate", "--compress-streams=y", plain, path});
    return path;
  }();
  return which == 0 ? form : text;
}

// A split of path into single pages in folder, as the program runs it.
SplitOutcome SplitIntoPages(const QString& path, const QString& folder,
                            ToolProgress* progress = nullptr) {
  const MappedDocument open(path);
  SplitJob job;
  PrepareSplit(open.doc(), {open.file().data(), open.file().fileSize(), path},
               FPDF_GetPageCount(open.doc()), true, {}, folder, QStringLiteral("part"), job);
  return RunSplit(job, progress);
}

// A fresh folder for a split's parts: on the disk (folder 0) or on a tmpfs
// (folder 1). The removal of the last run's parts reaches the disk here,
// before the clock starts, not in the flushes of the next run.
QString SplitFolder(const benchmark::State& state, const QString& name) {
  static const QTemporaryDir tmpfs(QStringLiteral("/dev/shm/ovidex-bench-XXXXXX"));
  const QString path = state.range(1) == 0 ? Document().filePath(name) : tmpfs.filePath(name);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
  return path;
}

void BM_SplitPagesOurs(benchmark::State& state) {
  const QString& source = SplitSource(static_cast<int>(state.range(0)));
  TimedAfter(
      state, [&] { return SplitFolder(state, "split-ours"); },
      [&](const QString& folder) {
        const SplitOutcome outcome = SplitIntoPages(source, folder);
        return outcome.failures.isEmpty() && outcome.refusal.isEmpty() && outcome.parts > 0;
      });
}

void BM_SplitPagesQpdf(benchmark::State& state) {
  const QString& source = SplitSource(static_cast<int>(state.range(0)));
  TimedAfter(
      state, [&] { return SplitFolder(state, "split-qpdf"); },
      [&](const QString& folder) {
        return Execute("qpdf", {"--split-pages", source, folder + "/part-%d.pdf"});
      });
}

// Both sources, each into a folder on the disk and on a tmpfs.
void SplitCases(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"source", "folder"});
  for (const int source : {0, 1})
    for (const int folder : {0, 1}) bench->Args({source, folder});
  bench->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The merge of the 100,000-field form after form.pdf as the program
// prepares it on the interface thread (the engine counts the pages), made
// once; the run is what its working thread does.
const MergeJob& LargeFormMerge() {
  static const MappedDocument open(kOwnLookForm);
  static const MergeJob job = [] {
    MergeRequest request{open.doc(),
                         FPDF_GetPageCount(open.doc()),
                         kOwnLookForm,
                         {PagedForm(100000)},
                         MergePosition::After,
                         0,
                         Document().filePath("stopped-merge.pdf")};
    request.docData = open.file().data();
    request.docSize = open.file().fileSize();
    MergeJob prepared;
    QString error;
    PrepareMerge(request, prepared, error);
    return prepared;
  }();
  return job;
}

// The split of that form into single pages, prepared likewise.
const SplitJob& LargeFormSplit() {
  static const MappedDocument open(PagedForm(100000));
  static const SplitJob job = [] {
    SplitJob prepared;
    PrepareSplit(open.doc(), {open.file().data(), open.file().fileSize(), PagedForm(100000)},
                 FPDF_GetPageCount(open.doc()), true, {}, FreshFolder("split-stopped"),
                 QStringLiteral("part"), prepared);
    return prepared;
  }();
  return job;
}

// Times from a stop state.range(0) ms after run started to the end of run,
// which runs on a working thread.
void TimeStop(benchmark::State& state, const std::function<void(ToolProgress*)>& run) {
  for (auto _ : state) {
    ToolProgress progress;
    std::thread worker([&] { run(&progress); });
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    QElapsedTimer timer;
    timer.start();
    progress.Stop();
    worker.join();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    state.counters["stopped_at"] = progress.Percent();
  }
}

void BM_StopMerge(benchmark::State& state) {
  const MergeJob& job = LargeFormMerge();
  TimeStop(state, [&job](ToolProgress* progress) {
    QString error;
    RunMerge(job, error, nullptr, progress);
  });
}

void BM_StopSplit(benchmark::State& state) {
  const SplitJob& job = LargeFormSplit();
  TimeStop(state, [&job](ToolProgress* progress) { RunSplit(job, progress); });
}

// The moments (ms into the run) a stop comes at, from qpdf's open of the
// file through its form to the copy and the write.
void StopMoments(benchmark::internal::Benchmark* bench) {
  for (const int ms : {250, 1000, 3000, 8000, 15000}) bench->Arg(ms);
  bench->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SplitPagesOurs)->Name("DocTool/SplitPages/ours")->Apply(SplitCases);
BENCHMARK(BM_SplitPagesQpdf)->Name("DocTool/SplitPages/qpdf")->Apply(SplitCases);
BENCHMARK(BM_StopMerge)->Name("DocTool/Stop/Merge")->Apply(StopMoments);
BENCHMARK(BM_StopSplit)->Name("DocTool/Stop/Split")->Apply(StopMoments);
BENCHMARK(BM_MergeOurs)->Name("DocTool/Merge/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeQpdf)->Name("DocTool/Merge/qpdf")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSharedCMapOurs)
    ->Name("DocTool/MergeSharedCMap/ours")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSharedCMapQpdf)
    ->Name("DocTool/MergeSharedCMap/qpdf")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOursProcess)
    ->Name("DocTool/Merge/ours-process")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOurs)->Name("DocTool/Text/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPdftotext)
    ->Name("DocTool/Text/pdftotext")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngOurs)
    ->Name("DocTool/PNG/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PngPdftoppm)
    ->Name("DocTool/PNG/pdftoppm")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PngOursOneThreadLevel9)
    ->Name("DocTool/PNG/ours-one-thread-level9")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PngOursOneThreadLevel6)
    ->Name("DocTool/PNG/ours-one-thread-level6")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PngMutool)
    ->Name("DocTool/PNG/mutool")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
