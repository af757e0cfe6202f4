/*
 * Lays out a tab control filling the panel with three empty tabs that get Korean captions at
 * construction, and SetTabText later replaces a caption with the application's language text.
 */
#include "viewer/SidePanel.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "viewer/OvidexApp.h"

CSidePanel::CSidePanel(QWidget* parent) : QWidget(parent), m_tabCtrl(new QTabWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_tabCtrl);
  for (const QString& caption :
       {QStringLiteral("미리보기"), QStringLiteral("북마크"), QStringLiteral("전자서명")}) {
    m_tabCtrl->addTab(new QWidget(m_tabCtrl), caption);
  }
}

void CSidePanel::SetTabText(int tab, UINT id, const QString& fallback) {
  // Without an application object, or when the text for id is empty, the fallback is shown.
  const QString text = AfxGetApp() ? AfxGetApp()->GetLangString(id) : QString();
  m_tabCtrl->setTabText(tab, text.isEmpty() ? fallback : text);
}
