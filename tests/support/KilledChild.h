// Runs a piece of a test in a child process that is to die by SIGKILL in the
// middle of it, as a user's program dies when it is killed: no destructor,
// no clean-up of any kind runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace testsupport {

// Kills the calling process at once.
[[noreturn]] inline void KillSelf() {
  ::raise(SIGKILL);
  ::_exit(99);  // not reached
}

// True when work, run in a forked child, ended that child by SIGKILL.
inline bool DiesKilled(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace testsupport
