#include "platform/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <utility>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often a run looks at its stop while the helper is silent.
constexpr std::chrono::milliseconds kStopLook{20};
// How long a run sleeps while the helper, its output closed, has not exited.
constexpr std::chrono::milliseconds kExitLook{2};

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The request's parts still to be sent, in order.
class PendingRequest {
 public:
  explicit PendingRequest(const std::vector<std::span<const std::uint8_t>>& parts)
      : m_parts(parts) {
    SkipSent();
  }
  bool Done() const { return m_part == m_parts.size(); }

  // Sends as much as the socket takes now. False once the helper stopped
  // reading: the request goes through a socket rather than a pipe, so that
  // this fails with EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE, whose
  // default would end the whole program.
  bool SendSome(int fd) {
    while (!Done()) {
      const std::span<const std::uint8_t> rest = m_parts[m_part].subspan(m_offset);
      const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (sent <= 0) return false;
      m_offset += static_cast<std::size_t>(sent);
      SkipSent();
    }
    return true;
  }

 private:
  void SkipSent() {
    while (!Done() && m_offset >= m_parts[m_part].size()) {
      ++m_part;
      m_offset = 0;
    }
  }

  const std::vector<std::span<const std::uint8_t>>& m_parts;
  std::size_t m_part = 0;
  std::size_t m_offset = 0;
};

