// The side panel: a tab control over the page thumbnails, the bookmarks and
// the signature list.
#pragma once

#include <QString>
#include <QWidget>

class QTabWidget;
using UINT = unsigned int;

class CSidePanel : public QWidget {
  Q_OBJECT

 public:
  explicit CSidePanel(QWidget* parent = nullptr);

  // Tab tab gets the text of id, or fallback when that text is empty.
  void SetTabText(int tab, UINT id, const QString& fallback);

  QTabWidget* m_tabCtrl;
  QString m_language = QStringLiteral("ko");
};
