/*
 * Checks that PostMessage queues a message number and its two parameters as a PostedMessageEvent
 * for a QObject, delivered only when the event loop runs. Receiver records each such event, and
 * app() creates the one QCoreApplication that each test needs before posting. The tests cover
 * delivery order, posting from several threads at once, and null or destroyed targets.
 */
#include "platform/PostMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <tuple>
#include <vector>

using platform::PostedMessageEvent;

namespace {

// Keeps message, wParam and lParam of each posted event in arrival order, and passes every other
// event on to QObject so normal handling is kept.
class Receiver : public QObject {
 public:
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> received;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == PostedMessageEvent::eventType()) {
      auto* m = static_cast<PostedMessageEvent*>(e);
      received.emplace_back(m->message(), m->wParam(), m->lParam());
      return true;
    }
    return QObject::event(e);
  }
};

// A function-local static builds the application once, on the first call, and keeps it for the
// process; argc and argv are static because Qt requires them to stay valid as long as the
// application exists.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

TEST(PostMessage, DeliversNumberAndParametersOnTheTargetsThread) {
  app();
  Receiver receiver;
  ASSERT_TRUE(PostMessage(&receiver, WM_APP + 100, 3, -1));
  ASSERT_TRUE(PostMessage(&receiver, WM_USER + 100, 0, 42));
  EXPECT_TRUE(receiver.received.empty()) << "posting must not deliver synchronously";

  // Nothing is delivered until processEvents runs the queue on this thread, and the two entries
  // must arrive in the order they were posted.
  QCoreApplication::processEvents();
  ASSERT_EQ(receiver.received.size(), 2u);
  EXPECT_EQ(receiver.received[0], std::make_tuple(WM_APP + 100, WPARAM{3}, LPARAM{-1}));
  EXPECT_EQ(receiver.received[1], std::make_tuple(WM_USER + 100, WPARAM{0}, LPARAM{42}));
}

TEST(PostMessage, WorkersMayPostConcurrently) {
  app();
  Receiver receiver;
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&receiver, t] {
      for (int i = 0; i < kEach; ++i) PostMessage(&receiver, WM_APP + 100, t, i);
    });
  for (auto& w : workers) w.join();

  QCoreApplication::processEvents();
  // Four workers times 250 posts each must yield exactly 1000 events.
  ASSERT_EQ(receiver.received.size(), size_t{kThreads * kEach});
  // Each worker's messages keep their order.
  std::vector<LPARAM> next(kThreads, 0);
  // wParam carries the worker index t, so each worker's lParam values must arrive as 0, 1, 2, and
  // so on; workers may still interleave with each other.
  for (const auto& [msg, w, l] : receiver.received) {
    EXPECT_EQ(msg, WM_APP + 100);
    EXPECT_EQ(l, next[w]++);
  }
}

TEST(PostMessage, NullTargetAndDestroyedTargetAreHarmless) {
  app();
  EXPECT_FALSE(PostMessage(nullptr, WM_APP + 100, 0, 0));
  auto* receiver = new Receiver;
  // The receiver is deleted while its event is still queued; nothing is asserted, so the test
  // passes if processEvents returns normally.
  PostMessage(receiver, WM_APP + 101, 1, 2);
  delete receiver;
  QCoreApplication::processEvents();
}

}  // namespace
