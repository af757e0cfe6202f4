// The time-stamp library's per-user settings: the authority used when the
// caller names none the library accepts, the host names it accepts, and the
// CA file that TLS peers are checked against.
#pragma once

#include <string>
#include <vector>

struct ChronetSettings {
  static constexpr const char* kKeyPath = "Software\\Norvale\\Chronet";
  static constexpr const char* kDefaultUrl = "http://tsa.norvale.com:9501/tsa";
  static constexpr const char* kDefaultAllowedNames = "norvale.com;norvale.co.kr";

  std::string defaultUrl;                 // value "DefaultURL"
  std::vector<std::string> allowedNames;  // value "AllowedNames", ';'-separated
  std::string caFile;                     // value "CAFile": trusted besides the system roots

  // Reads the settings; an absent or empty value takes its built-in default.
  static ChronetSettings Load();
};

// The URL to keep for a caller's text: the text itself, unchanged, when the
// URL rule accepts it, else the default URL (also for null and empty text).
std::string ChooseTsaUrl(const char* text, const ChronetSettings& settings);
