// The four signature-state pictures: drawings of our own kept as SVG in the
// program's resources, 1024 by 1024 units with transparency.
#pragma once

#include <QImage>
#include <map>
#include <memory>

#include "viewer/document/SignatureRecord.h"

class QSvgRenderer;

constexpr int IDB_SIG_VALID = 1201;
constexpr int IDB_SIG_INVALID = 1202;
constexpr int IDB_SIG_UNKNOWN = 1203;
constexpr int IDB_SIG_PENDING = 1204;

// One state picture, rasterised at the size it is shown: a full-size copy
// scaled down would cost a 1024 by 1024 render (some 20 ms) per picture for
// nothing, and that on the paint that first shows a signed page.
class CStatePicture {
 public:
  CStatePicture() = default;
  // Reads the drawing of resource id; null when it is missing or invalid.
  explicit CStatePicture(int id);

  bool IsNull() const { return m_drawing == nullptr; }

  // The picture as side by side pixels with transparency, at most 1024 (a
  // larger square draws that image scaled up); null when IsNull() or side < 1.
  // The images of the last few sides asked for are kept: a page's widgets
  // come in a few sizes, drawn at every paint. The reference lasts until the
  // next call.
  const QImage& Image(int side) const;

 private:
  std::shared_ptr<QSvgRenderer> m_drawing;
  mutable std::map<int, QImage> m_images;  // by side
};

// The status icons' state picture of resource id (IDB_SIG_VALID to
// IDB_SIG_PENDING): the four are read on the first use in the process and
// kept for its life. Called from the GUI thread only.
const CStatePicture& StatePicture(int id);

// The picture that shows state: pending, else valid (0), invalid (1) or
// undetermined (any other code).
int StatePictureId(const SignatureState& state);
