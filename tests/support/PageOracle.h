// Where the PDF engine itself puts page points on the drawn page
// (FPDF_PageToDevice, which follows /Rotate and the page's boxes): the
// oracle for where the page view draws, hits and highlights.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/PageGeometry.h"

namespace pageoracle {

// The client pixel of page point (x, y) of page index, drawn at origin with
// pixel size drawn.
inline QPoint DevicePoint(FPDF_DOCUMENT doc, int index, pagegeom::PointPx origin,
                          pagegeom::SizePx drawn, double x, double y) {
  QPoint p(-1, -1);
  if (FPDF_PAGE page = FPDF_LoadPage(doc, index)) {
    int dx = 0;
    int dy = 0;
    if (FPDF_PageToDevice(page, origin.x, origin.y, drawn.width, drawn.height, 0, x, y, &dx, &dy))
      p = QPoint(dx, dy);
    FPDF_ClosePage(page);
  }
  return p;
}

// The client pixels a page rectangle covers.
inline QRect DeviceRect(FPDF_DOCUMENT doc, int index, pagegeom::PointPx origin,
                        pagegeom::SizePx drawn, const pagegeom::PageRect& r) {
  const QPoint a = DevicePoint(doc, index, origin, drawn, r.left, r.top);
  const QPoint b = DevicePoint(doc, index, origin, drawn, r.right, r.bottom);
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

// The centres of the first and the last character of word on page index, in
// client pixels; (-1, -1) twice when the page does not hold it.
inline std::pair<QPoint, QPoint> WordEnds(FPDF_DOCUMENT doc, int index, pagegeom::PointPx origin,
                                          pagegeom::SizePx drawn, const QString& word) {
  std::pair<QPoint, QPoint> ends{QPoint(-1, -1), QPoint(-1, -1)};
  FPDF_PAGE page = FPDF_LoadPage(doc, index);
  if (page == nullptr) return ends;
  FPDF_TEXTPAGE text = FPDFText_LoadPage(page);
  const int count = text != nullptr ? FPDFText_CountChars(text) : 0;
  std::vector<unsigned short> buffer(static_cast<std::size_t>(count) + 1, 0);
  if (count > 0) FPDFText_GetText(text, 0, count, buffer.data());
  const int at = static_cast<int>(
      QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data())).indexOf(word));
  const auto centre = [&](int i) {
    double l = 0, r = 0, b = 0, t = 0;
    FPDFText_GetCharBox(text, i, &l, &r, &b, &t);
    return DevicePoint(doc, index, origin, drawn, (l + r) / 2, (b + t) / 2);
  };
  if (at >= 0) ends = {centre(at), centre(at + static_cast<int>(word.size()) - 1)};
  if (text != nullptr) FPDFText_ClosePage(text);
  FPDF_ClosePage(page);
  return ends;
}

}  // namespace pageoracle
