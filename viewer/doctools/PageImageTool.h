// Pages of a document rendered and written as PNG or JPEG files. The engine
// renders on the calling thread; encoding and writing run on worker threads
// while the next page renders.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "pdfium_api.h"

// Largest image the tool renders: a side of 32767 pixels and 2^27 pixels in
// all (512 MiB of bitmap).
constexpr int kMaxImageSide = 32767;
constexpr long long kMaxImagePixels = 1LL << 27;

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The pixel size of a page of widthPt x heightPt points at dpi, truncated
// toward zero; nullopt when a side is below one pixel or the image would
// exceed the limits above.
std::optional<PixelSize> PageImageSize(double widthPt, double heightPt, int dpi);

// Renders page pageIndex of doc at dpi on white, annotations drawn, without
// an alpha channel; a null image with error when the page does not load or
// is too large.
QImage RenderPageImage(FPDF_DOCUMENT doc, int pageIndex, int dpi, QString& error);

// Renders page pageIndex of doc at dpi and writes it to path in format;
// false with error when either fails.
bool WritePageImage(FPDF_DOCUMENT doc, int pageIndex, const QString& path, const QString& format,
                    int dpi, QString& error);

struct ImageOutcome {
  int requested = 0;     // pages asked for
  QStringList failures;  // one line per page that was not written
};

// Writes the pages at indices into folder as "page.<ext>" when single, else
// "page_pNNN.<ext>"; format is "PNG" or "JPEG" (quality 90), ext its lower
// case. Files of the same name are replaced.
ImageOutcome SavePageImages(FPDF_DOCUMENT doc, const std::vector<int>& indices,
                            const QString& folder, const QString& format, int dpi, bool single);
