// Pages of the open document copied one at a time with each annotation as
// it is to be drawn, for the drawing that goes without the engine's form:
// the page copier process (PageCopierMain.cpp) makes each copy, qpdf's where
// qpdf reads the file (each state set, the looks of a form that relies on
// NeedAppearances made as its form says, a password drawn in clear masked),
// else the engine's, and draws its annotations into its content. Nothing of
// the document is parsed here for it: a file whose copy overflows the
// stack, or takes too long, ends the copier, never the program, and the
// page stays as the engine draws it.
//
// The copier is started, with the document and its password, as the
// field reader is (Start), or already as the document opens where it needs
// no password (StartAhead); each copy costs what its page holds, not what
// the form holds, off the window's thread. Copies are asked for without
// waiting (the page view, which draws the page at once as the engine draws
// it and again when the copy comes) or waited for (printing, page images:
// through the job's own wait, which keeps the window answering, and once
// for a copier that fails).
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/HelperProcess.h"
#include "viewer/document/WidgetShowing.h"

namespace platform {
class MappedFile;
}

// Why a page is shown without its copy.
enum class PageCopyFault {
  None,        // every copy came
  NotRun,      // the copier is missing, or could not be started
  Crashed,     // it ended without an answer (a crash, a stack overflow)
  TimedOut,    // it was ended past its bound
  Unreadable,  // it could not read the document or copy the page
};

// How the copier is run. Tests put a copier of their own or a fixed limit
// here; the default runs the copier beside the program, each answer bound
// by its processor time (FieldReaderBoundFor for the first, which opens the
// document, kPageCopyCpu for each after it) and twice that from its asking.
struct PageCopierSetup {
  QString program;                     // empty: the copier beside the program
  std::chrono::milliseconds limit{0};  // each answer's; zero: as above
};
void SetPageCopierSetup(const PageCopierSetup& setup);

// The engine's signatures of the document at file (PageCopyWire.h), read by
// a page copier of their own, started for it with password and ended once
// it answered (within the bound of a copier's first answer, or once stop is
// set): the PDF engine of the copier walks the form, not the program's.
// The answer's bytes; nullopt when the copier is missing, failed or refused.
std::optional<std::string> CopierSignatureAnswer(const platform::MappedFile* file,
                                                 const QByteArray& password,
                                                 const std::atomic<bool>* stop);

class CDecidedPages {
 public:
  // file: the document's bytes as opened; pageCount as the engine counts
  // the pages (qpdf must find as many). Nothing runs before Start; what is
  // asked before then waits for it.
  CDecidedPages(std::shared_ptr<const platform::MappedFile> file, int pageCount);
  // The same, started at once with password (wiped here).
  CDecidedPages(std::shared_ptr<const platform::MappedFile> file, QByteArray password,
                int pageCount);
  // Starts the copier (once) with the document's password (empty for none),
  // which goes to it; the caller wipes its own.
  void Start(const QByteArray& password);
  // A copier of file started before its pages are counted, without a
  // password: the program starts it as it opens a document, so that the
  // copier makes the first page's copy while the engine reads the
  // document. A session that runs nothing where it cannot start.
  static platform::HelperSession StartAhead(const platform::MappedFile* file);
  // Takes over session (StartAhead's, for this document) before Start,
  // which then uses it for a document without a password.
  void UseStartedAhead(platform::HelperSession&& session);
  // Ends the copier (a copy under way is dropped).
  ~CDecidedPages();
  CDecidedPages(const CDecidedPages&) = delete;
  CDecidedPages& operator=(const CDecidedPages&) = delete;

  // Told, on the copier's thread, each time a copy asked by Take came or
  // failed.
  void SetArrived(std::function<void()> arrived);

