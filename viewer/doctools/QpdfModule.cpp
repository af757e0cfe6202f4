#include "viewer/doctools/QpdfModule.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/MappedFile.h"
#include "platform/OutputFile.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/ToolProgress.h"
#include "viewer/lang/LangFile.h"
#include "viewer/lang/LangText.h"

namespace {

struct QpdfRunState {
  OutputFile* file;
  QString* error;
  ToolProgress* progress;
  const platform::MappedFile* input;
  // The commit, started once the whole file was written.
  std::future<bool> committed;
  bool inputChanged = false;
};

// A failed write stays in the file and is read at Commit. Once the whole
// file is written, and so its input read, its flush to disk runs while qpdf
// frees its documents.
void WriteToFile(void* context, const unsigned char* data, size_t size) {
  auto* state = static_cast<QpdfRunState*>(context);
  if (data != nullptr) {
    state->file->Write(data, size);
  } else if (!state->committed.valid() && !state->inputChanged) {
    state->inputChanged = ChangedWhileRead(state->input);
    if (!state->inputChanged)
      state->committed =
          std::async(std::launch::async, [file = state->file] { return file->Commit(); });
  }
}

void KeepQpdfError(void* context, const char* text) {
  *static_cast<QpdfRunState*>(context)->error = QString::fromUtf8(text);
}

int ReportProgress(void* context, int percent) {
  ToolProgress* progress = static_cast<QpdfRunState*>(context)->progress;
  return progress == nullptr || progress->Report(percent) ? 1 : 0;
}

// Commits the parts of a split as they are written, on threads that stay
// for the whole split, so that no flush waits for the next part to be
// written: where one flush of the file system serves many files, a thread
// takes every part written meanwhile, flushes them at once and renames them
// into place (a busy disk does one flush for many parts, not one for each);
// elsewhere each part's file is flushed on its own, many overlapping. The
// folders are flushed once, at the end, for all the renames into them.
class PartCommits {
 public:
  explicit PartCommits(QpdfSplitOutcome& outcome) : m_outcome(outcome) {}
  ~PartCommits() {
    Finish();
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      m_closing = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }
  PartCommits(const PartCommits&) = delete;
  PartCommits& operator=(const PartCommits&) = delete;

  // Queues the commit of part's whole file; waits while many are queued.
  void Add(int part, std::unique_ptr<OutputFile> file) {
    std::unique_lock<std::mutex> hold(m_lock);
    const std::size_t inFlight = file->FlushesWithItsFileSystem() ? kInFlightTogether : kInFlight;
    m_settled.wait(hold, [this, inFlight] { return m_unsettled < inFlight; });
    m_targets.push_back({part, file->Target()});
    m_queue.push_back({part, std::move(file)});
    ++m_unsettled;
    if (m_threads.size() < std::min(m_unsettled, kThreads)) StartThread();
    hold.unlock();
    m_wake.notify_one();
  }

  // Whether a commit of target is queued or under way.
  bool Pending(const QString& target) {
    const std::lock_guard<std::mutex> hold(m_lock);
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [&](const Queued& queued) { return queued.file->Target() == target; }) ||
           m_busyTargets.count(target) != 0;
  }

