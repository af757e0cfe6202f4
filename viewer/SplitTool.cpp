/*
 * Splits a PDF into new documents, one per page or one per given range. SplitDocument names each
 * part's file in folder from stem and the page numbers and hands it to WriteSplitPart.
 * WriteSplitPart imports those pages into a new PDFium document and saves it without incremental
 * update. Failures are collected by path while the remaining parts are still written.
 */
#include "viewer/SplitTool.h"

#include "viewer/FileWrite.h"
#include "viewer/OutputNames.h"
#include "viewer/PdfHandles.h"

bool WriteSplitPart(FPDF_DOCUMENT doc, int first, int last, const QString& outputPath,
                    QString& error) {
  const pdfhandle::Document part(FPDF_CreateNewDocument());
  if (!part) {
    error = QStringLiteral("PDF 문서 생성에 실패했습니다.");
    return false;
  }
  // PDFium's page-range text counts pages from 1: page 3 alone is "3", and pages 2 to 5 are "2-5".
  const QByteArray range = first == last
                               ? QByteArray::number(first)
                               : QByteArray::number(first) + '-' + QByteArray::number(last);
  // Index 0 inserts the pages at the start of the new, empty document.
  if (!FPDF_ImportPages(part.get(), doc, range.constData(), 0)) {
    error = QStringLiteral("페이지를 가져오지 못했습니다: ") + QString::fromLatin1(range);
    return false;
  }
  return SaveDocumentAs(part.get(), FPDF_NO_INCREMENTAL, outputPath, error);
}

SplitOutcome SplitDocument(FPDF_DOCUMENT doc, int pageCount, bool eachPage,
                           const std::vector<PageRange>& ranges, const QString& folder,
                           const QString& stem) {
  std::vector<PageRange> parts;
  if (eachPage) {
    // Pages are numbered from 1, matching the range text.
    for (int page = 1; page <= pageCount; ++page) parts.push_back({page, page});
  } else {
    parts = ranges;
  }
  SplitOutcome outcome;
  for (const PageRange& r : parts) {
    // A last of -1 means through the final page. For example, first 4 in a 10-page document writes
    // 4-10.
    const int last = r.last == -1 ? pageCount : r.last;
    const QString path = eachPage ? SplitPagePath(folder, stem, r.first)
                                  : SplitRangePath(folder, stem, r.first, last);
    QString error;
    if (!WriteSplitPart(doc, r.first, last, path, error))
      outcome.failures << path + QStringLiteral(": ") + error;
    // parts counts every attempt, failed ones included.
    ++outcome.parts;
  }
  return outcome;
}
