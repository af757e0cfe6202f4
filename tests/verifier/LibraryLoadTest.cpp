// What loading the two libraries brings into a process: their direct
// dependencies hold no Qt library, and neither does a C program that
// verifies, reloads the trusted store, asks for the dialog without a GUI and
// reads the time-stamp settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CommandResult {
  int status = -1;
  std::string out;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  result.status = ::pclose(pipe);
  return result;
}

// The DT_NEEDED entries of a shared library, as readelf shows them.
std::vector<std::string> NeededLibraries(const std::string& library) {
  const CommandResult readelf = RunCommand("readelf -d '" + library + "'");
  std::vector<std::string> needed;
  std::istringstream lines(readelf.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const size_t open = line.find('[');
    const size_t close = line.find(']', open);
    if (open != std::string::npos && close != std::string::npos)
      needed.push_back(line.substr(open + 1, close - open - 1));
  }
  return needed;
}

TEST(LibraryLoad, NeitherLibraryNeedsQt) {
  for (const char* library : {OVIDEX_COMMON_FILE, OVIDEX_CHRONET_FILE}) {
    const std::vector<std::string> needed = NeededLibraries(library);
    ASSERT_FALSE(needed.empty()) << library << ": readelf shows no dependency";
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libcrypto.so.3"), needed.end()) << library;
    for (const std::string& name : needed)
      EXPECT_EQ(name.find("Qt"), std::string::npos) << library << " needs " << name;
    // ldd follows the dependencies' own dependencies too.
    const CommandResult ldd = RunCommand(std::string("ldd '") + library + "'");
    EXPECT_EQ(ldd.out.find("libQt"), std::string::npos) << ldd.out;
  }
}

TEST(LibraryLoad, AVerifyOnlyCallerLoadsNoQt) {
  const CommandResult caller = RunCommand("'" OVIDEX_VERIFY_ONLY_CALLER "' 2>&1");
  EXPECT_EQ(caller.status, 0) << "Qt libraries mapped:\n" << caller.out;
}

}  // namespace
