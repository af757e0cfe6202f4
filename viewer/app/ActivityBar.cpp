/*
 * Paints the activity bar as a column of square items, each with an icon glyph, and turns clicks
 * into messages to the frame. AddItem stacks the item rectangles from the top down, and HitTest
 * maps a point to an item. The mouse handlers keep a hover index, which paintEvent uses together
 * with the active index to choose fill and glyph colours.
 */
#include "viewer/app/ActivityBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "viewer/app/IconGlyphs.h"
#include "viewer/document/ViewerMessages.h"

CActivityBar::CActivityBar(QWidget* parent) : QWidget(parent) {
  // Tracking delivers mouse moves without a pressed button, which the hover highlight needs.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CActivityBar::AddItem(UINT glyph, const QString& tip) {
  m_items.push_back({glyph, tip, {}});
  // Every rectangle is recomputed: item i starts at y = kItemSize * i, so the third item (i = 2)
  // starts at 2 * kItemSize.
  for (std::size_t i = 0; i < m_items.size(); ++i)
    m_items[i].rect = QRect(0, kItemSize * static_cast<int>(i), kItemSize, kItemSize);
}

int CActivityBar::HitTest(QPoint point) const {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].rect.contains(point)) return static_cast<int>(i);
  }
  // -1 when the point is in no item, such as the space below the last one.
  return -1;
}

void CActivityBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_colors.background);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const Item& item = m_items[i];
    const bool active = static_cast<int>(i) == m_activeIndex;
    // The active item gets its fill plus a marker kMarkerWidth wide on its left edge, and hover
    // does not change it.
    if (active) {
      painter.fillRect(item.rect, m_colors.activeFill);
      painter.fillRect(QRect(item.rect.left(), item.rect.top(), kMarkerWidth, item.rect.height()),
                       m_colors.activeMarker);
    } else {
      painter.fillRect(item.rect, static_cast<int>(i) == m_hoverIndex ? m_colors.hoverFill
                                                                      : m_colors.background);
    }
    painter.setPen(active ? m_colors.activeGlyph : m_colors.glyph);
    DrawIconGlyph(painter, m_font, QRectF(item.rect), item.glyph);
  }
}

void CActivityBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int hit = HitTest(e->position().toPoint());
  // The click is posted, so the frame handles it after this event returns; a click outside every
  // item sends nothing.
  if (hit >= 0) PostMessage(m_frame, WM_ACTIVITY_CLICK, static_cast<WPARAM>(hit), 0);
}

void CActivityBar::mouseMoveEvent(QMouseEvent* e) {
  m_bTracking = true;
  const int hit = HitTest(e->position().toPoint());
  // The bar repaints only when the hovered item changes.
  if (hit == m_hoverIndex) return;
  m_hoverIndex = hit;
  update();
}

void CActivityBar::leaveEvent(QEvent* e) {
  m_bTracking = false;
  // Leaving clears the hover so that no item stays highlighted after the pointer has gone.
  if (m_hoverIndex >= 0) {
    m_hoverIndex = -1;
    update();
  }
  QWidget::leaveEvent(e);
}
