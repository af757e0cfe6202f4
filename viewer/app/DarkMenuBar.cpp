/*
 * Paints the menu bar by hand in four colours, on top of a Fusion-based proxy style that only sets
 * item sizes. The style fixes the geometry QMenuBar lays out, and paintEvent draws each item over
 * its actionGeometry, stretched to the bar's full height. Hover state lives in m_mouseInside and
 * m_mousePos. The mouse-move and leave events update it, and it is refreshed again when a popup
 * closes, because the bar gets no moves while a popup is open.
 */
#include "viewer/app/DarkMenuBar.h"

#include <QActionEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <algorithm>

namespace {

// The bar's own metrics over Fusion (the base of every visual manager):
// items wider and touching each other, and tall enough for a bar of at
// least kMinHeight.
class MenuBarStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of the Fusion style passed in, so each bar's style cleans up its
  // own base.
  MenuBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    // No gap between items, so the hot fills of neighbours touch.
    if (metric == PM_MenuBarItemSpacing) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type != CT_MenuBarItem) return result;
    // frame is what the bar adds around an item, top and bottom. For example, a margin of 2 and a
    // panel width of 2 give 8, so each item grows to at least 32 pixels for a 40-pixel bar.
    const int frame = 2 * (pixelMetric(PM_MenuBarVMargin, option, widget) +
                           pixelMetric(PM_MenuBarPanelWidth, option, widget));
    result.rwidth() += CDarkMenuBar::kExtraItemWidth;
    result.setHeight(std::max(result.height(), CDarkMenuBar::kMinHeight - frame));
    return result;
  }
};

}  // namespace

CDarkMenuBar::CDarkMenuBar(QWidget* parent) : QMenuBar(parent) {
  // setStyle does not take ownership, so the style is parented to the bar and deleted with it.
  auto* style = new MenuBarStyle;
  style->setParent(this);
  setStyle(style);
  // Without tracking, mouseMoveEvent fires only while a button is pressed, and the hover highlight
  // would never follow the pointer.
  setMouseTracking(true);
}

void CDarkMenuBar::SetMenuPalette(const QPalette& palette) {
  // Only actions with a submenu have a popup to recolour. Menus added after this call keep
  // whatever palette they had.
  for (QAction* action : actions()) {
    if (QMenu* menu = action->menu()) menu->setPalette(palette);
  }
}

QRect CDarkMenuBar::ItemArea(const QAction* action) const {
  // actionGeometry wants a non-const pointer. The area spans the bar's full height, so the hot
  // fill covers the item from top to bottom.
  const QRect geometry = actionGeometry(const_cast<QAction*>(action));
  return QRect(geometry.left(), 0, geometry.width(), height());
}

bool CDarkMenuBar::IsHot(const QAction* action) const {
  // activeAction covers an open popup and keyboard selection, which the stored mouse position
  // cannot show.
  if (action == activeAction()) return true;
  return m_mouseInside && ItemArea(action).contains(m_mousePos);
}

void CDarkMenuBar::paintEvent(QPaintEvent*) {
  if (rect().isEmpty()) return;
  QPainter painter(this);
  painter.fillRect(rect(), m_clrBack);
  painter.setFont(font());
  for (QAction* action : actions()) {
    // Hidden actions, and actions laid out with an empty geometry, are neither filled nor drawn.
    if (!action->isVisible() || actionGeometry(action).isEmpty()) continue;
    const QRect area = ItemArea(action);
    const bool hot = IsHot(action);
    if (hot) painter.fillRect(area, m_clrHot);
    painter.setPen(hot ? m_clrHotText : m_clrText);
    // "&" marks the mnemonic, shown underlined.
    painter.drawText(area.adjusted(0, 4, 0, -4),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, action->text());
  }
}

void CDarkMenuBar::mouseMoveEvent(QMouseEvent* e) {
  m_mouseInside = true;
  m_mousePos = e->position().toPoint();
  // The base call keeps QMenuBar's own hover handling and popup switching. update() repaints
  // because the hot item may have changed.
  QMenuBar::mouseMoveEvent(e);
  update();
}

void CDarkMenuBar::leaveEvent(QEvent* e) {
  m_mouseInside = false;
  QMenuBar::leaveEvent(e);
  update();
}

void CDarkMenuBar::actionEvent(QActionEvent* e) {
  QMenuBar::actionEvent(e);
  // Only added actions are hooked. UniqueConnection keeps a popup added again from being connected
  // twice.
  if (e->type() != QEvent::ActionAdded) return;
  if (QMenu* popup = e->action()->menu())
    connect(popup, &QMenu::aboutToHide, this, &CDarkMenuBar::OnPopupClosed, Qt::UniqueConnection);
}

void CDarkMenuBar::OnPopupClosed() {
  // The pointer may have moved while the popup was open. Hot state is recomputed from the cursor
  // now, so an item the pointer has left is no longer drawn hot.
  m_mousePos = mapFromGlobal(QCursor::pos());
  m_mouseInside = rect().contains(m_mousePos);
  update();
}
