/*
 * Splits a PDF into new files through qpdf. Each part's 1-based page range is turned into
 * zero-based indices on source 0. WriteSplitPart copies one range at once. SplitDocument runs
 * PrepareSplit and then RunSplit on the calling thread. PrepareSplit lists the parts with their
 * file names and reads the document source once into the job, keeping a read failure in
 * sourceError rather than stopping. RunSplit takes that job, sends every part to a single qpdf
 * split call, and maps qpdf's per-part results back by index.
 */
#include "viewer/doctools/SplitTool.h"

#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/QpdfModule.h"
#include "viewer/doctools/ToolProgress.h"

namespace {

bool WritePages(const OvidexQpdfSource& source, const OpenedBytes& opened, int first, int last,
                const QString& outputPath, OvidexQpdfCopyReport& report, QString& error) {
  // Pages 3..5 become {0, 2, 4}: source 0, first index 2, last index 4.
  return CopyPagesWithQpdf({source}, {opened.path}, {{0, first - 1, last - 1}}, outputPath, report,
                           error, nullptr, opened.mapped);
}

// The open document as qpdf reads it, its pages as the engine counts them.
bool OpenSplitSource(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount,
                     QByteArray& storage, OvidexQpdfSource& source, QString& error) {
  if (!OpenDocumentSource(doc, opened, storage, source, error)) return false;
  // The engine's count replaces whatever OpenDocumentSource left in source.pageCount.
  source.pageCount = pageCount;
  return true;
}

}  // namespace

bool WriteSplitPart(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount, int first,
                    int last, const QString& outputPath, QString& error) {
  QByteArray storage;
  OvidexQpdfSource source;
  OvidexQpdfCopyReport report{};
  return OpenSplitSource(doc, opened, pageCount, storage, source, error) &&
         WritePages(source, opened, first, last, outputPath, report, error);
}

SplitOutcome SplitDocument(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount,
                           bool eachPage, const std::vector<PageRange>& ranges,
                           const QString& folder, const QString& stem) {
  SplitJob job;
  PrepareSplit(doc, opened, pageCount, eachPage, ranges, folder, stem, job);
  return RunSplit(job);
}

void PrepareSplit(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount, bool eachPage,
                  const std::vector<PageRange>& ranges, const QString& folder, const QString& stem,
                  SplitJob& job) {
  std::vector<PageRange> parts;
  if (eachPage) {
    // With eachPage the ranges are ignored: a 3-page document gives parts {1,1}, {2,2}, {3,3}.
    for (int page = 1; page <= pageCount; ++page) parts.push_back({page, page});
  } else {
    parts = ranges;
  }
  for (const PageRange& r : parts) {
    // A range ending at -1 is resolved here, so {4,-1} on a 10-page document becomes part 4..10,
    // and its file name uses 10.
    const int last = LastPage(r, pageCount);
    job.parts.push_back({r.first, last,
                         eachPage ? SplitPagePath(folder, stem, r.first)
                                  : SplitRangePath(folder, stem, r.first, last)});
  }
  job.name = opened.path;
  job.mapped = opened.mapped;
  // The document is read once for every part.
  if (!OpenSplitSource(doc, opened, pageCount, job.storage, job.source, job.sourceError) &&
      job.sourceError.isEmpty())
    job.sourceError = QStringLiteral("PDF 문서 생성에 실패했습니다.");
}

SplitOutcome RunSplit(const SplitJob& job, ToolProgress* progress) {
  SplitOutcome outcome;
  // An unreadable source never reaches qpdf: each part gets one failure line and still counts as
  // processed.
  if (!job.sourceError.isEmpty()) {
    for (const SplitPart& part : job.parts)
      outcome.failures << part.path + QStringLiteral(": ") + job.sourceError;
    outcome.parts = static_cast<int>(job.parts.size());
    return outcome;
  }
  std::vector<OvidexQpdfPages> pages;
  QStringList targets;
  for (const SplitPart& part : job.parts) {
    pages.push_back({0, part.first - 1, part.last - 1});
    targets << part.path;
  }
  const QpdfSplitOutcome split =
      SplitWithQpdf(job.source, job.name, pages, targets, progress, job.mapped);
  // A page tree that disagrees with itself, or a form nested too deep,
  // refuses every part alike.
  if (!split.cancelled && !split.refusal.isEmpty()) {
    outcome.refusal = split.refusal;
    return outcome;
  }
  for (std::size_t i = 0; i < split.parts.size(); ++i) {
    // A source qpdf cannot read fails every part with its reason.
    const QString failure = split.parts[i].value_or(split.error);
    // On cancel, the first part without a result ends the loop, so the parts after it are neither
    // counted nor listed as failures.
    if (split.cancelled && !split.parts[i].has_value()) break;
    if (!failure.isEmpty()) outcome.failures << job.parts[i].path + QStringLiteral(": ") + failure;
    ++outcome.parts;
  }
  outcome.cancelled = split.cancelled;
  outcome.signaturesNotCarried = split.report.signaturesNotCarried;
  // 100 is reported only for a run that was not cancelled; Report's return value is not needed
  // here.
  if (!outcome.cancelled && progress != nullptr) progress->Report(100);
  return outcome;
}