// Appends what the helper wrote so far to out, stopping once out holds
// more than most bytes. False at the end of its output (or a failed read,
// which ends it as well).
bool ReceiveSome(int fd, std::string& out,
                 std::size_t most = std::numeric_limits<std::size_t>::max()) {
  char chunk[1 << 16];
  while (out.size() <= most) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    out.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Gives back the room text took: clear() keeps it.
void Release(std::string& text) { std::string().swap(text); }

// Starts path with input as its standard input, output as its standard
// output and, when given, extra as its descriptor 3; every other descriptor
// of ours stays out of it. -1 on failure.
pid_t Spawn(const QByteArray& path, int input, int output, int extra) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  constexpr int kExtra = STDERR_FILENO + 1;
  // A duplicate onto itself clears close-on-exec too.
  if (extra >= 0) posix_spawn_file_actions_adddup2(&actions, extra, kExtra);
  posix_spawn_file_actions_addclosefrom_np(&actions, extra >= 0 ? kExtra + 1 : kExtra);
  char* argv[] = {const_cast<char*>(path.constData()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Tells when a run has to end: its stop was set, its time is up or the
// helper used up its processor time.
class RunBounds {
 public:
  explicit RunBounds(const HelperLimits& limits)
      : m_stop(limits.stop),
        m_start(Clock::now()),
        m_timeLimit(limits.timeLimit),
        m_cpuLimit(limits.cpuLimit),
        m_rebound(limits.rebound) {}

  // The helper whose processor time counts from now on.
  void Watch(pid_t pid) {
    m_hasCpuClock = ::clock_getcpuclockid(pid, &m_cpuClock) == 0;
    if (m_hasCpuClock) m_cpuBase = CpuUsed();
  }

  // The helper wrote more: its limits may change with it.
  void Wrote(const std::string& output) {
    if (m_rebound) m_rebound(output, m_timeLimit, m_cpuLimit);
  }

  HelperFailure Reached() const {
    if (m_stop != nullptr && m_stop->load()) return HelperFailure::Stopped;
    if (HasTimeLimit() && Clock::now() >= m_start + m_timeLimit) return HelperFailure::TimedOut;
    if (HasCpuLimit() && CpuUsed() - m_cpuBase >= m_cpuLimit) return HelperFailure::TimedOut;
    return HelperFailure::None;
  }
  // How long to wait for the helper before looking again, at most longest
  // (-1: for ever).
  int WaitMs(std::chrono::milliseconds longest) const {
    if (m_stop == nullptr && !HasTimeLimit() && !HasCpuLimit() && !m_rebound) return -1;
    auto wait = longest;
    if (HasTimeLimit()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(m_start + m_timeLimit - Clock::now());
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
  }

 private:
  bool HasTimeLimit() const { return m_timeLimit.count() > 0; }
  bool HasCpuLimit() const { return m_cpuLimit.count() > 0 && m_hasCpuClock; }

  // The helper's processor time so far; zero once it cannot be read (the
  // helper has ended, and its exit is seen next).
  std::chrono::milliseconds CpuUsed() const {
    timespec used{};
    if (::clock_gettime(m_cpuClock, &used) != 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec));
  }

  const std::atomic<bool>* m_stop;
  Clock::time_point m_start;
  std::chrono::milliseconds m_timeLimit;
  std::chrono::milliseconds m_cpuLimit;
  std::function<void(const std::string&, std::chrono::milliseconds&, std::chrono::milliseconds&)>
      m_rebound;
  clockid_t m_cpuClock{};
  std::chrono::milliseconds m_cpuBase{0};
  bool m_hasCpuClock = false;
};

// Sends the request and collects the answer until the helper's output ends
// or a bound is reached (returned; None when the output ended).
HelperFailure Exchange(Descriptor& ours, Descriptor& answer, PendingRequest& request,
                       RunBounds& bounds, std::string& output) {
  if (request.Done()) ::shutdown(ours.get(), SHUT_WR);
  while (answer.IsOpen()) {
    if (const HelperFailure reached = bounds.Reached(); reached != HelperFailure::None)
      return reached;
    pollfd watched[2] = {{answer.get(), POLLIN, 0}, {ours.get(), POLLOUT, 0}};
    const nfds_t count = ours.IsOpen() ? 2 : 1;
    const int ready = ::poll(watched, count, bounds.WaitMs(kStopLook));
    if (ready < 0 && errno != EINTR) return HelperFailure::Died;
    if (ready <= 0) continue;
    if (count == 2 && watched[1].revents != 0) {
      // Sent whole, or the helper stopped reading: either way its input ends.
      if (!request.SendSome(ours.get()) || request.Done()) ours.Close();
    }
    if (watched[0].revents != 0) {
      const std::size_t before = output.size();
      if (!ReceiveSome(answer.get(), output)) answer.Close();
      if (output.size() != before) bounds.Wrote(output);
    }
  }
  return HelperFailure::None;
}

// Waits for the helper's exit within bounds: None and its exit code when it
// exited by itself, Died when a signal ended it (it is gone either way).
HelperFailure AwaitExit(pid_t pid, const RunBounds& bounds, int& exitCode) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return HelperFailure::Died;
    if (done == pid) {
      if (!WIFEXITED(status)) return HelperFailure::Died;
      exitCode = WEXITSTATUS(status);
      return HelperFailure::None;
    }
    if (const HelperFailure reached = bounds.Reached(); reached != HelperFailure::None)
      return reached;
    const int wait = bounds.WaitMs(kExitLook);
    ::poll(nullptr, 0, wait < 0 ? static_cast<int>(kExitLook.count()) : wait);
  }
}

void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

HelperSession::~HelperSession() { End(); }

HelperSession::HelperSession(HelperSession&& other) noexcept { *this = std::move(other); }

HelperSession& HelperSession::operator=(HelperSession&& other) noexcept {
  if (this == &other) return *this;
  End();
  m_pid = std::exchange(other.m_pid, -1);
  m_input = std::exchange(other.m_input, -1);
  m_output = std::exchange(other.m_output, -1);
  m_unsent = std::move(other.m_unsent);
  m_received = std::move(other.m_received);
  other.m_unsent.clear();
  other.m_received.clear();
  return *this;
}

bool HelperSession::Start(const QString& path, std::span<const std::uint8_t> opening,
                          int descriptor3) {
  End();
  int sockets[2] = {-1, -1};
  int pipe[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  Descriptor ours(sockets[0]), theirInput(sockets[1]);
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  Descriptor answer(pipe[0]), theirOutput(pipe[1]);
  if (!SetNonBlocking(ours.get()) || !SetNonBlocking(answer.get())) return false;
  const pid_t pid =
      Spawn(QFile::encodeName(path), theirInput.get(), theirOutput.get(), descriptor3);
  if (pid < 0) return false;
  m_pid = pid;
  m_input = ours.Release();
  m_output = answer.Release();
  m_unsent.assign(opening.begin(), opening.end());
  m_received.clear();
  // The opening (a password, say) goes at once, so that it is not kept
  // here until the first question.
  if (SendUnsent()) return true;
  End();
  return false;
}

bool HelperSession::SendUnsent() {
  while (!m_unsent.empty()) {
    const ssize_t sent =
        ::send(m_input, m_unsent.data(), m_unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (sent <= 0) return false;
    // What went is wiped, not only dropped.
    std::fill_n(m_unsent.begin(), sent, '\0');
    m_unsent.erase(0, static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<std::string> HelperSession::Ask(
    std::span<const std::uint8_t> request,
    const std::function<std::size_t(const std::string&)>& answerSize, const HelperLimits& limits,
    HelperFailure* failure) {
  HelperFailure ignored = HelperFailure::None;
  HelperFailure& why = failure != nullptr ? *failure : ignored;
  why = HelperFailure::NotStarted;
  if (!Running()) return std::nullopt;
  m_unsent.append(request.begin(), request.end());
  RunBounds bounds(limits);
  bounds.Watch(m_pid);
  const std::size_t cap =
      limits.answerCap > 0 ? limits.answerCap : std::numeric_limits<std::size_t>::max();
  for (;;) {
    const std::size_t size = answerSize(m_received);
    if (size > cap || m_received.size() > cap) {
      why = HelperFailure::TooLarge;
      break;
    }
    if (size > 0 && size <= m_received.size()) {
      std::string whole;
      if (size == m_received.size()) {
        whole = std::move(m_received);
        Release(m_received);
      } else {
        whole = m_received.substr(0, size);
        m_received.erase(0, size);
        m_received.shrink_to_fit();
      }
      why = HelperFailure::None;
      return whole;
    }
    why = bounds.Reached();
    if (why != HelperFailure::None) break;
    pollfd watched[2] = {{m_output, POLLIN, 0}, {m_input, POLLOUT, 0}};
    const nfds_t count = m_unsent.empty() ? 1 : 2;
    const int ready = ::poll(watched, count, bounds.WaitMs(kStopLook));
    if (ready < 0 && errno != EINTR) {
      why = HelperFailure::Died;
      break;
    }
    if (ready <= 0) continue;
    if (count == 2 && watched[1].revents != 0 && !SendUnsent()) {
      why = HelperFailure::Died;
      break;
    }
    if (watched[0].revents != 0) {
      const std::size_t before = m_received.size();
      const bool open = ReceiveSome(m_output, m_received, cap);
      if (m_received.size() != before) bounds.Wrote(m_received);
      // An answer cut short by the helper's end is no answer.
      if (!open && answerSize(m_received) == 0) {
        why = HelperFailure::Died;
        break;
      }
    }
  }
  End();
  return std::nullopt;
}

void HelperSession::End() {
  if (m_input >= 0) ::close(m_input);
  if (m_output >= 0) ::close(m_output);
  m_input = m_output = -1;
  if (m_pid > 0) KillAndReap(m_pid);
  m_pid = -1;
  std::fill(m_unsent.begin(), m_unsent.end(), '\0');
  m_unsent.clear();
  Release(m_received);
}

std::optional<HelperAnswer> RunHelper(const QString& path,
                                      const std::vector<std::span<const std::uint8_t>>& request,
                                      const HelperLimits& limits, HelperFailure* failure) {
  HelperFailure ignored = HelperFailure::None;
  HelperFailure& why = failure != nullptr ? *failure : ignored;
  why = HelperFailure::NotStarted;
  int sockets[2] = {-1, -1};
  int pipe[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return std::nullopt;
  Descriptor ours(sockets[0]), theirInput(sockets[1]);
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  Descriptor answer(pipe[0]), theirOutput(pipe[1]);
  if (!SetNonBlocking(ours.get()) || !SetNonBlocking(answer.get())) return std::nullopt;

  RunBounds bounds(limits);
  const pid_t pid =
      Spawn(QFile::encodeName(path), theirInput.get(), theirOutput.get(), limits.descriptor3);
  if (pid < 0) return std::nullopt;
  bounds.Watch(pid);
  // Only the helper keeps its ends now: its exit ends both streams.
  theirInput.Close();
  theirOutput.Close();

  PendingRequest pending(request);
  HelperAnswer result;
  why = Exchange(ours, answer, pending, bounds, result.output);
  if (why == HelperFailure::None) {
    why = AwaitExit(pid, bounds, result.exitCode);
    if (why == HelperFailure::None) return result;
    if (why == HelperFailure::Died) return std::nullopt;  // reaped already
  }
  KillAndReap(pid);
  return std::nullopt;
}

}  // namespace platform
