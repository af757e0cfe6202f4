#include "viewer/StatePictures.h"

#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitStateResources() { Q_INIT_RESOURCE(SignatureStates); }

namespace {

constexpr int kPictureSide = 1024;

}  // namespace

QImage LoadStatePicture(int id) {
  // The pictures live in a static library: register them before first use.
  static const bool registered = [] {
    InitStateResources();
    return true;
  }();
  (void)registered;
  QSvgRenderer renderer(QStringLiteral(":/sigstate/%1.svg").arg(id));
  if (!renderer.isValid()) return {};
  QImage image(kPictureSide, kPictureSide, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  return image;
}

int StatePictureId(const SignatureState& state) {
  if (state.pending) return IDB_SIG_PENDING;
  if (state.result == 0) return IDB_SIG_VALID;
  if (state.result == 1) return IDB_SIG_INVALID;
  return IDB_SIG_UNKNOWN;
}
