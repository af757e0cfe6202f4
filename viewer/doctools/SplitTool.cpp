#include "viewer/doctools/SplitTool.h"

#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/QpdfModule.h"

namespace {

bool WritePages(const OvidexQpdfSource& source, const QString& name, int first, int last,
                const QString& outputPath, OvidexQpdfCopyReport& report, QString& error) {
  return CopyPagesWithQpdf({source}, {name}, {{0, first - 1, last - 1}}, outputPath, report, error);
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
  std::vector<PageRange> parts;
  if (eachPage) {
    for (int page = 1; page <= pageCount; ++page) parts.push_back({page, page});
  } else {
    parts = ranges;
  }
  SplitOutcome outcome;
  // The document is read once for every part.
  QByteArray storage;
  OvidexQpdfSource source;
  QString sourceError;
  const bool readable = OpenSplitSource(doc, opened, pageCount, storage, source, sourceError);
  for (const PageRange& r : parts) {
    const int last = LastPage(r, pageCount);
    const QString path = eachPage ? SplitPagePath(folder, stem, r.first)
                                  : SplitRangePath(folder, stem, r.first, last);
    QString error = sourceError;
    OvidexQpdfCopyReport report{0, -1, 0};
    if (!readable || !WritePages(source, opened.path, r.first, last, path, report, error)) {
      // A page tree that disagrees with itself refuses every part alike.
      if (report.disagreeingSource >= 0) {
        outcome = {};
        outcome.refusal = error;
        return outcome;
      }
      outcome.failures << path + QStringLiteral(": ") + error;
    }
    outcome.signaturesNotCarried += report.signaturesNotCarried;
    ++outcome.parts;
  }
  return outcome;
}
