/*
 * Queues a message number and its two parameters as an event for the target's thread.
 */
#include "platform/PostMessage.h"

#include <QCoreApplication>

namespace platform {

QEvent::Type PostedMessageEvent::eventType() {
  // Registered once, on first use; every later call returns the same type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace platform

bool PostMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam) {
  if (target == nullptr) return false;
  QCoreApplication::postEvent(target, new platform::PostedMessageEvent(message, wParam, lParam));
  return true;
}
