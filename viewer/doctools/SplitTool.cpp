#include "viewer/doctools/SplitTool.h"

#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/QpdfModule.h"
#include "viewer/doctools/ToolProgress.h"

namespace {

bool WritePages(const OvidexQpdfSource& source, const QString& name, int first, int last,
                const QString& outputPath, OvidexQpdfCopyReport& report, QString& error,
                ToolProgress* progress = nullptr) {
  return CopyPagesWithQpdf({source}, {name}, {{0, first - 1, last - 1}}, outputPath, report, error,
                           progress);
}

// The open document as qpdf reads it, its pages as the engine counts them.
bool OpenSplitSource(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount,
                     QByteArray& storage, OvidexQpdfSource& source, QString& error) {
  if (!OpenDocumentSource(doc, opened, storage, source, error)) return false;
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
         WritePages(source, opened.path, first, last, outputPath, report, error);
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
    for (int page = 1; page <= pageCount; ++page) parts.push_back({page, page});
  } else {
    parts = ranges;
  }
  for (const PageRange& r : parts) {
    const int last = LastPage(r, pageCount);
    job.parts.push_back({r.first, last,
                         eachPage ? SplitPagePath(folder, stem, r.first)
                                  : SplitRangePath(folder, stem, r.first, last)});
  }
  job.name = opened.path;
  // The document is read once for every part.
  if (!OpenSplitSource(doc, opened, pageCount, job.storage, job.source, job.sourceError) &&
      job.sourceError.isEmpty())
    job.sourceError = QStringLiteral("PDF 문서 생성에 실패했습니다.");
}

SplitOutcome RunSplit(const SplitJob& job, ToolProgress* progress) {
  SplitOutcome outcome;
  const int count = static_cast<int>(job.parts.size());
  for (int i = 0; i < count; ++i) {
    const SplitPart& part = job.parts[static_cast<std::size_t>(i)];
    if (progress != nullptr && !progress->Report(100 * i / count)) {
      outcome.cancelled = true;
      return outcome;
    }
    QString error = job.sourceError;
    OvidexQpdfCopyReport report{0, -1, 0, -1, 0};
    // Each part's share of the progress, for the copy to fill.
    ToolProgress partProgress([&](int percent) {
      if (progress != nullptr && !progress->Report((100 * i + percent) / count))
        partProgress.Stop();
    });
    if (!job.sourceError.isEmpty() || !WritePages(job.source, job.name, part.first, part.last,
                                                  part.path, report, error, &partProgress)) {
      if (partProgress.Stopped() || (progress != nullptr && progress->Stopped())) {
        outcome.cancelled = true;
        return outcome;
      }
      // A page tree that disagrees with itself, or a form nested too deep,
      // refuses every part alike.
      if (report.disagreeingSource >= 0 || report.tooDeepSource >= 0) {
        outcome = {};
        outcome.refusal = error;
        return outcome;
      }
      outcome.failures << part.path + QStringLiteral(": ") + error;
    }
    outcome.signaturesNotCarried += report.signaturesNotCarried;
    ++outcome.parts;
  }
  if (progress != nullptr) progress->Report(100);
  return outcome;
}
