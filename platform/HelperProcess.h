// Running one of the program's own helper processes to its end: a request
// goes in on its standard input, the answer comes back on its standard
// output. The helper is started straight from its path (no shell, no
// arguments), so nothing of the request can change what runs; a secret in
// the request never shows on its command line or in its environment.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct HelperAnswer {
  int exitCode = 0;
  std::string output;
};

// What bounds a run and what else the helper gets.
struct HelperLimits {
  // How long the helper may take from its start to its exit; past it, it is
  // killed. Zero: no limit.
  std::chrono::milliseconds timeLimit{0};
  // Another thread sets it to end the run early (the helper is killed);
  // looked at every few milliseconds. Null: none.
  const std::atomic<bool>* stop = nullptr;
  // A descriptor the helper finds open as its descriptor 3 (-1: none). The
  // caller keeps its own and closes it.
  int descriptor3 = -1;
  // How much processor time the helper may use; past it, it is killed
  // (TimedOut). Unlike timeLimit it does not run on while a busy machine
  // gives the helper no processor. Zero: no limit.
  std::chrono::milliseconds cpuLimit{0};
  // Asked each time the helper wrote more, with all it wrote so far: it may
  // set both limits anew (as counted from the helper's start). Null: they
  // stay as given.
  std::function<void(const std::string& output, std::chrono::milliseconds& timeLimit,
                     std::chrono::milliseconds& cpuLimit)>
      rebound{};
  // The most bytes one answer of a HelperSession may have; an answer said
  // or found to be longer ends the helper (TooLarge) before more of it is
  // read. Zero: no cap.
  std::size_t answerCap = 0;
};

// Why a run gave no answer.
enum class HelperFailure { None, NotStarted, Died, TimedOut, Stopped, TooLarge };

// Starts the program at path with the request's parts, one after the other,
// on its standard input (then its end), and collects all it writes to its
// standard output until it exits; request and answer flow at the same time,
// so neither side waits on a full pipe. Blocks the calling thread meanwhile;
// its standard error is the caller's. nullopt when it could not be started,
// did not exit by itself (a signal, a crash), or was killed for limits
// (failure, when given, says which). A helper that stops reading early is no
// fault of the caller's: the rest of the request is dropped.
std::optional<HelperAnswer> RunHelper(const QString& path,
                                      const std::vector<std::span<const std::uint8_t>>& request,
                                      const HelperLimits& limits = {},
                                      HelperFailure* failure = nullptr);

// A helper that stays for many requests: started once as RunHelper starts
// one (its first request on its standard input), then asked again and again
// over the same streams, each answer read until the caller finds it whole.
// The helper is ended when the session goes, when it fails a bound and when
// its answer cannot be had; a session whose helper has ended asks nothing
// more. Used from one thread at a time.
class HelperSession {
 public:
  HelperSession() = default;
  ~HelperSession();
  HelperSession(const HelperSession&) = delete;
  HelperSession& operator=(const HelperSession&) = delete;
  // The helper goes with the session; one assigned over is ended first.
  HelperSession(HelperSession&& other) noexcept;
  HelperSession& operator=(HelperSession&& other) noexcept;

  // Starts the program at path with descriptor3 (-1: none) as its
  // descriptor 3; opening goes to it first. False when it could not start.
  bool Start(const QString& path, std::span<const std::uint8_t> opening, int descriptor3);
  bool Running() const { return m_pid > 0; }

  // Sends request (after anything still unsent of the opening) and reads
  // what the helper writes until answerSize, given all that came so far,
  // tells how many bytes of it are the whole answer (0: not yet). The bounds
  // of limits count from this call (its time, and the helper's processor
  // time from now on); its descriptor3 is not used. The answer's bytes;
  // nullopt (failure says why) when the helper ended or was ended first,
  // which ends the session.
  std::optional<std::string> Ask(std::span<const std::uint8_t> request,
                                 const std::function<std::size_t(const std::string&)>& answerSize,
                                 const HelperLimits& limits, HelperFailure* failure = nullptr);

  // Ends the helper (killed, reaped); harmless when none runs.
  void End();

  // The bytes the session holds for answers to come: what the helper wrote
  // beyond the last answer. The room an answer took is given back once it
  // was taken or dropped, so a long answer is not kept for the session's
  // life.
  std::size_t Held() const { return m_received.capacity(); }

 private:
  // Sends what the socket takes of m_unsent now; false once the helper
  // stopped reading.
  bool SendUnsent();

  int m_pid = -1;
  int m_input = -1;   // our end of its standard input
  int m_output = -1;  // our end of its standard output
  std::string m_unsent;
  std::string m_received;
};

}  // namespace platform
