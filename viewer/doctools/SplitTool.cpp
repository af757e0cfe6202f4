#include "viewer/doctools/SplitTool.h"

#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/QpdfModule.h"

namespace {

bool WritePages(const OvidexQpdfSource& source, int first, int last, const QString& outputPath,
                QString& error) {
  return CopyPagesWithQpdf({source}, {{0, first - 1, last - 1}}, outputPath, error);
}

}  // namespace

bool WriteSplitPart(FPDF_DOCUMENT doc, const OpenedBytes& opened, int first, int last,
                    const QString& outputPath, QString& error) {
  QByteArray storage;
  OvidexQpdfSource source;
  return OpenDocumentSource(doc, opened, storage, source, error) &&
         WritePages(source, first, last, outputPath, error);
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
  const bool readable = OpenDocumentSource(doc, opened, storage, source, sourceError);
  for (const PageRange& r : parts) {
    const int last = LastPage(r, pageCount);
    const QString path = eachPage ? SplitPagePath(folder, stem, r.first)
                                  : SplitRangePath(folder, stem, r.first, last);
    QString error = sourceError;
    if (!readable || !WritePages(source, r.first, last, path, error))
      outcome.failures << path + QStringLiteral(": ") + error;
    ++outcome.parts;
  }
  return outcome;
}
