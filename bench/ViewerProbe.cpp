// The viewer program as it starts (application object, settings, language,
// frame, the file from the command line), stopped at the moment a benchmark
// measures:
//
//   viewer_probe first-page FILE      after the first page of FILE is painted
//   viewer_probe all-signatures FILE  once the side panel shows every
//                                     signature's result
//   viewer_probe form-drawn FILE      once the first page is painted with
//                                     its form's widgets (the form counted
//                                     or given up, the page drawn again)
//   viewer_probe after-search FILE    once the first page is painted, the
//                                     search for the signatures' widgets
//                                     is done and the signatures verified
//                                     (at once without signatures)
//   viewer_probe after-reopen FILE NEXT  once every signature of FILE is
//                                     shown verified (at once without any),
//                                     NEXT was opened in its place and its
//                                     first page painted: what FILE left
//
// It then prints "elapsed_ms N peak_rss_kb N signatures N rss_kb N
// rss_anon_kb N cpu_ms N reader_peak_rss_kb N" (rss_kb: resident memory at
// that moment, of which rss_anon_kb is not pages of files; cpu_ms: the CPU
// time so far of the process and the helpers it ran; reader_peak_rss_kb:
// the peak resident memory of the largest helper it ran, the form-field
// reader, sampled in its own address space (benchprobe::ChildrenPeaks);
// reader_anon_kb: its anonymous memory at its peak) and exits 0 (1 when the file did not open). The benchmark times
// the whole process.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PeakResident.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/OvidexApp.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/SidePanel.h"

namespace {

bool AllResultsShown(const CMainFrame* frame) {
  const auto& states = frame->m_pSidePanel->m_sigStates;
  return !states.empty() && states.size() == frame->m_pView->m_sigList.size() &&
         std::none_of(states.begin(), states.end(),
                      [](const SigStateCopy& s) { return s.pending; });
}

bool SearchDone(const CMainFrame* frame) {
  const CPDFViewWnd* view = frame->m_pView;
  return view->m_document.SignatureWidgetsFound() && !view->m_sigList.IsWorkerRunning();
}

// The process's CPU time with that of the helpers it has run to their end
// (the form-field reader).
long CpuMs() {
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000; };
  long total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += ms(usage.ru_utime) + ms(usage.ru_stime);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer timer;
  timer.start();
  benchprobe::ChildrenPeaks helpers;
  const std::string mode = argc >= 3 ? argv[1] : "";
  const bool reopen = mode == "after-reopen" && argc == 4;
  if (!reopen && (argc != 3 || (mode != "first-page" && mode != "all-signatures" &&
                                mode != "after-search" && mode != "form-drawn"))) {
    std::fprintf(stderr,
                 "usage: %s first-page|form-drawn|all-signatures|after-search FILE\n"
                 "       %s after-reopen FILE NEXT\n",
                 argv[0], argv[0]);
    return 2;
  }
  int appArgc = 2;
  char* appArgv[] = {argv[0], argv[2], nullptr};
  COvidexApp app(appArgc, appArgv);
  if (!app.InitInstance()) return app.ExitInstance(1);
  CMainFrame* frame = app.m_pMainWnd;
  if (frame == nullptr || frame->m_pView->m_doc == nullptr) return app.ExitInstance(1);

  QTimer poll;
  std::size_t signatures = 0;
  if (mode == "first-page") {
    // The view tells when its first paint of the document is done; work it
    // lets begin then (thumbnails, say) is not part of the wait.
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, qApp, &QCoreApplication::quit);
  } else if (mode == "form-drawn") {
    bool shown = false;
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, [&] { shown = true; });
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!shown || frame->m_pView->ReadingSignatures()) return;
      // The page as it is drawn from now on, widgets and all.
      frame->m_pView->viewport()->repaint();
      QCoreApplication::quit();
    });
    poll.start(2);
  } else if (mode == "after-search") {
    bool shown = false;
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, [&] { shown = true; });
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!shown || !SearchDone(frame)) return;
      signatures = frame->m_pView->m_sigList.size();
      QCoreApplication::quit();
    });
    poll.start(2);
  } else if (reopen) {
    bool next = false;
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, [&] {
      if (next) QCoreApplication::quit();
    });
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const bool done =
          frame->m_pView->m_sigList.empty() ? SearchDone(frame) : AllResultsShown(frame);
      if (next || !done) return;
      next = true;
      signatures = frame->m_pView->m_sigList.size();
      frame->OpenDocument(QString::fromLocal8Bit(argv[3]));
    });
    poll.start(2);
  } else {
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!AllResultsShown(frame)) return;
      signatures = frame->m_pSidePanel->m_sigStates.size();
      QCoreApplication::quit();
    });
    poll.start(2);
  }
  const int rc = app.exec();
  helpers.Stop();
  std::printf(
      "elapsed_ms %lld peak_rss_kb %ld signatures %zu rss_kb %ld rss_anon_kb %ld cpu_ms %ld "
      "reader_peak_rss_kb %ld reader_anon_kb %ld\n",
      static_cast<long long>(timer.elapsed()), benchprobe::PeakResidentKb(), signatures,
      benchprobe::StatusKb("VmRSS"), benchprobe::StatusKb("RssAnon"), CpuMs(), helpers.PeakKb(),
      helpers.AnonKb());
  const int code = app.ExitInstance(rc);
  // A verification still running (first-page) must not meet the exit.
  if (!CSignatureList::WaitForAllWorkers(std::chrono::milliseconds(0))) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
