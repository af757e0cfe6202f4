// Running a helper process: the request reaches it whole, its answer and
// exit code come back, and a helper that stops reading, dies or cannot be
// started never takes the caller down with it.
#include "platform/HelperProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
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

}  // namespace
