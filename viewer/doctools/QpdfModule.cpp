#include "viewer/doctools/QpdfModule.h"

#include <QFile>
#include <algorithm>
#include <deque>
#include <future>
#include <mutex>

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
  // The commit, started once the whole file was written.
  std::future<bool> committed;
};

// A failed write stays in the file and is read at Commit. Once the whole
// file is written, its flush to disk runs while qpdf frees its documents.
void WriteToFile(void* context, const unsigned char* data, size_t size) {
  auto* state = static_cast<QpdfRunState*>(context);
  if (data != nullptr)
    state->file->Write(data, size);
  else if (!state->committed.valid())
    state->committed =
        std::async(std::launch::async, [file = state->file] { return file->Commit(); });
}

void KeepQpdfError(void* context, const char* text) {
  *static_cast<QpdfRunState*>(context)->error = QString::fromUtf8(text);
}

int ReportProgress(void* context, int percent) {
  ToolProgress* progress = static_cast<QpdfRunState*>(context)->progress;
  return progress == nullptr || progress->Report(percent) ? 1 : 0;
}

// A split's state: the part's file open while its bytes come, and the
// commits of the parts written before.
struct QpdfSplitState {
  const QStringList* targets;
  QpdfSplitOutcome* outcome;
  ToolProgress* progress;
  std::unique_ptr<OutputFile> file;
  QString error;  // qpdf's text of the last failure
  // A commit waits for the disk twice (the file, then its folder): the
  // parts' commits overlap, a few at a time, while the next parts are
  // written, so that many small parts do not wait for the disk in turn.
  std::deque<std::pair<int, std::future<QString>>> commits;

  void SettleCommits(std::size_t keep) {
    while (commits.size() > keep) {
      auto& [part, commit] = commits.front();
      outcome->parts[static_cast<std::size_t>(part)] = commit.get();
      commits.pop_front();
    }
  }
};

constexpr std::size_t kCommitsInFlight = 64;

int BeginPart(void* context, int part) {
  auto* state = static_cast<QpdfSplitState*>(context);
  // A range given twice writes its file again, after the first is in place.
  const QString& target = state->targets->at(part);
  if (std::any_of(state->commits.begin(), state->commits.end(),
                  [&](const auto& commit) { return state->targets->at(commit.first) == target; }))
    state->SettleCommits(0);
  state->file = std::make_unique<OutputFile>();
  if (state->file->Open(state->targets->at(part))) return 1;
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
  if (written == 0) {
    result = QString::fromUtf8(failureText != nullptr ? failureText : "qpdf failed");
    return;
  }
  state->SettleCommits(kCommitsInFlight - 1);
  state->commits.emplace_back(
      part, std::async(std::launch::async, [file = std::shared_ptr<OutputFile>(std::move(file))] {
        return file->Commit() ? QString() : SaveFailedText(file->ErrorText());
      }));
}

void KeepSplitError(void* context, const char* text) {
  static_cast<QpdfSplitState*>(context)->error = QString::fromUtf8(text);
}

int ReportSplitProgress(void* context, int percent) {
  ToolProgress* progress = static_cast<QpdfSplitState*>(context)->progress;
  return progress == nullptr || progress->Report(percent) ? 1 : 0;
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
                   QString (*failedText)(const QString& reason), ToolProgress* progress) {
  const QpdfEntries* entries = LoadQpdfEntries(error);
  if (entries == nullptr) return false;
  OutputFile file;
  if (!file.Open(target)) {
    error = failedText(file.ErrorText());
    return false;
  }
  QpdfRunState state{&file, &error, progress, {}};
  const bool ran = run(*entries, WriteToFile, KeepQpdfError, ReportProgress, &state) != 0;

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
                               const QStringList& targets, ToolProgress* progress) {
  QpdfSplitOutcome outcome;
  outcome.parts.resize(parts.size());
  const QpdfEntries* entries = LoadQpdfEntries(outcome.error);
  if (entries == nullptr) return outcome;
  QpdfSplitState state{&targets, &outcome, progress, nullptr, {}, {}};
  const OvidexQpdfSplitSinks sinks{BeginPart, WritePart, EndPart};
  const bool ran =
      entries->splitPages(&source, parts.data(), static_cast<int>(parts.size()), &sinks,
                          KeepSplitError, ReportSplitProgress, &state, &outcome.report) != 0;
  // The parts written whole are committed, even after a stop.
  state.SettleCommits(0);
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
    outcome.error = state.error;
  return outcome;
}

bool CopyPagesWithQpdf(const std::vector<OvidexQpdfSource>& sources, const QStringList& names,
                       const std::vector<OvidexQpdfPages>& pages, const QString& target,
                       OvidexQpdfCopyReport& report, QString& error, ToolProgress* progress) {
  report = {0, -1, 0, -1, 0};
  const bool written = WriteWithQpdf(
      target,
      [&](const QpdfEntries& entries, OvidexQpdfSink sink, OvidexQpdfFailure failure,
          OvidexQpdfProgress heard, void* context) {
        return entries.copyPages(sources.data(), static_cast<int>(sources.size()), pages.data(),
                                 static_cast<int>(pages.size()), sink, failure, heard, context,
                                 &report);
      },
      error, SaveFailedText, progress);
  const int deep = report.tooDeepSource;
  if (!written && deep >= 0 && deep < names.size()) error = FieldsTooDeepText(names[deep]);
  const int refused = report.disagreeingSource;
  if (!written && refused >= 0 && refused < static_cast<int>(sources.size()))
    error =
        DisagreeingTreeText(refused < names.size() ? names[refused] : QString(), refused == 0,
                            sources[static_cast<std::size_t>(refused)].pageCount, report.treePages);
  return written;
}
