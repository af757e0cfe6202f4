/*
 * Fusion proxy that fills the menu-bar panel, and the empty strip past the last item, with
 * m_clrMenuBar. Every other element, and any widget that is not a menu bar, falls through to
 * Fusion.
 */
#include "viewer/app/DarkVisualManager.h"

#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

CDarkVisualManager::CDarkVisualManager()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void CDarkVisualManager::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
  // The menu-bar check leaves other widgets that draw PE_PanelMenuBar with Fusion's own look.
  if (element == PE_PanelMenuBar && qobject_cast<const QMenuBar*>(widget) != nullptr) {
    painter->fillRect(option->rect, m_clrMenuBar);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CDarkVisualManager::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
  // Same test for the strip to the right of the last item.
  if (element == CE_MenuBarEmptyArea && qobject_cast<const QMenuBar*>(widget) != nullptr) {
    painter->fillRect(option->rect, m_clrMenuBar);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}
