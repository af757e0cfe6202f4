// Pages of a document written into separate new PDF files.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "pdfium_api.h"
#include "viewer/doctools/PageRanges.h"
#include "viewer/doctools/QpdfModule.h"

class ToolProgress;

// Writes pages first..last (1-based) of doc, read from the bytes it was
// opened from (see OpenDocumentSource), to outputPath with their form
// fields and looks; signed signature fields come unsigned. pageCount is the
// document's pages as the engine counts them. False with error when the
// document's page tree holds other pages, or the copy or the save fails;
// nothing is left at outputPath then.
bool WriteSplitPart(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount, int first,
                    int last, const QString& outputPath, QString& error);

struct SplitOutcome {
  int parts = 0;  // ranges processed
  bool cancelled = false;
  QStringList failures;  // one line per part that could not be written
  // Signed signature fields written unsigned, over all parts.
  int signaturesNotCarried = 0;
  // Set when the document's page tree holds other pages than the engine
  // counts: nothing was written.
  QString refusal;
};

// One file per page (eachPage) or per range into folder, named after stem;
// ranges with last == -1 end at pageCount.
SplitOutcome SplitDocument(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount,
                           bool eachPage, const std::vector<PageRange>& ranges,
                           const QString& folder, const QString& stem);

// A split in two steps: PrepareSplit reads the document as qpdf will (on
// the engine's thread); RunSplit writes the parts through qpdf alone, on
// any thread, while progress (if given) hears how far it is and may stop
// it: the part being written is left out whole, the parts written before
// stay (outcome.cancelled says so). The opened bytes must stay in place
// until the run ends.
struct SplitPart {
  int first;
  int last;
  QString path;
};
struct SplitJob {
  QByteArray storage;
  OvidexQpdfSource source;
  QString name;
  const platform::MappedFile* mapped = nullptr;  // the opened bytes' mapping (null: none)
  QString sourceError;                           // set when the document could not be read
  std::vector<SplitPart> parts;
};
void PrepareSplit(FPDF_DOCUMENT doc, const OpenedBytes& opened, int pageCount, bool eachPage,
                  const std::vector<PageRange>& ranges, const QString& folder, const QString& stem,
                  SplitJob& job);
SplitOutcome RunSplit(const SplitJob& job, ToolProgress* progress = nullptr);
