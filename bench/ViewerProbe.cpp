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
//   viewer_probe values-shown FILE    once the first page is painted with
//                                     its widgets' looks (by the engine's
//                                     form or from the page's copy)
//   viewer_probe open-answers FILE    once the first page is painted, the
//                                     form counted, the signatures listed
//                                     and their widgets found, and 1 s
//                                     more, while a click is posted to the
//                                     window every 10 ms from the start
//   viewer_probe after-search FILE    once the first page is painted, the
//                                     search for the signatures' widgets
//                                     is done and the signatures verified
//                                     (at once without signatures)
//   viewer_probe page-turns FILE      once the first page is painted and
//                                     then turned 20 times (each turn timed
//                                     until the new page is painted, then a
//                                     pause for what follows it), while a
//                                     click is posted to the window every
//                                     10 ms from another thread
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
// reader_anon_kb: its anonymous memory at its peak; page-turns adds
// "turn_ms_median N turn_ms_max N answer_ms_median N answer_ms_max N": the
// page turns' times and how long the posted clicks waited for the window;
// open-answers adds the same answer figures)
// and exits 0 (1 when the file did not open). OVIDEX_PROBE_FIELD_READER and
// OVIDEX_PROBE_PAGE_COPIER name the helpers to run in place of those beside
// it (a path where none is: the helper missing). The benchmark times
// the whole process.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PeakResident.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/OvidexApp.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/SidePanel.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureFields.h"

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// A click as the window's event queue meets it: posted from another thread
// (which a busy window cannot hold back) with the moment it was posted.
class ClickEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  ClickEvent() : QEvent(Kind()), posted(std::chrono::steady_clock::now()) {}
  const std::chrono::steady_clock::time_point posted;
};

// Posts a click every 10 ms while it lives and keeps how long each waited
// until the window's thread answered it.
class ClickProbe : public QObject {
 public:
  ClickProbe() {
    m_poster = std::thread([this] {
      while (!m_stop.load()) {
        QCoreApplication::postEvent(this, new ClickEvent);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~ClickProbe() override { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_poster.joinable()) m_poster.join();
  }
  std::vector<double> Waits() const { return m_waits; }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != ClickEvent::Kind()) return QObject::event(e);
    const auto waited = std::chrono::steady_clock::now() - static_cast<ClickEvent*>(e)->posted;
    m_waits.push_back(std::chrono::duration<double, std::milli>(waited).count());
    return true;
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_poster;
  std::vector<double> m_waits;
};

// Turns the view's page count times, each turn timed until the new page is
// painted, with a pause after each for what follows it (a page drawn again).
std::vector<double> TurnPages(CPDFViewWnd* view, int count) {
  std::vector<double> turns;
  for (int i = 0; i < count && view->m_nCurPage + 1 < view->m_nPageCount; ++i) {
    QElapsedTimer turn;
    turn.start();
    view->GoToPage(view->m_nCurPage + 1);
    view->viewport()->repaint();
    turns.push_back(static_cast<double>(turn.nsecsElapsed()) / 1e6);
    QEventLoop pause;
    QTimer::singleShot(150, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return turns;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer timer;
  timer.start();
  benchprobe::ChildrenPeaks helpers;
  const std::string mode = argc >= 3 ? argv[1] : "";
  const bool reopen = mode == "after-reopen" && argc == 4;
  if (!reopen &&
      (argc != 3 || (mode != "first-page" && mode != "all-signatures" && mode != "after-search" &&
                     mode != "form-drawn" && mode != "page-turns" && mode != "values-shown" &&
                     mode != "open-answers"))) {
    std::fprintf(stderr,
                 "usage: %s first-page|form-drawn|values-shown|open-answers|all-signatures|"
                 "after-search|page-turns FILE\n"
                 "       %s after-reopen FILE NEXT\n",
                 argv[0], argv[0]);
    return 2;
  }
  // A helper put elsewhere (a path where none is: missing), for the
  // benchmarks of a program whose helpers are missing.
  if (const char* reader = std::getenv("OVIDEX_PROBE_FIELD_READER"))
    SetFieldReaderSetup({QString::fromLocal8Bit(reader), {}});
  if (const char* copier = std::getenv("OVIDEX_PROBE_PAGE_COPIER"))
    SetPageCopierSetup({QString::fromLocal8Bit(copier), {}});
  int appArgc = 2;
  char* appArgv[] = {argv[0], argv[2], nullptr};
  COvidexApp app(appArgc, appArgv);
  std::optional<ClickProbe> clicks;
  if (mode == "page-turns" || mode == "open-answers") clicks.emplace();
  if (!app.InitInstance()) return app.ExitInstance(1);
  CMainFrame* frame = app.m_pMainWnd;
  if (frame == nullptr || frame->m_pView->m_doc == nullptr) return app.ExitInstance(1);

  QTimer poll;
  std::size_t signatures = 0;
  std::vector<double> turns;
  if (mode == "first-page") {
    // The view tells when its first paint of the document is done; work it
    // lets begin then (thumbnails, say) is not part of the wait.
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, qApp, &QCoreApplication::quit);
  } else if (mode == "page-turns") {
    // The turns run inside the program's loop, as the user's keys do.
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, [&] {
      QTimer::singleShot(0, [&] {
        turns = TurnPages(frame->m_pView, 20);
        QCoreApplication::quit();
      });
    });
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
  } else if (mode == "values-shown") {
    bool shown = false;
    // A first paint that shows them ends the wait there, as first-page
    // ends; a later one is found by the poll.
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, [&] {
      shown = true;
      if (frame->m_pView->m_document.LastDrawShowedLooks()) QCoreApplication::quit();
    });
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (shown && frame->m_pView->m_document.LastDrawShowedLooks()) QCoreApplication::quit();
    });
    poll.start(2);
  } else if (mode == "open-answers") {
    bool shown = false;
    bool settled = false;
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, [&] { shown = true; });
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (settled || !shown || frame->m_pView->ReadingSignatures() || !SearchDone(frame)) return;
      // What follows the list (a page drawn again) falls in the second.
      settled = true;
      QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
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
  std::string turnFigures;
  if (clicks && rc == 0) {
    clicks->Stop();
    const std::vector<double> waits = clicks->Waits();
    char line[160];
    std::snprintf(
        line, sizeof line,
        " turn_ms_median %.1f turn_ms_max %.1f answer_ms_median %.1f answer_ms_max %.1f",
        Median(turns), turns.empty() ? 0.0 : *std::max_element(turns.begin(), turns.end()),
        Median(waits), waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()));
    turnFigures = line;
  }
  helpers.Stop();
  std::printf(
      "elapsed_ms %lld peak_rss_kb %ld signatures %zu rss_kb %ld rss_anon_kb %ld cpu_ms %ld "
      "reader_peak_rss_kb %ld reader_anon_kb %ld%s\n",
      static_cast<long long>(timer.elapsed()), benchprobe::PeakResidentKb(), signatures,
      benchprobe::StatusKb("VmRSS"), benchprobe::StatusKb("RssAnon"), CpuMs(), helpers.PeakKb(),
      helpers.AnonKb(), turnFigures.c_str());
  const int code = app.ExitInstance(rc);
  // A verification still running (first-page) must not meet the exit.
  if (!CSignatureList::WaitForAllWorkers(std::chrono::milliseconds(0))) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
