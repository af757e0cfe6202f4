// Time from "open this file" to the first page on screen, for a 500-page
// document of text and vector graphics (compressed streams and object
// streams, written by qpdf), beside `pdftoppm -f 1 -l 1 -r 96` on the same
// file. The view is sized so its fitted page is rendered at 96 dpi as well.
// pdftoppm's figure includes starting its process; ours opens the file in an
// existing window, as the program does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "LargeDocument.h"
#include "viewer/PDFViewWnd.h"

namespace {

using benchdoc::LargePdf;

void BM_FirstPage(benchmark::State& state) {
  static LargePdf pdf;
  if (pdf.path().isEmpty()) {
    state.SkipWithError("could not make the document (qpdf)");
    return;
  }
  CPDFViewWnd view;
  view.resize(794, 1123);  // A4 fitted at 96 dpi
  view.show();
  double oursTotal = 0;
  double theirsTotal = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (!view.OpenFile(pdf.path())) {
      state.SkipWithError("the view did not open the document");
      return;
    }
    const QImage shot = view.viewport()->grab().toImage();
    const double ours = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    benchmark::DoNotOptimize(shot.constBits());

    timer.restart();
    const int rc = QProcess::execute(
        "pdftoppm", {"-f", "1", "-l", "1", "-r", "96", pdf.path(), pdf.outPrefix()});
    const double theirs = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (rc != 0) {
      state.SkipWithError("pdftoppm failed");
      return;
    }
    state.SetIterationTime(ours);
    oursTotal += ours;
    theirsTotal += theirs;
  }
  state.counters["ovidex_ms"] =
      benchmark::Counter(oursTotal * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["pdftoppm_ms"] =
      benchmark::Counter(theirsTotal * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = oursTotal / theirsTotal;  // below 1: faster than pdftoppm
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
