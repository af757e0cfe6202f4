/*
 * Reads the per-user settings on each Load call, filling absent or empty values with the built-in
 * defaults. It then picks the URL to keep for a caller's text by checking it against the allowed
 * names.
 */
#include "tsaclient/ChronetSettings.h"

#include "platform/SettingsReader.h"
#include "tsaclient/TsaUrl.h"

namespace {

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The <= also visits the empty piece after a trailing ';'. Pieces are trimmed of blanks and
  // tabs, and blank ones are dropped: " a.com ;; b.kr" gives "a.com" and "b.kr".
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    const std::size_t first = name.find_first_not_of(" \t");
    const std::size_t last = name.find_last_not_of(" \t");
    if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    start = end + 1;
  }
  return names;
}

std::string ValueOr(const platform::SettingsReader& store, const char* name, const char* fallback) {
  const auto value = store.readString(name);
  // An empty stored value counts as absent, so a blank setting cannot clear a default.
  return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

ChronetSettings ChronetSettings::Load() {
  const platform::SettingsReader store(kKeyPath);
  ChronetSettings settings;
  settings.defaultUrl = ValueOr(store, "DefaultURL", kDefaultUrl);
  settings.allowedNames = SplitNames(ValueOr(store, "AllowedNames", kDefaultAllowedNames));
  settings.caFile = ValueOr(store, "CAFile", "");
  return settings;
}

std::string ChooseTsaUrl(const char* text, const ChronetSettings& settings) {
  if (text != nullptr && IsAllowedTsaUrl(text, settings.allowedNames)) return text;
  return settings.defaultUrl;
}
