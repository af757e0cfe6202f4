/*
 * Prints a document's pages by drawing each through the engine into bitmaps and painting them on a
 * QPrinter. PrintPages opens one painter on the printer and, for each index, reports progress,
 * starts a new sheet after the first page and calls PrintPage. PrintPage loads the page, fits it
 * into the printable area with FitPageRect and draws it in horizontal bands, PrintBandRows rows
 * each, through RenderBand. PrintSequence turns the print dialog's choices into that list of
 * indices, and UsePrintResolution is meant to run before the painter starts. Every failure ends up
 * in the PrintOutcome rather than stopping the whole job, except a refused sheet or a stop from
 * progress.
 */
#include "viewer/app/PagePrinter.h"

#include <QImage>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "viewer/doctools/ToolProgress.h"

namespace {

constexpr int kPrintFlags = FPDF_ANNOT | FPDF_PRINTING;

// Renders the part of the page at rows [top, top + rows) of a page drawn at
// size into an image; null when the engine refuses the bitmap.
QImage RenderBand(CPdfDocument& document, FPDF_PAGE page, int index, QSize size, int top,
                  int rows) {
  QImage band(size.width(), rows, QImage::Format_ARGB32_Premultiplied);
  // A band too large to allocate gives a null image, and the page is then reported as incomplete.
  if (band.isNull()) return {};
  // BGRA in memory is ARGB32 on this little-endian platform.
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(band.width(), band.height(), FPDFBitmap_BGRA,
                                           band.bits(), static_cast<int>(band.bytesPerLine()));
  // The engine's bitmap wraps the band's own buffer, so the engine writes straight into the
  // QImage's pixels.
  if (bitmap == nullptr) return {};
  // The white fill matters: parts the page leaves transparent print as white, and the Format_RGB32
  // reinterpretation below relies on every pixel being opaque.
  FPDFBitmap_FillRect(bitmap, 0, 0, band.width(), band.height(), 0xFFFFFFFF);
  // Drawn as the page view draws it, widgets' looks included.
  document.DrawPage(bitmap, page, index, {0, -top, size.width(), size.height()}, kPrintFlags);
  FPDFBitmap_Destroy(bitmap);
  // Drawn over opaque white: every pixel is opaque, so the printer gets an
  // image without an alpha channel.
  band.reinterpretAsFormat(QImage::Format_RGB32);
  return band;
}

// Draws one page into area; false when part of it could not be drawn.
bool PrintPage(QPainter& painter, CPdfDocument& document, int index, const QRect& area,
               qint64 maxBandBytes) {
  FPDF_PAGE page = FPDF_LoadPage(document.m_doc, index);
  if (page == nullptr) return false;
  const QSizeF points(FPDF_GetPageWidthF(page), FPDF_GetPageHeightF(page));
  // An empty target (zero page size or empty area) skips the loop, so the sheet stays blank and
  // the page counts as incomplete.
  const QRect target = FitPageRect(points, area);
  bool complete = !target.isEmpty();
  const int bandRows = PrintBandRows(target.width(), maxBandBytes);
  for (int top = 0; complete && top < target.height(); top += bandRows) {
    const int rows = std::min(bandRows, target.height() - top);
    const QImage band = RenderBand(document, page, index, target.size(), top, rows);
    if (band.isNull()) {
      complete = false;
      // The first refused band ends the page, and the rows below it stay unprinted.
      break;
    }
    painter.drawImage(QPoint(target.left(), target.top() + top), band);
  }
  // The page is closed on every path once it has loaded.
  FPDF_ClosePage(page);
  return complete;
}

}  // namespace

QRect FitPageRect(QSizeF page, const QRect& area) {
  if (page.width() <= 0 || page.height() <= 0 || area.isEmpty()) return {};
  // Example: a 612x792 page in a 2400x3000 area gives scale = min(3.92, 3.79) = 3.79, so width =
  // 2318 and height = 3000, centred at left (2400-2318)/2 = 41.
  const double scale = std::min(area.width() / page.width(), area.height() / page.height());
  // The clamp keeps at least one pixel and stops rounding from pushing past the area.
  const int width =
      std::clamp(static_cast<int>(std::lround(page.width() * scale)), 1, area.width());
  const int height =
      std::clamp(static_cast<int>(std::lround(page.height() * scale)), 1, area.height());
  return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
               width, height);
}

int PrintBandRows(int width, qint64 maxBandBytes) {
  // Four bytes per pixel, and a width of zero or less counts as 1. Example: width 2318 gives 9272
  // bytes per row, and 32 MiB / 9272 = 3618 rows.
  const qint64 rowBytes = std::max<qint64>(1, width) * 4;
  return static_cast<int>(std::clamp<qint64>(maxBandBytes / rowBytes, 1, INT_MAX));
}

void UsePrintResolution(QPrinter& printer) {
  if (printer.resolution() < kMinPrintDpi) printer.setResolution(kMinPrintDpi);
}

std::vector<int> PrintSequence(const QPrinter& printer, int pageCount) {
  std::vector<int> run;
  const QPageRanges ranges = printer.pageRanges();
  const bool ranged = printer.printRange() == QPrinter::PageRange && !ranges.isEmpty();
  for (int page = 1; page <= pageCount; ++page) {
    // The dialog's ranges are 1-based, and the indices stored are 0-based.
    if (!ranged || ranges.contains(page)) run.push_back(page - 1);
  }
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(run.begin(), run.end());
  // When the printer makes its own copies, each page is sent only once.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  std::vector<int> sequence;
  sequence.reserve(run.size() * static_cast<std::size_t>(copies));
  // Example: run {0,1} with 2 copies gives 0,1,0,1 when collated and 0,0,1,1 otherwise.
  if (printer.collateCopies()) {
    for (int copy = 0; copy < copies; ++copy)
      sequence.insert(sequence.end(), run.begin(), run.end());
  } else {
    for (int page : run) sequence.insert(sequence.end(), static_cast<std::size_t>(copies), page);
  }
  return sequence;
}

PrintOutcome PrintPages(CPdfDocument& document, const std::vector<int>& pages, QPrinter& printer,
                        qint64 maxBandBytes, ToolProgress* progress) {
  PrintOutcome outcome;
  QPainter painter;
  if (!painter.begin(&printer)) {
    outcome.notStarted = true;
    return outcome;
  }
  // The printable area in device pixels, at the printer's resolution.
  const QRect area(0, 0, printer.width(), printer.height());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (progress != nullptr &&
        !progress->Report(static_cast<int>(i * 100 / std::max<std::size_t>(1, pages.size())))) {
      outcome.stopped = true;
      break;
    }
    // The painter starts on the first sheet, so a new sheet is needed only from the second page
    // on.
    if (i > 0 && !printer.newPage()) {
      outcome.interrupted = true;
      break;
    }
    const int number = pages[i] + 1;
    // A page index that appears more than once, from copies, is reported only once.
    if (!PrintPage(painter, document, pages[i], area, maxBandBytes) &&
        std::find(outcome.incompletePages.begin(), outcome.incompletePages.end(), number) ==
            outcome.incompletePages.end())
      outcome.incompletePages.push_back(number);
  }
  // A failed end means the job could not be finished, even if every page was drawn.
  if (!painter.end()) outcome.interrupted = true;
  return outcome;
}
