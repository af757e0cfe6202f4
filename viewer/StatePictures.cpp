#include "viewer/StatePictures.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitStateResources() { Q_INIT_RESOURCE(SignatureStates); }

namespace {

// The drawings' own size: larger pictures are this image scaled up.
constexpr int kDrawingSide = 1024;

}  // namespace

CStatePicture::CStatePicture(int id) {
  // The pictures live in a static library: register them before first use.
  static const bool registered = [] {
    InitStateResources();
    return true;
  }();
  (void)registered;
  auto drawing = std::make_shared<QSvgRenderer>(QStringLiteral(":/sigstate/%1.svg").arg(id));
  if (drawing->isValid()) m_drawing = std::move(drawing);
}

const QImage& CStatePicture::Image(int side) const {
  if (m_drawing == nullptr || side < 1) {
    static const QImage none;
    return none;
  }
  side = std::min(side, kDrawingSide);
  if (m_image.width() == side) return m_image;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  m_drawing->render(&painter);
  painter.end();
  m_image = std::move(image);
  return m_image;
}

int StatePictureId(const SignatureState& state) {
  if (state.pending) return IDB_SIG_PENDING;
  if (state.result == 0) return IDB_SIG_VALID;
  if (state.result == 1) return IDB_SIG_INVALID;
  return IDB_SIG_UNKNOWN;
}
