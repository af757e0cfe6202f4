// One signature's state in the side panel: a 128 by 128 picture (pending,
// valid, invalid or undetermined) that asks for the signature's properties
// when clicked.
#pragma once

#include <QWidget>

class CSigStatusIcon : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 128;

  // Clicks are posted as WM_COMMAND (id, 0) to notify.
  CSigStatusIcon(int id, QObject* notify, QWidget* parent = nullptr);

  int Id() const { return m_id; }

  int m_result = -1;
  bool m_pending = true;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int m_id;
  QObject* m_notify;
};
