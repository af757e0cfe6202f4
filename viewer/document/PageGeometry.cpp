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
  return std::fabs(clamped - current) < kMinZoomChange ? current : clamped;
}

SizePx PagePixelSize(double widthPt, double heightPt, float zoom) {
  const SizePx size{ToPixels(widthPt, zoom), ToPixels(heightPt, zoom)};
  if (size.width == 0 || size.height == 0) return {};
  return size;
}

PointPx PageOrigin(SizePx client, SizePx page, int scrollX, int scrollY) {
  return {std::max(0, (client.width - page.width) / 2) - scrollX,
          std::max(0, (client.height - page.height) / 2) - scrollY};
}

int ScrollLimit(int pagePx, int clientPx) { return std::max(0, pagePx - clientPx); }

int ClampScroll(int offset, int pagePx, int clientPx) {
  return std::clamp(offset, 0, ScrollLimit(pagePx, clientPx));
}

PageTransform PageTransform::Upright(double widthPt, double heightPt) {
  return {{0, heightPt}, {widthPt, 0}, {0, -heightPt}};
}

namespace {

// A page point as fractions of the drawn page's width and height from its
// top-left corner (0 to 1 on the page).
PagePoint Fractions(PagePoint point, const PageTransform& page) {
  const PagePoint& w = page.acrossWidth;
  const PagePoint& h = page.acrossHeight;
  const double det = w.x * h.y - h.x * w.y;
  if (det == 0 || std::isnan(det)) return {};
  const double dx = point.x - page.topLeft.x;
  const double dy = point.y - page.topLeft.y;
  return {(dx * h.y - h.x * dy) / det, (w.x * dy - dx * w.y) / det};
}

}  // namespace

PointPx PageToClient(PagePoint point, PointPx origin, SizePx drawn, const PageTransform& page) {
  const PagePoint f = Fractions(point, page);
  return {origin.x + SaturatedPixels(f.x * drawn.width),
          origin.y + SaturatedPixels(f.y * drawn.height)};
}

PagePoint ClientToPage(PointPx point, PointPx origin, SizePx drawn, const PageTransform& page) {
  if (drawn.width <= 0 || drawn.height <= 0) return page.topLeft;
  const double u = std::clamp(static_cast<double>(point.x - origin.x) / drawn.width, 0.0, 1.0);
  const double v = std::clamp(static_cast<double>(point.y - origin.y) / drawn.height, 0.0, 1.0);
  return {page.topLeft.x + u * page.acrossWidth.x + v * page.acrossHeight.x,
          page.topLeft.y + u * page.acrossWidth.y + v * page.acrossHeight.y};
}

RectPx PageRectToClient(PageRect rect, PointPx origin, SizePx drawn, const PageTransform& page) {
  const PagePoint corners[] = {
      Fractions({rect.left, rect.top}, page), Fractions({rect.right, rect.top}, page),
      Fractions({rect.left, rect.bottom}, page), Fractions({rect.right, rect.bottom}, page)};
  double left = corners[0].x;
  double right = left;
  double top = corners[0].y;
  double bottom = top;
  for (const PagePoint& c : corners) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  return {origin.x + SaturatedPixels(left * drawn.width),
          origin.y + SaturatedPixels(top * drawn.height),
          SaturatedPixels((right - left) * drawn.width),
          SaturatedPixels((bottom - top) * drawn.height)};
}

SquarePx StatePictureSquare(PageRect widget, PointPx origin, SizePx drawn,
                            const PageTransform& page) {
  const RectPx r = PageRectToClient(widget, origin, drawn, page);
  const int side = std::max(std::min(r.width, r.height), kMinStatePicture);
  return {r.left + (r.width - side) / 2, r.top + (r.height - side) / 2, side};
}

WheelAction DecideWheel(bool ctrlHeld, int delta, int scrollY, int scrollLimitY, int currentPage,
                        int pageCount) {
  if (ctrlHeld) return delta > 0 ? WheelAction::ZoomIn : WheelAction::ZoomOut;
  if (delta < 0) {
    if (scrollY < scrollLimitY) return WheelAction::ScrollDown;
    return currentPage + 1 < pageCount ? WheelAction::NextPage : WheelAction::None;
  }
  if (scrollY > 0) return WheelAction::ScrollUp;
  return currentPage > 0 ? WheelAction::PreviousPage : WheelAction::None;
}

std::vector<PageRect> MergeIntoLines(const std::vector<PageRect>& rects) {
  std::vector<PageRect> lines;
  bool haveLine = false;
  PageRect line;
  for (const PageRect& r : rects) {
    if (!(r.right > r.left && r.top > r.bottom)) continue;
    if (!haveLine) {
      line = r;
      haveLine = true;
      continue;
    }
    const double lineCentre = (line.top + line.bottom) / 2;
    const double centre = (r.top + r.bottom) / 2;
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
