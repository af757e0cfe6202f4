// The page thumbnails of the side panel as a list model. A thumbnail is
// rendered once the list has asked for it (that is, when it came into sight)
// and kept in a small cache, so a document of any length costs only the
// thumbnails on screen. Until then the list shows an empty frame: the
// thumbnails are rendered just after the paint that asked for them and, for
// a new document, once its page is on screen (PageShown), so they never hold
// back the window's first picture of the page.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <deque>
#include <functional>
#include <list>
#include <unordered_map>

#include "pdfium_api.h"

// Thumbnail size for a panel width: the width less the list's vertical
// scroll bar and a margin of 20, at least 20; the height is 1.414 times the
// width (each page is fitted into that frame).
QSize ThumbnailSizeFor(int panelWidth, int scrollBarWidth);

// Whether the thumbnails, rendered at width current, are rendered again for
// a new width: only for a change of 40 pixels or more.
bool ThumbnailWidthChangeRebuilds(int newWidth, int currentWidth);

// Where a page of that size in points goes in a frame of width by height
// pixels: as large as fits with its own proportions, centred.
QRect FitPageInFrame(double pageWidth, double pageHeight, int width, int height);

// Page page of doc as a thumbnail of (width + 5) by (height + 5) pixels on
// the list's background: the page fitted and centred in the width by height
// frame, over white, without form fields, with a grey drop shadow 5 pixels
// down and right. A page that does not load fills the frame, white.
QImage RenderThumbnail(FPDF_DOCUMENT doc, int page, int width, int height);

class CThumbnailModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit CThumbnailModel(QObject* parent = nullptr);

  // Lists the pages of doc (borrowed; null lists nothing) at the given
  // thumbnail size. Drops every cached thumbnail. Rendering waits for
  // PageShown, or a moment when nothing tells.
  void SetDocument(FPDF_DOCUMENT doc, int width, int height);
  // The document's page is on screen: the thumbnails may be rendered.
  void PageShown();
  bool WaitsForPage() const { return !m_pageShown; }
  void Clear() { SetDocument(nullptr, m_width, m_height); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The size of an item's picture, shadow included.
  QSize ImageSize() const { return {m_width + 5, m_height + 5}; }
  // How many thumbnails were rendered since the last SetDocument, and how
  // many are cached now.
  int RenderedCount() const { return m_rendered; }
  int CachedCount() const { return static_cast<int>(m_cache.size()); }
  // Whether thumbnails the list asked for still wait to be rendered.
  bool HasPending() const { return !m_pending.empty(); }
  // Tells whether a page's thumbnail is in sight: the list also asks for
  // items it only measures (the last one, say), and those are not rendered.
  void SetInSightTest(std::function<bool(int page)> inSight) { m_inSight = std::move(inSight); }

 private:
  // The thumbnail, or the empty frame while it waits to be rendered.
  const QImage& Thumbnail(int page) const;
  // Renders waiting thumbnails for a moment, and tells the list.
  void RenderPending();
  // Starts the next round of rendering: at once, or after the page is shown.
  void ScheduleRendering() const;
  std::size_t CacheCapacity() const;

  FPDF_DOCUMENT m_doc = nullptr;
  int m_pageCount = 0;
  int m_width = 80;
  int m_height = 113;

  // Least recently used thumbnails go first once the cache is full.
  struct CacheEntry {
    QImage image;
    std::list<int>::iterator use;
  };
  mutable std::list<int> m_uses;  // most recent first
  mutable std::unordered_map<int, CacheEntry> m_cache;
  mutable int m_rendered = 0;
  // Pages asked for and not yet rendered, oldest first.
  mutable std::deque<int> m_pending;
  mutable QTimer m_renderTimer;
  bool m_pageShown = true;
  mutable QImage m_emptyFrame;
  std::function<bool(int)> m_inSight;
};
