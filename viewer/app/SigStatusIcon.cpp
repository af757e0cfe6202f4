/*
 * Draws one signature's state picture on a fixed square and reports left clicks. The owner sets
 * m_result and m_pending, and each paint reads them to pick the picture. A click posts WM_COMMAND
 * with the icon's id to the notify object.
 */
#include "viewer/app/SigStatusIcon.h"

#include <QMouseEvent>
#include <QPainter>

#include "viewer/app/StatePictures.h"
#include "viewer/document/ViewerMessages.h"

CSigStatusIcon::CSigStatusIcon(int id, QObject* notify, QWidget* parent)
    : QWidget(parent), m_id(id), m_notify(notify) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  // paintEvent fills the whole rect itself, so Qt can skip erasing the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSigStatusIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  SignatureState state;
  state.result = m_result;
  state.pending = m_pending;
  const CStatePicture& picture = StatePicture(StatePictureId(state));
  if (picture.IsNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  // The picture is rasterised in device pixels so it stays sharp on scaled screens. For example,
  // 128 at a ratio of 1.5 asks for a 192-pixel image.
  painter.drawImage(rect(), picture.Image(qRound(width() * devicePixelRatioF())));
}

void CSigStatusIcon::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the icon counts, so pressing and dragging off it does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    PostMessage(m_notify, WM_COMMAND, static_cast<WPARAM>(m_id), 0);
  QWidget::mouseReleaseEvent(event);
}
