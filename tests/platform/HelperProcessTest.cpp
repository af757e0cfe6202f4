// Running a helper process: the request reaches it whole, its answer and
// exit code come back, a helper that stops reading, dies or cannot be
// started never takes the caller down with it, and one that never answers
// is ended by its time limit or its stop.
#include "platform/HelperProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/QtFiles.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

QString Script(QTemporaryDir& dir, const char* name, const std::string& body) {
  const QString path = testsupport::writeFile(dir, name, "#!/bin/sh\n" + body + "\n");
  QFile(path).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  return path;
}

TEST(HelperProcess, AnswersExitCodesAndHelpersThatFail) {
  QTemporaryDir dir;
  // Larger than any pipe or socket buffer, so that a helper that reads
  // nothing leaves the sender with a broken stream.
  const std::string large(8 << 20, 'x');
  struct Case {
    const char* name;
    QString path;
    bool answers;
    int exitCode;
    std::string output;
  } cases[] = {
      // sort reads all its input before it writes: one line here.
      {"answers after reading", Script(dir, "sort.sh", "exec sort"), true, 0,
       "head" + large + "\n"},
      {"exits 3", Script(dir, "three.sh", "printf done; exit 3"), true, 3, "done"},
      {"reads nothing", Script(dir, "deaf.sh", "exec 0<&-; sleep 0.2; printf late"), true, 0,
       "late"},
      {"killed", Script(dir, "killed.sh", "kill -KILL $$"), false, 0, ""},
      {"missing", dir.filePath("none"), false, 0, ""},
  };
  const std::string head = "head";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = platform::RunHelper(c.path, {Bytes(head), Bytes(large)});
    ASSERT_EQ(answer.has_value(), c.answers);
    if (!c.answers) continue;
    EXPECT_EQ(answer->exitCode, c.exitCode);
    EXPECT_EQ(answer->output, c.output);
  }
}

// A helper that never answers, or closes its output and lives on, is killed
// at its time limit or once its stop is set, and reaped: no child is left.
TEST(HelperProcess, LimitAndStopEndHelpersThatNeverAnswer) {
  QTemporaryDir dir;
  using std::chrono::milliseconds;
  const QString silent = Script(dir, "silent.sh", "exec sleep 600");
  const QString mute = Script(dir, "mute.sh", "exec >&-; exec sleep 600");
  struct Case {
    const char* name;
    QString path;
    milliseconds limit;
    bool stopped;  // the stop is set from another thread instead
    platform::HelperFailure failure;
  } cases[] = {
      {"silent, limit", silent, milliseconds(300), false, platform::HelperFailure::TimedOut},
      {"output closed, limit", mute, milliseconds(300), false, platform::HelperFailure::TimedOut},
      {"silent, stop", silent, milliseconds(0), true, platform::HelperFailure::Stopped},
      {"output closed, stop", mute, milliseconds(0), true, platform::HelperFailure::Stopped},
  };
  const std::string request = "request";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{false};
    std::thread stopper;
    if (c.stopped)
      stopper = std::thread([&stop] {
        std::this_thread::sleep_for(milliseconds(300));
        stop = true;
      });
    platform::HelperFailure failure = platform::HelperFailure::None;
    const auto answer = platform::RunHelper(c.path, {Bytes(request)}, {c.limit, &stop}, &failure);
    if (stopper.joinable()) stopper.join();
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(failure, c.failure);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  // One that answers well within its limit is not disturbed by it.
  platform::HelperFailure failure = platform::HelperFailure::NotStarted;
  const auto answer = platform::RunHelper(Script(dir, "cat.sh", "exec cat"), {Bytes(request)},
                                          {std::chrono::seconds(60)}, &failure);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->output, request);
  EXPECT_EQ(failure, platform::HelperFailure::None);
}

