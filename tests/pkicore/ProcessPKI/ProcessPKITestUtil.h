// Fixtures and conversions shared by the utility tests.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "../X680/X680TestUtil.h"
#include "support/OpenSslCli.h"

namespace pkitest {

using x680test::bs;
using x680test::fixture;
using x680test::fixtureBs;
using x680test::str;

inline bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The NAME CODE lines that make-cms-fixtures.sh writes for its edited copies,
// those whose names start with `prefix`.
inline std::map<std::string, int> expectedCodes(const std::string& prefix) {
  std::map<std::string, int> codes;
  std::ifstream in(fixture("cms/expected.txt"));
  std::string name;
  int code = 0;
  while (in >> name >> code) {
    if (name.rfind(prefix, 0) == 0) codes[name] = code;
  }
  return codes;
}

// Whether a shell command succeeds (its output is dropped).
inline bool commandSucceeds(const std::string& command) {
  try {
    testsupport::runCommand(command + " >/dev/null 2>&1");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pkitest
