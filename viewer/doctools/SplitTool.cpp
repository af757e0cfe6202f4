#include "viewer/doctools/SplitTool.h"

#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/OutputNames.h"

bool WriteSplitPart(FPDF_DOCUMENT doc, int first, int last, const QString& outputPath,
                    QString& error) {
  const QByteArray range = first == last
                               ? QByteArray::number(first)
                               : QByteArray::number(first) + '-' + QByteArray::number(last);
  return SaveImportedPages({{doc, range, QString::fromLatin1(range)}}, outputPath, error);
}

SplitOutcome SplitDocument(FPDF_DOCUMENT doc, int pageCount, bool eachPage,
                           const std::vector<PageRange>& ranges, const QString& folder,
                           const QString& stem) {
  std::vector<PageRange> parts;
  if (eachPage) {
    for (int page = 1; page <= pageCount; ++page) parts.push_back({page, page});
  } else {
    parts = ranges;
  }
  SplitOutcome outcome;
  for (const PageRange& r : parts) {
    const int last = LastPage(r, pageCount);
    const QString path = eachPage ? SplitPagePath(folder, stem, r.first)
                                  : SplitRangePath(folder, stem, r.first, last);
    QString error;
    if (!WriteSplitPart(doc, r.first, last, path, error))
      outcome.failures << path + QStringLiteral(": ") + error;
    ++outcome.parts;
  }
  return outcome;
}
