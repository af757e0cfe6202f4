// Fixtures and conversions shared by the utility tests.
#pragma once

#include <string>

#include "X680/BString.h"
#include "support/OpenSslCli.h"

namespace pkitest {

inline std::string fixture(const std::string& name) {
  return std::string(OVIDEX_FIXTURE_DIR) + "/" + name;
}

inline BString bs(const std::string& s) {
  BString b;
  b.assign(s.data(), int(s.size()));
  return b;
}

inline std::string str(const BString& b) { return std::string(b.getString(), size_t(b.m_nLength)); }

inline BString fixtureBs(const std::string& name) {
  return bs(testsupport::readFile(fixture(name)));
}

inline bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace pkitest