  enum class State { Pending, Ready, Failed };
  // The copy of page index drawn for purpose into pdf when it came (Ready,
  // then forgotten here); else asks for it without waiting, ahead of
  // anything asked before (Pending), or says that it cannot be had
  // (Failed).
  State Take(int index, DrawnFor purpose, QByteArray& pdf);
  // Asks for the copy of page index for purpose ahead of its drawing,
  // without waiting: Take finds it there once it came.
  void AskAhead(int index, DrawnFor purpose);
  // Whether the copy of page index for purpose was asked and may still
  // come.
  bool Pending(int index, DrawnFor purpose);
  // The copy, waiting for it; false when it cannot be had.
  bool Page(int index, DrawnFor purpose, QByteArray& pdf);

  // How a print job or a run of page images waits for a copy: until ready
  // holds, the waiting thread answering meanwhile (the window's thread
  // turns its event loop); false when the job was stopped first.
  using CopyWait = std::function<bool(const std::function<bool()>& ready)>;
  // From here to EndJob (on the job's thread) Page waits through wait; and
  // once the copier timed out, crashed or could not run meanwhile (on any
  // page), or the job was stopped, Page waits for no other copy of the
  // job: those pages are drawn as the engine draws them, at once (Pending
  // says so as well), however often the copier could start again.
  void BeginJob(CopyWait wait);
  void EndJob();

  // Why a copy failed, the first time one did; None before, and once it
  // was told.
  PageCopyFault TakeFault();

  static constexpr std::chrono::milliseconds kPageCopyCpu{10000};

 private:
  using Key = std::pair<int, int>;  // index, purpose
  struct Result {
    bool ok = false;
    QByteArray pdf;
  };
  static Key KeyOf(int index, DrawnFor purpose) {
    return {index, purpose == DrawnFor::Paper ? 1 : 0};
  }
  static constexpr std::size_t kKeptCopies = 16;
  State StateOf(const Key& key, QByteArray& pdf);  // under m_mutex
  void Ask(const Key& key);                        // under m_mutex
  bool JobGivesUp();                               // under m_mutex
  // The copier's thread: starts it with opening, then answers what is
  // asked, newest first.
  void Work(std::string opening);
  // Starts the copier with opening; false when it could not start.
  bool StartSession(const std::string& opening);
  // The page's PDF of a copier's answer; false for a refusal or garble.
  static bool Decoded(const std::string& answer, QByteArray& pdf);

  std::shared_ptr<const platform::MappedFile> m_file;
  const int m_pageCount;
  // Without a password the copier may be started again after a failure.
  bool m_restartable = true;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Key> m_asked;  // newest first
  std::optional<Key> m_working;
  std::map<Key, Result> m_done;
  std::function<void()> m_arrived;
  PageCopyFault m_fault = PageCopyFault::None;
  bool m_faultTold = false;
  bool m_ended = false;  // the copier cannot run (any more)
  // Answers the copier could not give (time-outs, crashes, no copier).
  std::uint64_t m_copierFailures = 0;
  // The job under way (BeginJob): how it waits, the failures before it,
  // whether it waits no more, and the pages it drew without waiting.
  CopyWait m_jobWait;
  std::uint64_t m_jobFailuresSeen = 0;
  bool m_jobGaveUp = false;
  std::set<Key> m_jobForgone;
  std::atomic<bool> m_stop{false};
  // The copier; the worker's alone once it runs.
  platform::HelperSession m_session;
  std::thread m_worker;
};

// A print job or a run of page images, waiting for the copies of decided
// (null: none) through wait while it lives (CDecidedPages::BeginJob).
class PageCopyJob {
 public:
  PageCopyJob(CDecidedPages* decided, CDecidedPages::CopyWait wait) : m_decided(decided) {
    if (m_decided != nullptr) m_decided->BeginJob(std::move(wait));
  }
  ~PageCopyJob() {
    if (m_decided != nullptr) m_decided->EndJob();
  }
  PageCopyJob(const PageCopyJob&) = delete;
  PageCopyJob& operator=(const PageCopyJob&) = delete;

 private:
  CDecidedPages* m_decided;
};
