// How long a window under a real X server may take to answer (a menu to
// open, a repaint, a dialog to close) before a test calls it frozen. A
// window that answers does so within seconds even in the sanitizers' build
// on a machine whose every core is busy; a frozen one (its thread inside a
// download, or building a whole form) does not for as long as it is held.
// A fixed bound tuned to a calm machine cannot tell the two apart on a busy
// one, so the bound follows the machine's pace of the moment: the same
// step timed on a window that has nothing else to do, in the same run,
// times a wide factor, never below a floor (3 s, or a tenth of the freeze),
// and always well below how long the freeze it is to catch lasts.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <functional>

#include "support/PaintClock.h"
#include "support/StateWait.h"

namespace testsupport {

// An answer within this is never called slow, whatever the pace.
constexpr qint64 kAnswerFloorMs = 3000;
// How much slower than the same step on an idle window an answer may be.
constexpr qint64 kAnswerPaceFactor = 10;

class AnswerBound {
 public:
  // frozenMs: how long the freeze the test is to catch holds the window.
  // floorMs: an answer within it is never called slow (a step that is
  // heavy of its own on a loaded sanitizer run may ask more than the
  // common floor, so long as it stays well below the freeze).
  explicit AnswerBound(qint64 frozenMs, qint64 floorMs = kAnswerFloorMs)
      : m_frozenMs(frozenMs), m_floorMs(floorMs) {}

  // Times step (which returns how long it took, -1 where it never ended)
  // on an idle window, samples times; the slowest counts, so that one
  // quick sample on a busy machine does not make the bound tight.
  void Calibrate(const std::function<qint64()>& step, int samples = 3) {
    for (int i = 0; i < samples; ++i) m_idleMs = std::max(m_idleMs, step());
  }

  // The bound: the idle pace times the factor, at least the floor or a
  // tenth of the freeze (a window that answers only after work of its own,
  // seconds, is no frozen one), at most half the freeze.
  qint64 Ms() const {
    const qint64 floor = std::max(m_floorMs, m_frozenMs / 10);
    return std::min(std::max(floor, kAnswerPaceFactor * m_idleMs), m_frozenMs / 2);
  }

  qint64 IdleMs() const { return m_idleMs; }

 private:
  qint64 m_frozenMs;
  qint64 m_floorMs;
  qint64 m_idleMs = 0;
};

// How long step takes, in ms.
inline qint64 TimedMs(const std::function<void()>& step) {
  QElapsedTimer clock;
  clock.start();
  step();
  return clock.elapsed();
}

// How long widget takes to paint again once asked to; -1 where it did not
// within capMs.
inline qint64 RepaintMs(QWidget& widget, qint64 capMs) {
  PaintClock paints;
  widget.installEventFilter(&paints);
  paints.clock.start();
  widget.update();
  const bool painted =
      QTest::qWaitFor([&] { return paints.lastPaint >= 0; }, static_cast<int>(capMs));
  widget.removeEventFilter(&paints);
  return painted ? paints.lastPaint : -1;
}

}  // namespace testsupport
