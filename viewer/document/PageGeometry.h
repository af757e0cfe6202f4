// The page view's arithmetic, free of widgets and of the PDF engine: zoom
// limits, where the page sits in the window, scroll limits, what a wheel notch
// does, page/client coordinate conversion and the merging of text rectangles
// into highlight lines. Kept apart so each rule can be checked on its own.
#pragma once

#include <vector>

namespace pagegeom {

constexpr float kMinZoom = 0.1f;
constexpr float kMaxZoom = 8.0f;
constexpr float kMinZoomChange = 0.001f;
constexpr float kZoomInStep = 1.25f;
constexpr float kZoomOutStep = 0.8f;
constexpr int kLineScroll = 30;
constexpr int kWheelScroll = 90;
constexpr int kArrowKeyScroll = 40;
constexpr int kShadowOffset = 4;

struct SizePx {
  int width = 0;
  int height = 0;
  bool operator==(const SizePx&) const = default;
};

struct PointPx {
  int x = 0;
  int y = 0;
  bool operator==(const PointPx&) const = default;
};

struct PagePoint {
  double x = 0;
  double y = 0;
};

// A rectangle in page points, PDF orientation (top > bottom).
struct PageRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const PageRect&) const = default;
};

// factor clamped to [kMinZoom, kMaxZoom].
float ClampZoom(float factor);

// The zoom to store when `requested` is asked for at `current`, or `current`
// itself when the clamped request differs by less than kMinZoomChange.
float NextZoom(float current, float requested);

// Page size in points times zoom, truncated; 0 by 0 for a non-positive size.
// Absurd page sizes are capped so the pixel arithmetic stays in range.
SizePx PagePixelSize(double widthPt, double heightPt, float zoom);

// Top-left corner of the page in the client area: centred while it is
// smaller than the client, else at the edge moved by the scroll offsets.
PointPx PageOrigin(SizePx client, SizePx page, int scrollX, int scrollY);

// Largest scroll offset along one axis: max(0, page - client).
int ScrollLimit(int pagePx, int clientPx);

// offset brought into [0, ScrollLimit(pagePx, clientPx)].
int ClampScroll(int offset, int pagePx, int clientPx);

// Where page space lies on the drawn page, whatever the page's rotation and
// boxes: the page point at the drawn page's top-left corner, and the steps
// in page space across the drawn page's whole width and whole height. The
// engine gives it for each page (EnginePageTransform); one transform serves
// drawing, hit-testing and highlights alike.
struct PageTransform {
  PagePoint topLeft;
  PagePoint acrossWidth;
  PagePoint acrossHeight;
  // An unrotated page whose box starts at (0, 0).
  static PageTransform Upright(double widthPt, double heightPt);
};

// Client pixel of a page point, for a page drawn at `origin` with pixel size
// `drawn`.
PointPx PageToClient(PagePoint point, PointPx origin, SizePx drawn, const PageTransform& page);

// Page point under a client pixel, clamped to the page.
PagePoint ClientToPage(PointPx point, PointPx origin, SizePx drawn, const PageTransform& page);

// The client pixels a page rectangle covers (its corners' bounding box).
struct RectPx {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const RectPx&) const = default;
};
RectPx PageRectToClient(PageRect rect, PointPx origin, SizePx drawn, const PageTransform& page);

// Where a signature-state picture goes over a widget: the largest square
// that fits the widget's pixel size (at least kMinStatePicture on a side),
// centred in it.
constexpr int kMinStatePicture = 8;
struct SquarePx {
  int x = 0;
  int y = 0;
  int side = 0;
  bool operator==(const SquarePx&) const = default;
};
SquarePx StatePictureSquare(PageRect widget, PointPx origin, SizePx drawn,
                            const PageTransform& page);

enum class WheelAction { None, ZoomIn, ZoomOut, ScrollUp, ScrollDown, PreviousPage, NextPage };

// What one wheel notch does: zoom with Ctrl; otherwise scroll by kWheelScroll,
// or turn the page when already at the top (away from the user) or bottom
// (towards the user). delta > 0 is away from the user.
WheelAction DecideWheel(bool ctrlHeld, int delta, int scrollY, int scrollLimitY, int currentPage,
                        int pageCount);

// Joins text rectangles (in engine order) into one bar per line: a rectangle
// joins the current line when its vertical centre lies within 0.6 of the
// line's height from the line's centre. Empty or inverted rectangles are
// dropped first.
std::vector<PageRect> MergeIntoLines(const std::vector<PageRect>& rects);

}  // namespace pagegeom
