// Pages of a document rendered and written as PNG or JPEG files. The engine
// renders each page on the calling thread in bands of rows, and the encoder
// takes each band as it comes, so a page of any size needs only a few bands
// of memory. Encoding runs on worker threads while the next bands render.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "pdfium_api.h"
#include "viewer/doctools/RowImageWriter.h"

// Largest side the tool writes (JPEG's limit, taken for PNG as well).
constexpr int kMaxImageSide = RowImageWriter::kMaxSide;

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The pixel size of a page of widthPt x heightPt points at dpi, truncated
// toward zero; nullopt when a side is below one pixel or above kMaxImageSide.
std::optional<PixelSize> PageImageSize(double widthPt, double heightPt, int dpi);

// The rows of one band of an image width pixels wide: as many as fit the
// band's budget of bytes, at least one.
int BandRows(int width);

// How the images are encoded: PNG's zlib level (0-9), and the threads that
// encode while the calling thread renders (0: the calling thread encodes
// each band itself; -1: one for each core).
struct ImageEncoding {
  int pngLevel = 6;
  int threads = -1;
};

class CDecidedPages;

namespace platform {
class MappedFile;
}

// The page view's document: the engine's document and its form-fill handle
// (null when it has none), whose form fields are drawn over the page, and
// the copies of its pages that serve without the form (null: the engine's
// copies); the mapping the engine reads it from (null: none) and its file,
// whose change while it was read leaves the page's image unwritten.
struct PageSource {
  FPDF_DOCUMENT doc = nullptr;
  FPDF_FORMHANDLE form = nullptr;
  CDecidedPages* decided = nullptr;
  const platform::MappedFile* mapped = nullptr;
  QString path = {};
};

// Renders page pageIndex at dpi on white, annotations and form fields
// drawn, and writes it to path in format ("PNG" or "JPEG", quality 90).
// False with error when the page does not load, is too large, or cannot be
// written; nothing is left at path then.
bool WritePageImage(const PageSource& source, int pageIndex, const QString& path,
                    const QString& format, int dpi, QString& error,
                    const ImageEncoding& encoding = {});

struct ImageOutcome {
  int requested = 0;     // pages asked for
  QStringList failures;  // one line per page that was not written
  // Stopped by the user: the pages from there on were not written.
  bool stopped = false;
  int written = 0;  // pages written
  // Why the run ended early though nobody stopped it: the document changed
  // on disk while it was read (the pages from there on were not written).
  QString refusal;
};

class ToolProgress;

// Writes the pages at indices into folder as "page.<ext>" when single, else
// "page_pNNN.<ext>"; format is "PNG" or "JPEG" (quality 90), ext its lower
// case. Files of the same name are replaced. progress (null: none) hears
// how far the run is before each page, and stops it there.
ImageOutcome SavePageImages(const PageSource& source, const std::vector<int>& indices,
                            const QString& folder, const QString& format, int dpi, bool single,
                            const ImageEncoding& encoding = {}, ToolProgress* progress = nullptr);
