/*
 * Menu-item update object: it takes its command id from the action's data and forwards each state
 * change to that action.
 */
#include "viewer/app/CmdUI.h"

#include <QAction>

CMenuCmdUI::CMenuCmdUI(QAction* action) : CCmdUI(action->data().toUInt()), m_action(action) {}

void CMenuCmdUI::Enable(bool on) { m_action->setEnabled(on); }

void CMenuCmdUI::SetCheck(bool checked) {
  m_action->setCheckable(true);
  m_action->setChecked(checked);
}

void CMenuCmdUI::SetText(const QString& text) { m_action->setText(text); }
