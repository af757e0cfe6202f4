// The narrow bar left of the side panel: one square item per side-panel page,
// the active one filled and marked at its left edge. A click on an item is
// posted to the frame (WM_ACTIVITY_CLICK, its index), which shows, switches
// or collapses the panel and sets m_activeIndex.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

using UINT = unsigned int;

class CActivityBar : public QWidget {
  Q_OBJECT

 public:
  struct Item {
    UINT glyph = 0;
    QString tip;  // kept, not shown
    QRect rect;
  };

  struct Colors {
    QColor background{45, 45, 48};
    QColor activeFill{0, 122, 204};
    QColor hoverFill{62, 62, 66};
    QColor glyph{200, 200, 200};
    QColor activeGlyph{255, 255, 255};
    QColor activeMarker{0, 122, 204};
  };

  static constexpr int kItemSize = 44;
  static constexpr int kMarkerWidth = 2;

  explicit CActivityBar(QWidget* parent = nullptr);

  // Where clicks are posted (the main frame).
  void SetFrame(QObject* frame) { m_frame = frame; }

  void AddItem(UINT glyph, const QString& tip);
  // The item under point; -1 when none.
  int HitTest(QPoint point) const;

  std::vector<Item> m_items;
  int m_activeIndex = -1;
  int m_hoverIndex = -1;
  bool m_bTracking = false;
  QRawFont m_font;
  Colors m_colors;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QPointer<QObject> m_frame;
};
