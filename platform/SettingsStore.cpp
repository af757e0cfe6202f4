/*
 * Implements the Qt-side key store. The constructor resolves a key path to a .conf file and group
 * through LocateSettingsKey. Every later call builds its own OpenKey, a QSettings in INI format
 * positioned in that group, so no QSettings outlives a call. DWORDs are kept as decimal text and
 * read back through readString and ParseDword. Writes and deletes sync at once and report the
 * resulting QSettings status.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/SettingsReader.h"
#include "platform/UserFolders.h"

namespace platform {
namespace {

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SettingsStore::SettingsStore(std::string_view keyPath) {
  std::optional<SettingsLocation> location = LocateSettingsKey(keyPath);
  // On failure m_file stays empty, so isValid() is false and every operation returns nullopt,
  // false or an empty list.
  if (!location) return;
  m_file = std::move(location->file);
  m_group = std::move(location->group);
}

void SettingsStore::setRootDirectory(const std::string& directory) {
  SetConfigDirectoryOverride(directory);
}

std::string SettingsStore::configDirectory() { return ConfigDirectory(); }

namespace {

// Opens the settings file positioned in the key's group.
class OpenKey {
 public:
  OpenKey(const std::string& file, const std::string& group)
      : m_settings(QString::fromStdString(file), QSettings::IniFormat) {
    // An empty group leaves the settings at the top level, [General].
    if (!group.empty()) m_settings.beginGroup(QString::fromStdString(group));
  }
  QSettings& operator*() { return m_settings; }
  QSettings* operator->() { return &m_settings; }

 private:
  QSettings m_settings;
};

}  // namespace

std::optional<std::string> SettingsStore::readString(std::string_view valueName) const {
  if (!isValid()) return std::nullopt;
  OpenKey key(m_file, m_group);
  const QVariant value = key->value(toQString(valueName));
  // An absent key gives an invalid QVariant, which keeps "missing" apart from a stored empty
  // string.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

std::optional<std::uint32_t> SettingsStore::readDword(std::string_view valueName) const {
  const std::optional<std::string> text = readString(valueName);
  if (!text) return std::nullopt;
  // Stored "42" reads as 42; "-1" or "4294967296" is refused and reads as nullopt.
  return ParseDword(*text);
}

bool SettingsStore::writeString(std::string_view valueName, std::string_view value) {
  if (!isValid() || valueName.empty()) return false;
  // Creates the folder that will hold the .conf file, so a first write under a new path can
  // succeed; a failure here shows later in the sync status.
  QDir().mkpath(QFileInfo(QString::fromStdString(m_file)).absolutePath());
  OpenKey key(m_file, m_group);
  // The frame stores its theme each time it starts: an unchanged value is not
  // written again (a rewrite costs a locked, synced file replacement).
  const QVariant stored = key->value(toQString(valueName));
  // Returns success without touching the file.
  if (stored.isValid() && stored.toString() == toQString(value)) return true;
  key->setValue(toQString(valueName), toQString(value));
  key->sync();
  return key->status() == QSettings::NoError;
}

bool SettingsStore::writeDword(std::string_view valueName, std::uint32_t value) {
  // For example, 7 is stored as the text "7", which readDword parses back.
  return writeString(valueName, std::to_string(value));
}

bool SettingsStore::deleteValue(std::string_view valueName) {
  if (!isValid()) return false;
  OpenKey key(m_file, m_group);
  // An absent name fails without syncing the file.
  if (!key->contains(toQString(valueName))) return false;
  key->remove(toQString(valueName));
  key->sync();
  return key->status() == QSettings::NoError;
}

std::vector<std::string> SettingsStore::valueNames() const {
  std::vector<std::string> names;
  if (!isValid()) return names;
  OpenKey key(m_file, m_group);
  // childKeys gives only the values directly in this group; subgroups are listed by subKeyNames.
  for (const QString& name : key->childKeys()) names.push_back(name.toStdString());
  return names;
}

std::vector<std::string> SettingsStore::subKeyNames() const {
  std::vector<std::string> names;
  if (!isValid()) return names;
  OpenKey key(m_file, m_group);
  for (const QString& name : key->childGroups()) names.push_back(name.toStdString());
  return names;
}

}  // namespace platform
