/*
 * Converts between page points and window pixels for a viewer that shows one page at a time. It
 * covers the zoom limits, the page's drawn size and its centred origin, scroll clamping, and point
 * mapping in both directions with y flipped, since page y grows upward and client y grows
 * downward. It also decides what a wheel turn does and merges text rectangles into lines. Callers
 * take PagePixelSize and PageOrigin first and pass their results to the mapping functions.
 */
#include "viewer/document/PageGeometry.h"

#include <algorithm>
#include <cmath>

namespace pagegeom {

namespace {

// Beyond this a page is no longer drawable; capping keeps int arithmetic
// (origins, shadow, engine render offsets at 2x device ratio) in range.
constexpr double kMaxPageSidePx = 1 << 22;

int ToPixels(double points, float zoom) {
  const double px = points * static_cast<double>(zoom);
  // A zero or negative size gives 0, which PagePixelSize turns into an empty size.
  if (!(px > 0)) return 0;  // also NaN
  return static_cast<int>(std::min(px, kMaxPageSidePx));
}

// Page points scaled to pixels can be anything a file says (a widget or a
// glyph at 1e30): they are held to a range whose sums with origins and
// halvings stay well inside int, and far outside any window, so drawing
// clips them.
constexpr double kMaxCoordinatePx = 1 << 28;

int SaturatedPixels(double px) {
  if (std::isnan(px)) return 0;
  return static_cast<int>(std::clamp(px, -kMaxCoordinatePx, kMaxCoordinatePx));
}

}  // namespace

float ClampZoom(float factor) {
  if (std::isnan(factor)) return kMinZoom;
  return std::clamp(factor, kMinZoom, kMaxZoom);
}

float NextZoom(float current, float requested) {
  const float clamped = ClampZoom(requested);
  // A change smaller than kMinZoomChange keeps the current value, so a request that only drifts by
  // a rounding step causes no zoom.
  return std::fabs(clamped - current) < kMinZoomChange ? current : clamped;
}

SizePx PagePixelSize(double widthPt, double heightPt, float zoom) {
  const SizePx size{ToPixels(widthPt, zoom), ToPixels(heightPt, zoom)};
  if (size.width == 0 || size.height == 0) return {};
  return size;
}

PointPx PageOrigin(SizePx client, SizePx page, int scrollX, int scrollY) {
  // A page smaller than the client is centred; a larger one starts at 0 and moves by the scroll.
  // Example: client 800, page 600, scroll 0 gives x 100.
  return {std::max(0, (client.width - page.width) / 2) - scrollX,
          std::max(0, (client.height - page.height) / 2) - scrollY};
}

int ScrollLimit(int pagePx, int clientPx) { return std::max(0, pagePx - clientPx); }

int ClampScroll(int offset, int pagePx, int clientPx) {
  return std::clamp(offset, 0, ScrollLimit(pagePx, clientPx));
}

PointPx PageToClient(PagePoint point, PointPx origin, SizePx drawn, double pageWidthPt,
                     double pageHeightPt) {
  // Page y 0 is the bottom edge. Example: a 792pt page drawn 1584px high puts y 792 at origin.y
  // and y 0 at origin.y plus 1584.
  return {origin.x + SaturatedPixels(point.x * drawn.width / pageWidthPt),
          origin.y + SaturatedPixels((pageHeightPt - point.y) * drawn.height / pageHeightPt)};
}

SquarePx StatePictureSquare(PageRect widget, PointPx origin, SizePx drawn, double pageWidthPt,
                            double pageHeightPt) {
  const double sx = drawn.width / pageWidthPt;
  const double sy = drawn.height / pageHeightPt;
  const int width = SaturatedPixels((widget.right - widget.left) * sx);
  const int height = SaturatedPixels((widget.top - widget.bottom) * sy);
  // The side is never below kMinStatePicture. A narrower widget gets a negative offset, so the
  // square spreads past the widget's edges around its centre.
  const int side = std::max(std::min(width, height), kMinStatePicture);
  return {origin.x + SaturatedPixels(widget.left * sx) + (width - side) / 2,
          origin.y + SaturatedPixels((pageHeightPt - widget.top) * sy) + (height - side) / 2, side};
}

PagePoint ClientToPage(PointPx point, PointPx origin, SizePx drawn, double pageWidthPt,
                       double pageHeightPt) {
  const double x = (point.x - origin.x) * pageWidthPt / drawn.width;
  const double y = pageHeightPt - (point.y - origin.y) * pageHeightPt / drawn.height;
  // A click outside the page maps to its nearest edge.
  return {std::clamp(x, 0.0, pageWidthPt), std::clamp(y, 0.0, pageHeightPt)};
}

WheelAction DecideWheel(bool ctrlHeld, int delta, int scrollY, int scrollLimitY, int currentPage,
                        int pageCount) {
  if (ctrlHeld) return delta > 0 ? WheelAction::ZoomIn : WheelAction::ZoomOut;
  if (delta < 0) {
    if (scrollY < scrollLimitY) return WheelAction::ScrollDown;
    return currentPage + 1 < pageCount ? WheelAction::NextPage : WheelAction::None;
  }
  // A positive delta scrolls up, and at the top it turns to the previous page.
  if (scrollY > 0) return WheelAction::ScrollUp;
  return currentPage > 0 ? WheelAction::PreviousPage : WheelAction::None;
}

std::vector<PageRect> MergeIntoLines(const std::vector<PageRect>& rects) {
  std::vector<PageRect> lines;
  bool haveLine = false;
  PageRect line;
  for (const PageRect& r : rects) {
    // Empty, inverted and NaN rectangles are skipped.
    if (!(r.right > r.left && r.top > r.bottom)) continue;
    if (!haveLine) {
      line = r;
      haveLine = true;
      continue;
    }
    const double lineCentre = (line.top + line.bottom) / 2;
    const double centre = (r.top + r.bottom) / 2;
    // A rectangle joins the line when its centre lies within 60% of the line's height. Example: a
    // line from 100 to 110 (centre 105) takes 102 to 112 (centre 107) but not 120 to 130. Only the
    // last line is compared, so input order matters.
    if (std::fabs(line.top - line.bottom) * 0.6 > std::fabs(lineCentre - centre)) {
      line.left = std::min(line.left, r.left);
      line.top = std::max(line.top, r.top);
      line.right = std::max(line.right, r.right);
      line.bottom = std::min(line.bottom, r.bottom);
    } else {
      lines.push_back(line);
      line = r;
    }
  }
  if (haveLine) lines.push_back(line);
  return lines;
}

}  // namespace pagegeom
