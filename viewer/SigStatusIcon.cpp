/*
 * A small fixed-size clickable square that paints in the palette's button colour. When a left
 * click is released over it, it posts a WM_COMMAND carrying its id to the notify object.
 */
#include "viewer/SigStatusIcon.h"

#include <QMouseEvent>
#include <QPainter>

#include "viewer/ViewerMessages.h"

CSigStatusIcon::CSigStatusIcon(int id, QObject* notify, QWidget* parent)
    : QWidget(parent), m_id(id), m_notify(notify) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  // paintEvent fills the whole rectangle, so no background needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSigStatusIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
}

void CSigStatusIcon::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the widget cancels the click, as with a button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    PostMessage(m_notify, WM_COMMAND, static_cast<WPARAM>(m_id), 0);
  QWidget::mouseReleaseEvent(event);
}