// Processor time bounds a helper apart from the clock: one that spins is
// ended at its processor limit though its time is far from up, one that
// waits (a busy machine's helper, given no processor) is not ended by it;
// and a helper's output may move its limits, as a reader that tells how
// much work lies ahead does.
TEST(HelperProcess, ProcessorLimitAndLimitsMovedByTheOutput) {
  QTemporaryDir dir;
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const auto raiseOnSaid = [](const std::string& output, milliseconds& time, milliseconds&) {
    if (output.find("much to do") != std::string::npos) time = seconds(60);
  };
  struct Case {
    const char* name;
    QString path;
    platform::HelperLimits limits;
    platform::HelperFailure failure;
  } cases[] = {
      {"spins",
       Script(dir, "spin.sh", "while :; do :; done"),
       {seconds(600), nullptr, -1, milliseconds(300)},
       platform::HelperFailure::TimedOut},
      {"waits, then answers",
       Script(dir, "wait.sh", "sleep 0.6; printf done"),
       {seconds(600), nullptr, -1, milliseconds(300)},
       platform::HelperFailure::None},
      {"says it has much to do",
       Script(dir, "much.sh", "printf 'much to do\n'; sleep 0.6"),
       {milliseconds(300), nullptr, -1, milliseconds(0), raiseOnSaid},
       platform::HelperFailure::None},
      {"says nothing of it",
       Script(dir, "little.sh", "printf 'little\n'; sleep 0.6"),
       {milliseconds(300), nullptr, -1, milliseconds(0), raiseOnSaid},
       platform::HelperFailure::TimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HelperFailure failure = platform::HelperFailure::NotStarted;
    const auto answer = platform::RunHelper(c.path, {}, c.limits, &failure);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(answer.has_value(), c.failure == platform::HelperFailure::None);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// A descriptor handed over is the helper's descriptor 3, even where the
// caller's number for it is another.
TEST(HelperProcess, HandsADescriptorOverAsDescriptorThree) {
  QTemporaryDir dir;
  const std::string document = "the document's bytes";
  const QString path = testsupport::writeFile(dir, "document", document);
  const QString helper = Script(dir, "fd3.sh", "exec cat <&3");
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 40);
  ASSERT_GE(high, 40);
  for (const int given : {fd, high}) {
    SCOPED_TRACE(given);
    ::lseek(given, 0, SEEK_SET);
    const auto answer =
        platform::RunHelper(helper, {}, {std::chrono::milliseconds(0), nullptr, given});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->output, document);
  }
  ::close(fd);
  ::close(high);
}

// A session's answers each come back whole, and the room each took is
// given back once it was taken. An answer said to be longer than the cap,
// or found longer before its end shows, ends the helper before more of it
// is read (not at the time limit), and what came of it is given back too.
TEST(HelperSession, AnswersWithinTheCapAndEndsAHelperPastIt) {
  QTemporaryDir dir;
  constexpr std::size_t kCap = std::size_t{64} << 20;
  constexpr std::size_t kSmallRoom = std::size_t{1} << 16;
  // Answers of two shapes: eight hex digits of length, then that many
  // bytes; or bytes up to a new line.
  const auto sized = [](const std::string& received) -> std::size_t {
    if (received.size() < 8) return 0;
    return 8 + std::stoull(received.substr(0, 8), nullptr, 16);
  };
  const auto lined = [](const std::string& received) -> std::size_t {
    const std::size_t end = received.find('\n');
    return end == std::string::npos ? 0 : end + 1;
  };
  // 300 MB of zeros, then silence: a helper read to its time limit leaves
  // all of it held.
  const std::string flood = "head -c 300000000 /dev/zero; exec sleep 600";
  struct Case {
    const char* name;
    QString helper;
    std::function<std::size_t(const std::string&)> answerSize;
    platform::HelperFailure failure;
    std::size_t answerBytes;
  } cases[] = {
      {"10 MiB answers",
       Script(dir, "honest.sh",
              "while read line; do printf 00a00000; head -c 10485760 "
              "/dev/zero; done"),
       sized, platform::HelperFailure::None, 8 + (std::size_t{10} << 20)},
      {"said to be 4 GiB", Script(dir, "huge.sh", "printf ffffffff; " + flood), sized,
       platform::HelperFailure::TooLarge, 0},
      {"no end in sight", Script(dir, "endless.sh", flood), lined,
       platform::HelperFailure::TooLarge, 0},
  };
  const std::string request = "page\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HelperSession session;
    ASSERT_TRUE(session.Start(c.helper, {}, -1));
    platform::HelperLimits limits;
    // Far beyond what reading the cap takes on a loaded machine: the
    // failure itself (too large, not timed out) tells which limit ended it.
    limits.timeLimit = std::chrono::seconds(300);
    limits.answerCap = kCap;
    // Twice: the second answer finds the first one's room given back.
    for (int ask = 0; ask < 2; ++ask) {
      platform::HelperFailure failure = platform::HelperFailure::NotStarted;
      const auto answer = session.Ask(Bytes(request), c.answerSize, limits, &failure);
      // A helper ended answers no more.
      const bool ended = ask > 0 && c.failure != platform::HelperFailure::None;
      EXPECT_EQ(failure, ended ? platform::HelperFailure::NotStarted : c.failure);
      EXPECT_LT(session.Held(), kSmallRoom);
      if (c.failure == platform::HelperFailure::None) {
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->size(), c.answerBytes);
        EXPECT_TRUE(session.Running());
        continue;
      }
      EXPECT_FALSE(answer.has_value());
      EXPECT_FALSE(session.Running());
    }
  }
}

}  // namespace
