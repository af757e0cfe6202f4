#include "viewer/app/StatePictures.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitStateResources() { Q_INIT_RESOURCE(SignatureStates); }

namespace {

// The drawings' own size: larger pictures are this image scaled up.
constexpr int kDrawingSide = 1024;
// How many sizes of one picture are kept at once.
constexpr std::size_t kKeptSizes = 8;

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
  if (auto kept = m_images.find(side); kept != m_images.end()) return kept->second;
  if (m_images.size() >= kKeptSizes) m_images.clear();
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  m_drawing->render(&painter);
  painter.end();
  return m_images.emplace(side, std::move(image)).first->second;
}

const CStatePicture& StatePicture(int id) {
  static const std::array<CStatePicture, 4> pictures = {
      CStatePicture(IDB_SIG_VALID), CStatePicture(IDB_SIG_INVALID), CStatePicture(IDB_SIG_UNKNOWN),
      CStatePicture(IDB_SIG_PENDING)};
  return pictures[static_cast<std::size_t>(id - IDB_SIG_VALID)];
}

int StatePictureId(const SignatureState& state) {
  if (state.pending) return IDB_SIG_PENDING;
  if (state.result == 0) return IDB_SIG_VALID;
  if (state.result == 1) return IDB_SIG_INVALID;
  return IDB_SIG_UNKNOWN;
}
