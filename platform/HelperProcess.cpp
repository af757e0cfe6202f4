#include "platform/HelperProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

extern char** environ;

namespace platform {

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// The request goes through a socket rather than a pipe: a send to a helper
// that has stopped reading fails with EPIPE (MSG_NOSIGNAL) instead of
// raising SIGPIPE, whose default would end the whole program.
bool SendAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}

void ReceiveAll(int fd, std::string& out) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    out.append(chunk, static_cast<std::size_t>(got));
  }
}

// Starts path with input as its standard input and output as its standard
// output; every other descriptor of ours stays out of it. -1 on failure.
pid_t Spawn(const QByteArray& path, int input, int output) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  char* argv[] = {const_cast<char*>(path.constData()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool WaitForExit(pid_t pid, int& exitCode) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (!WIFEXITED(status)) return false;
  exitCode = WEXITSTATUS(status);
  return true;
}

}  // namespace

std::optional<HelperAnswer> RunHelper(const QString& path,
                                      const std::vector<std::span<const std::uint8_t>>& request) {
  int sockets[2] = {-1, -1};
  int pipe[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return std::nullopt;
  Descriptor ours(sockets[0]), theirInput(sockets[1]);
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  Descriptor answer(pipe[0]), theirOutput(pipe[1]);

  const pid_t pid = Spawn(QFile::encodeName(path), theirInput.get(), theirOutput.get());
  if (pid < 0) return std::nullopt;
  // Only the helper keeps its ends now: its exit ends both streams.
  theirInput.Close();
  theirOutput.Close();

  // The helper reads the whole request before it answers.
  for (std::span<const std::uint8_t> part : request) {
    if (!SendAll(ours.get(), part)) break;
  }
  ::shutdown(ours.get(), SHUT_WR);
  HelperAnswer result;
  ReceiveAll(answer.get(), result.output);
  if (!WaitForExit(pid, result.exitCode)) return std::nullopt;
  return result;
}

}  // namespace platform
