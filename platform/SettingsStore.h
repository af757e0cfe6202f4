// Per-user settings in place of the registry.
//
// A key path "Software\A\B\C\D" is the settings file <root>/A/B.conf (INI
// format), group "C/D". <root> is the user's configuration folder
// (platform::ConfigDirectory) unless a test points it elsewhere. The
// libraries that must not load Qt read the same files with SettingsReader.
// Value names and types stay those of the registry: strings and DWORDs.
// Every call opens its own QSettings, so any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SettingsStore {
 public:
  // A key path such as "Software\\Norvale\\Ovidex\\Settings". A path with
  // fewer than three parts, or a part that is empty, "." or "..", or holds a
  // '/', is invalid: every operation on it fails.
  explicit SettingsStore(std::string_view keyPath);

  bool isValid() const { return !m_file.empty(); }

  // A value that is absent, or a DWORD whose stored text is not a decimal
  // number in 0..2^32-1, reads as nullopt.
  std::optional<std::string> readString(std::string_view valueName) const;
  std::optional<std::uint32_t> readDword(std::string_view valueName) const;

  bool writeString(std::string_view valueName, std::string_view value);
  bool writeDword(std::string_view valueName, std::uint32_t value);
  bool deleteValue(std::string_view valueName);

  // Names of the values directly under this key, and of its subkeys.
  std::vector<std::string> valueNames() const;
  std::vector<std::string> subKeyNames() const;

  // Points every store at another root folder (tests); empty restores the
  // user's configuration folder.
  static void setRootDirectory(const std::string& directory);
  // The root folder in use: the override, else the user's configuration folder.
  static std::string configDirectory();

 private:
  std::string m_file;   // absolute path of the .conf file
  std::string m_group;  // group inside it, '/'-separated, may be empty
};

}  // namespace platform
