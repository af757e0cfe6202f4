// Prints a document's pages through the PDF engine onto a QPrinter: each page
// fitted into the printable area with its aspect ratio kept and centred,
// drawn as the page view draws it (widgets' looks included, annotations
// without the Print flag left out) in bands at the printer's resolution (the
// engine draws only into bitmaps here), one sheet per page.
#pragma once

#include <QRect>
#include <QSizeF>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/PdfDocument.h"

class QPrinter;
class ToolProgress;

struct PrintOutcome {
  // The job could not start (the printer or its output file refused it).
  bool notStarted = false;
  // The job ended early or could not be finished (a new sheet or the end of
  // the job failed).
  bool interrupted = false;
  // The user stopped the job: the sheets before it are printed (Qt's
  // printers cannot take back what they were given).
  bool stopped = false;
  // 1-based numbers of the pages that were not drawn in full: the engine
  // could not load them or a band's bitmap was refused.
  std::vector<int> incompletePages;

  bool ok() const { return !notStarted && !interrupted && incompletePages.empty(); }
};

// The largest rectangle of the page's proportions (page size in any unit)
// inside area, centred in it.
QRect FitPageRect(QSizeF page, const QRect& area);

// Bands of a printed page stay below this many bytes.
constexpr qint64 kMaxPrintBandBytes = 32 * 1024 * 1024;

// The band height in rows for a band width (at least one row).
int PrintBandRows(int width, qint64 maxBandBytes = kMaxPrintBandBytes);

// Page images are never printed below this resolution (dots per inch).
constexpr int kMinPrintDpi = 300;

// Raises the printer's resolution to kMinPrintDpi when it is lower: Qt's PDF
// and CUPS output report 72 dpi, which would print the pages as coarse
// images.
void UsePrintResolution(QPrinter& printer);

// The pages a job prints, 0-based, in printing order, as the print dialog
// left the printer: its page range (every page when none was chosen),
// reversed when the last page comes first, and repeated for each copy that
// the printer does not make itself (collated: whole runs; else each page
// copies times). Pages outside 1..pageCount are left out.
std::vector<int> PrintSequence(const QPrinter& printer, int pageCount);

// Prints the pages of document (0-based indices, in that order) on printer,
// one sheet each, also for pages that cannot be loaded (left empty and
// reported). progress (null: none) hears how far the job is before each
// page, and stops it there.
PrintOutcome PrintPages(CPdfDocument& document, const std::vector<int>& pages, QPrinter& printer,
                        qint64 maxBandBytes = kMaxPrintBandBytes, ToolProgress* progress = nullptr);
