/*
 * Wraps QTabWidget so that each change of the current tab is posted to the parent as
 * WM_SIDEPANEL_TAB_CHANGED, carrying the tab index.
 */
#include "viewer/app/OvidexTabCtrl.h"

#include <QTabBar>

#include "viewer/document/ViewerMessages.h"

COvidexTabCtrl::COvidexTabCtrl(QWidget* parent) : QTabWidget(parent) {
  setDocumentMode(true);
  setTabPosition(QTabWidget::North);
  connect(this, &QTabWidget::currentChanged, this, [this](int tab) {
    // An index of -1, which means no tabs are left, and a missing parent are not posted.
    if (tab >= 0 && parentWidget() != nullptr)
      PostMessage(parentWidget(), WM_SIDEPANEL_TAB_CHANGED, static_cast<WPARAM>(tab), 0);
  });
}

bool COvidexTabCtrl::SetActiveTab(int tab) {
  if (tab < 0 || tab >= count()) return false;
  setCurrentIndex(tab);
  return true;
}

int COvidexTabCtrl::TabAreaHeight() const { return tabBar()->sizeHint().height(); }
