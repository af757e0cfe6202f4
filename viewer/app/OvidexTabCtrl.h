// The side panel's tab control: three tabs whose pages stay empty (the panel
// places its own controls below the tabs). Every change of the active tab is
// posted to the parent as WM_SIDEPANEL_TAB_CHANGED (wParam = the new tab).
#pragma once

#include <QTabWidget>

class COvidexTabCtrl : public QTabWidget {
  Q_OBJECT

 public:
  explicit COvidexTabCtrl(QWidget* parent = nullptr);

  // Makes tab the active one; false when there is no such tab.
  bool SetActiveTab(int tab);
  // Height of the row of tabs.
  int TabAreaHeight() const;
};
