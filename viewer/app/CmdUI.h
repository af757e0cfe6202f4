// What a command's update handler sets on the item that shows the command: a
// menu item, or a tool-bar button during the bar's poll. The handlers decide
// (enabled, checked, text); each kind of item keeps what it can show.
#pragma once

#include <QString>

class QAction;
using UINT = unsigned int;

class CCmdUI {
 public:
  explicit CCmdUI(UINT id) : m_nID(id) {}
  virtual ~CCmdUI() = default;

  virtual void Enable(bool on = true) = 0;
  virtual void SetCheck(bool checked = true) = 0;
  virtual void SetText(const QString& text) = 0;

  const UINT m_nID;
};

// A menu item's: every call goes straight to its action.
class CMenuCmdUI : public CCmdUI {
 public:
  explicit CMenuCmdUI(QAction* action);

  void Enable(bool on = true) override;
  void SetCheck(bool checked = true) override;
  void SetText(const QString& text) override;

 private:
  QAction* m_action;
};