  // Waits for every commit queued; their results go into the outcome.
  void WaitForAll() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_draining = true;
    m_wake.notify_all();
    m_settled.wait(hold, [this] { return m_unsettled == 0; });
    m_draining = false;
    for (auto& [part, result] : m_results) m_outcome.parts[static_cast<std::size_t>(part)] = result;
    m_results.clear();
  }

  // Waits for every commit, then flushes the folders renamed into: a part
  // whose folder cannot be flushed is whole, but perhaps not on the disk,
  // and fails as its commit alone would.
  void Finish() {
    WaitForAll();
    std::map<QString, QString> flushed;  // by folder: why its flush failed, or empty
    for (const auto& [part, target] : m_targets) {
      std::optional<QString>& result = m_outcome.parts[static_cast<std::size_t>(part)];
      if (!result || !result->isEmpty()) continue;
      const QString folder = QFileInfo(target).absolutePath();
      auto folderFlush = flushed.find(folder);
      if (folderFlush == flushed.end()) {
        QString error;
        const bool done = OutputFile::FlushFolderOf(target, error);
        folderFlush = flushed.emplace(folder, done ? QString() : SaveFailedText(error)).first;
      }
      result = folderFlush->second;
    }
    m_targets.clear();
  }

 private:
  // Enough to keep a disk's queue full, few enough to start at once.
  static constexpr std::size_t kThreads = 32;
  // Parts written but not yet committed: each holds its file open, and a
  // stop waits for them (two flushes in turn at most).
  static constexpr std::size_t kInFlight = 64;
  // Where they are flushed together: more, so that a slow flush of the
  // file system finds many parts waiting for the next one, not the writer.
  static constexpr std::size_t kInFlightTogether = 256;
  // A batch is flushed once it holds kBatch parts, or its first part has
  // waited kGather (a flush of a busy disk's file system takes some ms
  // however few parts it holds), or the split ends.
  static constexpr std::size_t kBatch = 128;
  static constexpr std::chrono::milliseconds kGather{50};

  struct Queued {
    int part;
    std::unique_ptr<OutputFile> file;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
  };

  void StartThread() {
    try {
      m_threads.emplace_back([this] { CommitQueued(); });
    } catch (const std::system_error&) {
      // The threads already there do the work; with none, the caller's Add
      // commits in place.
      if (m_threads.empty()) CommitInPlace();
    }
  }

  // Called with m_lock held, when no thread can be had.
  void CommitInPlace() {
    while (!m_queue.empty()) {
      Queued queued = std::move(m_queue.front());
      m_queue.pop_front();
      m_results.emplace_back(queued.part, Committed(*queued.file));
      --m_unsettled;
    }
  }

  static QString Committed(OutputFile& file) {
    return file.Commit(false) ? QString() : SaveFailedText(file.ErrorText());
  }

  // Whether a thread has work: a part flushed with others to rename, or
  // the next part written; of those that one flush of their file system
  // serves, one batch at a time, so that the parts written meanwhile wait
  // for the next flush together.
  bool CanTake() const {
    return !m_flushed.empty() ||
           (!m_queue.empty() &&
            !(m_flushingTogether && m_queue.front().file->FlushesWithItsFileSystem()));
  }

  // The parts queued that one flush of their file system serves, from the
  // first on.
  std::vector<Queued> TakeBatch() {
    std::vector<Queued> batch;
    while (!m_queue.empty() && m_queue.front().file->FlushesWithItsFileSystem()) {
      batch.push_back(std::move(m_queue.front()));
      m_queue.pop_front();
    }
    return batch;
  }

  // Flushes a batch of parts together, then leaves their renames to every
  // thread (each part's own flush, where the batch's failed, tells which
  // part failed). Called with hold locked.
  void FlushBatch(std::unique_lock<std::mutex>& hold) {
    std::vector<Queued> batch = TakeBatch();
    for (const Queued& queued : batch) m_busyTargets.insert(queued.file->Target());
    m_flushingTogether = true;
    hold.unlock();
    std::vector<OutputFile*> files;
    for (const Queued& queued : batch) files.push_back(queued.file.get());
    OutputFile::FlushTogether(files);
    hold.lock();
    m_flushingTogether = false;
    for (Queued& queued : batch) m_flushed.push_back(std::move(queued));
    m_wake.notify_all();
  }

  // Commits one part: one flushed with others, else the next written.
  void CommitOne(std::unique_lock<std::mutex>& hold) {
    const bool flushed = !m_flushed.empty();
    std::deque<Queued>& from = flushed ? m_flushed : m_queue;
    Queued queued = std::move(from.front());
    from.pop_front();
    const QString target = queued.file->Target();
    if (!flushed) m_busyTargets.insert(target);
    hold.unlock();
    const QString result = Committed(*queued.file);
    queued.file.reset();
    hold.lock();
    m_busyTargets.erase(m_busyTargets.find(target));
    m_results.emplace_back(queued.part, result);
    --m_unsettled;
    m_settled.notify_all();
  }

  void CommitQueued() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_wake.wait(hold, [this] { return (m_closing && m_unsettled == 0) || CanTake(); });
      if (!CanTake()) return;
      if (m_flushed.empty() && m_queue.front().file->FlushesWithItsFileSystem()) {
        // A flush of the file system costs much the same for few parts as
        // for many: it waits for a batch to gather.
        const auto due = m_queue.front().at + kGather;
        if (!m_draining && m_queue.size() < kBatch && std::chrono::steady_clock::now() < due) {
          m_wake.wait_until(hold, due);
          continue;
        }
        FlushBatch(hold);
      } else {
        CommitOne(hold);
      }
    }
  }

  QpdfSplitOutcome& m_outcome;
  std::mutex m_lock;
  std::condition_variable m_wake;        // a commit was queued, or the split ends
  std::condition_variable m_settled;     // a commit ended
  std::deque<Queued> m_queue;            // written, not yet flushed
  std::deque<Queued> m_flushed;          // flushed with others, not yet renamed
  std::multiset<QString> m_busyTargets;  // the targets being committed
  std::vector<std::pair<int, QString>> m_results;
  std::vector<std::pair<int, QString>> m_targets;  // every part queued, for the folders' flush
  std::size_t m_unsettled = 0;                     // queued or being committed
  bool m_flushingTogether = false;                 // a thread flushes a file system
  bool m_closing = false;
  bool m_draining = false;  // WaitForAll waits: no batch waits to gather
  std::vector<std::thread> m_threads;
};

