// When a widget last painted, on a clock: for tests that a window goes on
// painting while something waits.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

namespace testsupport {

// Install as the widget's event filter and start the clock.
struct PaintClock : QObject {
  QElapsedTimer clock;
  qint64 lastPaint = -1;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) lastPaint = clock.elapsed();
    return false;
  }
};

}  // namespace testsupport
