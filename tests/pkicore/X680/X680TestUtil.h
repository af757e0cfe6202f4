// Small conversions between test data (fixture files too) and the PKI core's
// byte string.
#pragma once

#include <regex>
#include <string>

#include "X680/BString.h"
#include "support/OpenSslCli.h"

namespace x680test {

inline BString bs(const std::string& bytes) {
  BString s;
  s.assign(bytes.data(), static_cast<int>(bytes.size()));
  return s;
}

inline BString hexBs(const std::string& hex) { return bs(testsupport::fromHex(hex)); }

inline std::string str(const BString& s) {
  return s.m_nLength > 0 ? std::string(s.m_pData, static_cast<std::size_t>(s.m_nLength))
                         : std::string();
}

inline std::string hex(const BString& s) { return testsupport::toHex(str(s)); }

inline std::string fixture(const std::string& name) {
  return std::string(OVIDEX_FIXTURE_DIR) + "/" + name;
}

inline BString fixtureBs(const std::string& name) {
  return bs(testsupport::readFile(fixture(name)));
}

// An error text with the line numbers masked: "[X680OBJECT.cpp:#]...".
inline std::string masked(const BString& errorText) {
  static const std::regex line(":[0-9]+\\]");
  return std::regex_replace(str(errorText), line, ":#]");
}

}  // namespace x680test