// A split's state: the part's file open while its bytes come, and the
// commits of the parts written before.
struct QpdfSplitState {
  const QStringList* targets;
  QpdfSplitOutcome* outcome;
  ToolProgress* progress;
  std::unique_ptr<OutputFile> file;
  QString error;  // qpdf's text of the last failure
  PartCommits* commits;
  const platform::MappedFile* input;
  // Set once a part's bytes were found read after a writer got in: that
  // part and those after it are left out, and the run ends.
  bool inputChanged = false;
};

int BeginPart(void* context, int part) {
  auto* state = static_cast<QpdfSplitState*>(context);
  // A range given twice writes its file again, after the first is in place.
  const QString& target = state->targets->at(part);
  if (state->commits->Pending(target)) state->commits->WaitForAll();
  state->file = std::make_unique<OutputFile>();
  if (state->file->Open(target)) return 1;
  state->outcome->parts[static_cast<std::size_t>(part)] = SaveFailedText(state->file->ErrorText());
  state->file.reset();
  return 0;
}

void WritePart(void* context, const unsigned char* data, size_t size) {
  auto* state = static_cast<QpdfSplitState*>(context);
  if (data != nullptr && state->file) state->file->Write(data, size);
}

void EndPart(void* context, int part, int written, const char* failureText) {
  auto* state = static_cast<QpdfSplitState*>(context);
  std::optional<QString>& result = state->outcome->parts[static_cast<std::size_t>(part)];
  // A part left unwritten takes its temporary file with it.
  std::unique_ptr<OutputFile> file = std::move(state->file);
  if (written == 0 && failureText == nullptr) return;  // stopped: not tried
  // Bytes read after a writer got in may be its: no part is made of them,
  // and a part that failed on them fails for that reason.
  if (state->inputChanged || ChangedWhileRead(state->input)) {
    state->inputChanged = true;
    return;
  }
  if (written == 0) {
    result = QString::fromUtf8(failureText != nullptr ? failureText : "qpdf failed");
    return;
  }
  file->StartWriteback();
  state->commits->Add(part, std::move(file));
}

void KeepSplitError(void* context, const char* text) {
  static_cast<QpdfSplitState*>(context)->error = QString::fromUtf8(text);
}

int ReportSplitProgress(void* context, int percent) {
  auto* state = static_cast<QpdfSplitState*>(context);
  if (state->inputChanged) return 0;
  return state->progress == nullptr || state->progress->Report(percent) ? 1 : 0;
}

// Why a file whose page tree holds treePages pages, where pageCount were
// counted in it (on screen, for the open document), was refused.
QString DisagreeingTreeText(const QString& name, bool onScreen, int pageCount, int treePages) {
  const QString what =
      QStringLiteral(
          "페이지 트리의 페이지 수가 실제 페이지와 맞지 않는 문서라 작업하지 않았습니다: %1\n")
          .arg(name);
  // Only the open document is on screen; another file is known by the
  // count the file list showed for it.
  const QString why =
      onScreen ? QStringLiteral(
                     "화면에 보이는 페이지는 %1쪽이지만 페이지 트리에는 %2쪽이 들어 있어, "
                     "화면과 다른 페이지가 저장될 수 있습니다.")
               : QStringLiteral(
                     "이 파일은 %1쪽으로 열리지만 페이지 트리에는 %2쪽이 들어 있어, "
                     "어느 페이지가 저장될지 알 수 없습니다.");
  return what + why.arg(pageCount).arg(treePages);
}

}  // namespace

QString CancelledText() { return LangText(1189); }

QString FieldsTooDeepText(const QString& name) {
  return FormatLangTextArgs(LangText(1188), {name, QString::number(OVIDEX_QPDF_MAX_FIELD_DEPTH)});
}

