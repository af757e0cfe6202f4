// The viewer program as it starts (application object, settings, language,
// frame, the file from the command line), stopped at the moment a benchmark
// measures:
//
//   viewer_probe first-page FILE      after the first page of FILE is painted
//   viewer_probe all-signatures FILE  once the side panel shows every
//                                     signature's result
//
// It then prints "elapsed_ms N peak_rss_kb N signatures N" and exits 0 (1
// when the file did not open). The benchmark times the whole process.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "viewer/app/MainFrame.h"
#include "viewer/app/OvidexApp.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/SidePanel.h"

namespace {

// The process's peak resident memory in KiB: VmHWM belongs to this program's
// own address space, unlike getrusage's figure, which also counts whatever
// the starting process held before exec.
long PeakResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

bool AllResultsShown(const CMainFrame* frame) {
  const auto& states = frame->m_pSidePanel->m_sigStates;
  return !states.empty() && states.size() == frame->m_pView->m_sigList.size() &&
         std::none_of(states.begin(), states.end(),
                      [](const SigStateCopy& s) { return s.pending; });
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer timer;
  timer.start();
  if (argc != 3 ||
      (std::strcmp(argv[1], "first-page") != 0 && std::strcmp(argv[1], "all-signatures") != 0)) {
    std::fprintf(stderr, "usage: %s first-page|all-signatures FILE\n", argv[0]);
    return 2;
  }
  const bool firstPage = std::strcmp(argv[1], "first-page") == 0;
  int appArgc = 2;
  char* appArgv[] = {argv[0], argv[2], nullptr};
  COvidexApp app(appArgc, appArgv);
  if (!app.InitInstance()) return app.ExitInstance(1);
  CMainFrame* frame = app.m_pMainWnd;
  if (frame == nullptr || frame->m_pView->m_doc == nullptr) return app.ExitInstance(1);

  QTimer poll;
  std::size_t signatures = 0;
  if (firstPage) {
    // The view tells when its first paint of the document is done; work it
    // lets begin then (thumbnails, say) is not part of the wait.
    QObject::connect(frame->m_pView, &CPDFViewWnd::PageShown, qApp, &QCoreApplication::quit);
  } else {
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!AllResultsShown(frame)) return;
      signatures = frame->m_pSidePanel->m_sigStates.size();
      QCoreApplication::quit();
    });
    poll.start(2);
  }
  const int rc = app.exec();
  std::printf("elapsed_ms %lld peak_rss_kb %ld signatures %zu\n",
              static_cast<long long>(timer.elapsed()), PeakResidentKb(), signatures);
  return app.ExitInstance(rc);
}
