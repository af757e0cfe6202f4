#include "viewer/app/ThumbnailModel.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "viewer/document/PdfDocument.h"

namespace {

constexpr int kShadowOffset = 5;
const QColor kListBackground(220, 220, 220);
const QColor kShadow(140, 140, 140);
// Cached thumbnails take at most about this many bytes, but the cache keeps
// at least a screenful of small ones.
constexpr qint64 kCacheBytes = qint64{48} << 20;
constexpr std::size_t kMinCacheEntries = 8;
// How long one round of thumbnail rendering may hold the UI thread.
constexpr auto kRenderSlice = std::chrono::milliseconds(15);
// How long the thumbnails of a new document wait for its page to be shown.
constexpr int kPageShownWaitMs = 200;

}  // namespace

QSize ThumbnailSizeFor(int panelWidth, int scrollBarWidth) {
  const int width = std::max(20, panelWidth - scrollBarWidth - 20);
  return {width, width * 1414 / 1000};
}

bool ThumbnailWidthChangeRebuilds(int newWidth, int currentWidth) {
  return std::abs(newWidth - currentWidth) >= 40;
}

QRect FitPageInFrame(double pageWidth, double pageHeight, int width, int height) {
  if (!(pageWidth > 0) || !(pageHeight > 0)) return {0, 0, width, height};
  const double scale = std::min(width / pageWidth, height / pageHeight);
  const int w = std::clamp(static_cast<int>(std::lround(pageWidth * scale)), 1, width);
  const int h = std::clamp(static_cast<int>(std::lround(pageHeight * scale)), 1, height);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

QImage RenderThumbnail(FPDF_DOCUMENT doc, int page, int width, int height) {
  QImage thumb(width + kShadowOffset, height + kShadowOffset, QImage::Format_ARGB32);
  if (thumb.isNull()) return thumb;
  thumb.fill(kListBackground);
  double pageWidth = 0;
  double pageHeight = 0;
  if (doc == nullptr || !FPDF_GetPageSizeByIndex(doc, page, &pageWidth, &pageHeight))
    pageWidth = pageHeight = 0;  // a page that does not load fills the frame, white
  const QRect fitted = FitPageInFrame(pageWidth, pageHeight, width, height);
  QPainter painter(&thumb);
  painter.fillRect(fitted.translated(kShadowOffset, kShadowOffset), kShadow);
  QImage pageImage(fitted.size(), QImage::Format_ARGB32);
  if (pageImage.isNull()) return thumb;
  pageImage.fill(Qt::white);
  // BGRA in memory is ARGB32 on this little-endian platform.
  FPDF_BITMAP bitmap =
      FPDFBitmap_CreateEx(fitted.width(), fitted.height(), FPDFBitmap_BGRA, pageImage.bits(),
                          static_cast<int>(pageImage.bytesPerLine()));
  if (bitmap != nullptr) {
    if (FPDF_PAGE p = doc != nullptr ? FPDF_LoadPage(doc, page) : nullptr) {
      // As the page view draws it (form fields aside).
      const int flags = CPdfDocument::MayDrawAnnotations(p) ? FPDF_ANNOT : 0;
      FPDF_RenderPageBitmap(bitmap, p, 0, 0, fitted.width(), fitted.height(), 0, flags);
      FPDF_ClosePage(p);
    }
    FPDFBitmap_Destroy(bitmap);
  }
  painter.drawImage(fitted.topLeft(), pageImage);
  return thumb;
}

CThumbnailModel::CThumbnailModel(QObject* parent) : QAbstractListModel(parent) {
  m_renderTimer.setSingleShot(true);
  connect(&m_renderTimer, &QTimer::timeout, this, &CThumbnailModel::RenderPending);
}

void CThumbnailModel::SetDocument(FPDF_DOCUMENT doc, int width, int height) {
  beginResetModel();
  // A new size of the same document is rendered at once.
  if (doc != m_doc) m_pageShown = doc == nullptr;
  m_doc = doc;
  m_pageCount = doc != nullptr ? std::max(0, FPDF_GetPageCount(doc)) : 0;
  m_width = std::max(1, width);
  m_height = std::max(1, height);
  m_cache.clear();
  m_uses.clear();
  m_rendered = 0;
  m_pending.clear();
  m_renderTimer.stop();
  // Drawn when first shown: sizes come and go while the window is laid out.
  m_emptyFrame = QImage();
  endResetModel();
}

int CThumbnailModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_pageCount;
}

QVariant CThumbnailModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_pageCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::number(index.row() + 1);
    case Qt::DecorationRole:
      return Thumbnail(index.row());
    default:
      return {};
  }
}

std::size_t CThumbnailModel::CacheCapacity() const {
  const qint64 bytes = qint64{ImageSize().width()} * ImageSize().height() * 4;
  return std::max<std::size_t>(kMinCacheEntries, static_cast<std::size_t>(kCacheBytes / bytes));
}

const QImage& CThumbnailModel::Thumbnail(int page) const {
  auto it = m_cache.find(page);
  if (it != m_cache.end()) {
    m_uses.splice(m_uses.begin(), m_uses, it->second.use);
    return it->second.image;
  }
  if (std::find(m_pending.begin(), m_pending.end(), page) == m_pending.end()) {
    m_pending.push_back(page);
    // Only what was asked for last can still be in sight.
    while (m_pending.size() > CacheCapacity()) m_pending.pop_front();
  }
  ScheduleRendering();
  if (m_emptyFrame.isNull()) m_emptyFrame = RenderThumbnail(nullptr, 0, m_width, m_height);
  return m_emptyFrame;
}

void CThumbnailModel::PageShown() {
  if (m_pageShown) return;
  m_pageShown = true;
  if (m_renderTimer.isActive()) m_renderTimer.start(0);
}

void CThumbnailModel::ScheduleRendering() const {
  if (m_pageShown) {
    m_renderTimer.start(0);
  } else if (!m_renderTimer.isActive()) {
    m_renderTimer.start(kPageShownWaitMs);
  }
}

void CThumbnailModel::RenderPending() {
  m_pageShown = true;  // or waited long enough
  const auto start = std::chrono::steady_clock::now();
  while (!m_pending.empty() && std::chrono::steady_clock::now() - start < kRenderSlice) {
    const int page = m_pending.front();
    m_pending.pop_front();
    if (page >= m_pageCount || m_cache.count(page) != 0) continue;
    if (m_inSight && !m_inSight(page)) continue;  // asked again once it shows
    while (m_cache.size() >= CacheCapacity()) {
      m_cache.erase(m_uses.back());
      m_uses.pop_back();
    }
    m_uses.push_front(page);
    ++m_rendered;
    m_cache.emplace(page,
                    CacheEntry{RenderThumbnail(m_doc, page, m_width, m_height), m_uses.begin()});
    const QModelIndex at = index(page);
    emit dataChanged(at, at, {Qt::DecorationRole});
  }
  if (!m_pending.empty()) ScheduleRendering();
}