bool WriteWithQpdf(const QString& target, const QpdfRun& run, QString& error,
                   QString (*failedText)(const QString& reason), ToolProgress* progress,
                   const QpdfRunInput& input) {
  const QpdfEntries* entries = LoadQpdfEntries(error);
  if (entries == nullptr) return false;
  OutputFile file;
  if (!file.Open(target)) {
    error = failedText(file.ErrorText());
    return false;
  }
  QpdfRunState state{&file, &error, progress, input.mapped, {}};
  const bool ran = run(*entries, WriteToFile, KeepQpdfError, ReportProgress, &state) != 0;
  if (!state.committed.valid() && !state.inputChanged)
    state.inputChanged = ChangedWhileRead(input.mapped);
  if (state.inputChanged) {
    // Left uncommitted: the temporary goes with file.
    error = ChangedWhileReadText(input.path);
    return false;
  }

  // A run reports success only after the whole file went out.
  const bool committed = state.committed.valid() ? state.committed.get() : ran && file.Commit();
  if (!ran) {
    // A stopped run ends before its last bytes: the temporary goes with file.
    if (progress != nullptr && progress->Stopped()) error = CancelledText();
    return false;
  }
  if (!committed) {
    error = failedText(file.ErrorText());
    return false;
  }
  return true;
}

QpdfSplitOutcome SplitWithQpdf(const OvidexQpdfSource& source, const QString& name,
                               const std::vector<OvidexQpdfPages>& parts,
                               const QStringList& targets, ToolProgress* progress,
                               const platform::MappedFile* mapped) {
  QpdfSplitOutcome outcome;
  outcome.parts.resize(parts.size());
  const QpdfEntries* entries = LoadQpdfEntries(outcome.error);
  if (entries == nullptr) return outcome;
  bool ran = false;
  QString splitError;
  {
    PartCommits commits(outcome);
    QpdfSplitState state{&targets, &outcome, progress, nullptr, {}, &commits, mapped};
    const OvidexQpdfSplitSinks sinks{BeginPart, WritePart, EndPart};
    ran = entries->splitPages(&source, parts.data(), static_cast<int>(parts.size()), &sinks,
                              KeepSplitError, ReportSplitProgress, &state, &outcome.report) != 0;
    // The parts written whole are committed, even after a stop.
    commits.Finish();
    splitError = state.error;
    if (state.inputChanged || (!ran && ChangedWhileRead(mapped))) {
      outcome.refusal = ChangedWhileReadText(name);
      return outcome;
    }
  }
  if (ran) return outcome;
  if (outcome.report.cancelled != 0 || (progress != nullptr && progress->Stopped())) {
    outcome.cancelled = true;
    return outcome;
  }
  if (outcome.report.tooDeepSource >= 0)
    outcome.refusal = FieldsTooDeepText(name);
  else if (outcome.report.disagreeingSource >= 0)
    outcome.refusal = DisagreeingTreeText(name, true, source.pageCount, outcome.report.treePages);
  else
    outcome.error = splitError;
  return outcome;
}

bool CopyPagesWithQpdf(const std::vector<OvidexQpdfSource>& sources, const QStringList& names,
                       const std::vector<OvidexQpdfPages>& pages, const QString& target,
                       OvidexQpdfCopyReport& report, QString& error, ToolProgress* progress,
                       const platform::MappedFile* mapped) {
  report = {0, -1, 0, -1, 0};
  const bool written =
      WriteWithQpdf(target,
                    [&](const QpdfEntries& entries, OvidexQpdfSink sink, OvidexQpdfFailure failure,
                        OvidexQpdfProgress heard, void* context) {
                      return entries.copyPages(sources.data(), static_cast<int>(sources.size()),
                                               pages.data(), static_cast<int>(pages.size()), sink,
                                               failure, heard, context, &report);
                    },
                    error, SaveFailedText, progress, {mapped, names.value(0)});
  const int deep = report.tooDeepSource;
  if (!written && deep >= 0 && deep < names.size()) error = FieldsTooDeepText(names[deep]);
  const int refused = report.disagreeingSource;
  if (!written && refused >= 0 && refused < static_cast<int>(sources.size()))
    error =
        DisagreeingTreeText(refused < names.size() ? names[refused] : QString(), refused == 0,
                            sources[static_cast<std::size_t>(refused)].pageCount, report.treePages);
  return written;
}
