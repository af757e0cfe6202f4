// A verification library behind the same C interface, for the worker's
// tests: it answers a code per index, keeps a reason per index like the real
// library, counts its calls and can hold a verification until released.
#pragma once

#include <QtCore/qtestsupport_core.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/StateWait.h"
#include "viewer/document/VerifierCalls.h"

namespace fakeverifier {

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int, int> codes;  // index -> code; -1 when not listed
  std::map<int, std::u16string> reasons;
  int calls = 0;
  bool gateOpen = true;  // false: every verification waits until opened
  int heldIndex = -1;    // >= 0: a closed gate holds only this index
  int waiting = 0;       // verifications held at the gate
  // Reason texts name the caller's parentWindow, so a reason read for the
  // wrong verification shows.
  bool reasonNamesCaller = false;
  std::chrono::milliseconds pauseAfterStore{0};
  // The index and owner of every properties dialog asked for, in order.
  std::vector<std::pair<int, const void*>> dialogs;
};

inline State& state() {
  static State s;
  return s;
}

inline void Reset(std::map<int, int> codes) {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.mutex);
  s.codes = std::move(codes);
  s.reasons.clear();
  s.calls = 0;
  s.gateOpen = true;
  s.heldIndex = -1;
  s.waiting = 0;
  s.reasonNamesCaller = false;
  s.dialogs.clear();
  s.pauseAfterStore = std::chrono::milliseconds(0);
}

inline void SetGate(bool open, int heldIndex = -1) {
  State& s = state();
  {
    const std::lock_guard<std::mutex> hold(s.mutex);
    s.gateOpen = open;
    s.heldIndex = heldIndex;
  }
  s.changed.notify_all();
}

// Opens the gate a little later from another thread, as a slow network
// answer would end a verification that is under way.
inline std::thread OpenGateSoon() {
  return std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetGate(true);
  });
}

// Waits until n verifications are held at the gate.
// Runs the event loop meanwhile: a page view starts its worker from there,
// once its page is shown.
inline bool WaitForWaiting(int n) {
  State& s = state();
  return QTest::qWaitFor(
      [&] {
        const std::lock_guard<std::mutex> hold(s.mutex);
        return s.waiting >= n;
      },
      testsupport::kStateWaitMs);
}

inline int Calls() {
  const std::lock_guard<std::mutex> hold(state().mutex);
  return state().calls;
}

inline std::u16string Ascii(const std::string& text) { return {text.begin(), text.end()}; }

inline std::u16string CallerName(const void* caller) {
  return u"caller " + Ascii(std::to_string(reinterpret_cast<std::uintptr_t>(caller)));
}

inline std::int32_t Verify(const VerifyRequest* request) {
  if (request == nullptr) return -1;
  State& s = state();
  std::unique_lock<std::mutex> hold(s.mutex);
  ++s.calls;
  ++s.waiting;
  s.changed.notify_all();
  s.changed.wait(hold,
                 [&] { return s.gateOpen || (s.heldIndex >= 0 && request->index != s.heldIndex); });
  --s.waiting;
  const auto it = s.codes.find(request->index);
  const int code = it == s.codes.end() ? -1 : it->second;
  s.reasons[request->index] = s.reasonNamesCaller
                                  ? CallerName(request->parentWindow)
                                  : u"reason of " + Ascii(std::to_string(request->index));
  const auto pause = s.pauseAfterStore;
  hold.unlock();
  std::this_thread::sleep_for(pause);
  return code;
}

inline std::int32_t GetReason(std::int32_t index, char16_t* buffer, std::int32_t capacity) {
  State& s = state();
  const std::lock_guard<std::mutex> hold(s.mutex);
  const auto it = s.reasons.find(index);
  if (it == s.reasons.end()) return 0;
  const auto length = static_cast<std::int32_t>(it->second.size());
  if (buffer == nullptr) return length;
  if (capacity <= 0) return 0;
  const std::int32_t n = std::min(length, capacity - 1);
  it->second.copy(buffer, static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

// Stands in for the properties dialog: records what it was asked to show.
inline void Dialog(const VerifyRequest* request) {
  if (request == nullptr) return;
  const std::lock_guard<std::mutex> hold(state().mutex);
  state().dialogs.emplace_back(request->index, request->parentWindow);
}

inline std::vector<std::pair<int, const void*>> Dialogs() {
  const std::lock_guard<std::mutex> hold(state().mutex);
  return state().dialogs;
}

inline VerifierCalls Verifier() { return {&Verify, &GetReason, &Dialog}; }

}  // namespace fakeverifier
