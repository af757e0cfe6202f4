// Runs one test of the current test program again in a child process that
// has a private view of the machine: its own mount namespace, in which the
// test may bind prepared files and folders over system paths (OpenSSL's
// default certificate paths, /etc/resolv.conf), and its own network
// namespace, in which only the loopback interface exists. Without privileges
// a user namespace makes the child root of its own namespaces. Where the
// kernel or a container forbids these namespaces the test cannot run here
// and is skipped.
//
//   TEST(Suite, Name) {
//     if (!testsupport::InPrivateNamespace()) {
//       testsupport::RunInPrivateNamespace();
//       return;
//     }
//     ASSERT_TRUE(testsupport::BindOver(prepared, "/etc/resolv.conf"));
//     ... the test's body, inside ...
//   }
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

inline constexpr const char* kPrivateNamespaceMarker = "OVIDEX_TEST_PRIVATE_NAMESPACE";
inline constexpr int kNoNamespaceStatus = 77;

inline bool InPrivateNamespace() { return std::getenv(kPrivateNamespaceMarker) != nullptr; }

namespace detail {

inline bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Root of a new user namespace (when not root already), then new mount and
// network namespaces whose changes stay inside.
inline bool EnterNamespaces() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const bool asUser = unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) == 0;
  if (!asUser && (geteuid() != 0 || unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)) return false;
  if (asUser && (!WriteText("/proc/self/setgroups", "deny") ||
                 !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                 !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
    return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline bool LoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return ok;
}

}  // namespace detail

// Inside: shows the source at the target's path (a file over a file, a
// folder over a folder), for this process and its children only.
inline bool BindOver(const std::string& source, const std::string& target) {
  return InPrivateNamespace() &&
         mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Runs the current test in a child in private namespaces; fails the test when
// the child fails, skips it when the namespaces cannot be made.
inline void RunInPrivateNamespace() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> environment = {std::string(kPrivateNamespaceMarker) + "=1"};
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  // Everything the child needs is made before fork: after it, only system calls.
  std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()),
                             nullptr};
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!detail::EnterNamespaces() || !detail::LoopbackUp()) _exit(kNoNamespaceStatus);
    execve("/proc/self/exe", argv.data(), envp.data());
    _exit(kNoNamespaceStatus);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoNamespaceStatus)
    GTEST_SKIP() << "private mount and network namespaces are not available here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the test failed in its private namespaces (output above)";
}

}  // namespace testsupport
