// Reading the per-user settings without Qt, for the libraries that must not
// load it.
//
// The files are the ones the settings store writes (SettingsStore.h): a key
// path "Software\A\B\C\D" is the file <config>/A/B.conf, group "C/D", in the
// INI dialect of QSettings, and they read here as QSettings reads them:
// [General] is the top level; a '\' in a section or key name separates
// groups; %XX and %UXXXX in names are escapes; in values double quotes keep
// ';' and ',' literal, C-style backslash escapes apply, an unquoted ';' starts
// a comment, and a backslash at the end of a line continues it. A value with
// unquoted commas is a list and reads as an empty string; "@Invalid()" and
// stored variants read as absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SettingsLocation {
  std::string file;   // absolute path of the .conf file
  std::string group;  // '/'-separated, may be empty
};

// Where a key path's values live. nullopt for a path with fewer than three
// parts, or a part that is empty, "." or "..", or holds a '/', and when the
// user has no configuration folder.
std::optional<SettingsLocation> LocateSettingsKey(std::string_view keyPath);

// The number a DWORD's stored text stands for: decimal, 0..2^32-1, blanks
// around it allowed; nullopt otherwise.
std::optional<std::uint32_t> ParseDword(std::string_view text);

// One key of the settings, read from its file once, when constructed. A
// missing or unreadable file reads as a key without values.
class SettingsReader {
 public:
  explicit SettingsReader(std::string_view keyPath);

  bool isValid() const { return m_valid; }

  // An absent value, or a DWORD whose text ParseDword refuses, is nullopt.
  std::optional<std::string> readString(std::string_view valueName) const;
  std::optional<std::uint32_t> readDword(std::string_view valueName) const;

  // Names of the values directly under this key, in the order QSettings
  // lists them.
  std::vector<std::string> valueNames() const;

 private:
  bool m_valid = false;
  std::u16string m_prefix;  // the group and a '/', or empty at the top level
  // Every value of the file by its full key; nullopt where it is unreadable.
  std::map<std::u16string, std::optional<std::string>> m_values;
};

}  // namespace platform
