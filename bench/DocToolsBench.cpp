// The document tools on the shared 500-page document beside the programs a
// user would pick instead, in the same run: merging two copies beside
// `qpdf --empty --pages`, extracting all text beside `pdftotext`, and PNG at
// 150 dpi beside `pdftoppm -png -r 150`. Both sides start from the file: ours
// reads it into memory and opens it as the viewer does, then runs the tool;
// the peer's time includes starting its process.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "LargeDocument.h"
#include "pdfium_api.h"
#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/PageImageTool.h"
#include "viewer/doctools/PageRanges.h"
#include "viewer/doctools/TextTool.h"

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

// Times fn per iteration by the wall clock; a false result ends the run.
template <typename Fn>
void Timed(benchmark::State& state, Fn fn) {
  if (Document().path().isEmpty()) {
    state.SkipWithError("could not make the document (qpdf)");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const bool ok = fn();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    if (!ok) {
      state.SkipWithError("the run failed");
      return;
    }
  }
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

void BM_MergeOurs(benchmark::State& state) {
  Timed(state, [] {
    const QString a = Document().path();
    OpenedFile open(a);
    QString error;
    return MergeDocuments({open.doc(),
                           open.pageCount(),
                           a,
                           {a},
                           MergePosition::After,
                           0,
                           Document().filePath("merged-ours.pdf")},
                          error);
  });
}

void BM_MergeQpdf(benchmark::State& state) {
  Timed(state, [] {
    const QString a = Document().path();
    return Execute("qpdf", {"--empty", "--pages", a, a, "--", Document().filePath("merged.pdf")});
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
    return SavePageImages(open.doc(), AllPageIndices(open.pageCount()), folder, "PNG", 150, false)
        .failures.isEmpty();
  });
}

void BM_PngPdftoppm(benchmark::State& state) {
  Timed(state, [] {
    const QString folder = FreshFolder("png-pdftoppm");
    return Execute("pdftoppm", {"-png", "-r", "150", Document().path(), folder + "/page"});
  });
}

}  // namespace

BENCHMARK(BM_MergeOurs)->Name("DocTool/Merge/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeQpdf)->Name("DocTool/Merge/qpdf")->UseManualTime()->Unit(benchmark::kMillisecond);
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
