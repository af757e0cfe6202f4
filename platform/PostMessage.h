// Posted window messages in place of Win32's PostMessage.
//
// A message is a custom QEvent that carries the system's message number and
// its two parameters. QCoreApplication::postEvent queues it for the target's
// thread, so worker threads reach the UI only this way. A window handles all
// its messages in one place: its event() override unwraps PostedMessageEvent.
#pragma once

#include <QEvent>
#include <cstdint>

class QObject;

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

namespace platform {

class PostedMessageEvent : public QEvent {
 public:
  PostedMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

  UINT message() const { return m_message; }
  WPARAM wParam() const { return m_wParam; }
  LPARAM lParam() const { return m_lParam; }

  // The QEvent type registered once for all posted messages.
  static QEvent::Type eventType();

 private:
  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
};

}  // namespace platform

// Queues the message for target and returns at once; false when target is
// null. Safe from any thread while target lives; Qt drops queued messages of
// a target that is destroyed.
bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);
