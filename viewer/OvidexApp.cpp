/*
 * Keeps the application's language texts and its per-user settings. LoadLanguage fills a table of
 * strings by id from a language file, and GetLangString falls back to the built-in table for ids
 * the file lacks. Profile strings are read and written through a settings store keyed by a path
 * built from the key given to SetRegistryKey, the application name and the section.
 */
#include "viewer/OvidexApp.h"

#include "platform/SettingsStore.h"
#include "viewer/LangFile.h"
#include "viewer/StringTable.h"

COvidexApp::COvidexApp(int& argc, char** argv) : QApplication(argc, argv) {}

COvidexApp::~COvidexApp() = default;

QString COvidexApp::FindLangDir(const QString& code) const {
  return FindLangFile(applicationDirPath(), code);
}

bool COvidexApp::LoadLanguage(const QString& code) {
  // The code becomes part of a file path: anything but a plain code is "ko".
  m_langCode = IsPlainLangCode(code) ? code : QStringLiteral("ko");
  // The table is emptied first, so a failed load leaves no texts from the previous language and
  // lookups come from the built-in table.
  m_langStrings.clear();
  std::optional<LangStrings> strings = ReadLangFile(FindLangDir(m_langCode));
  if (!strings) return false;
  DropMismatchedFormats(*strings);
  m_langStrings = std::move(*strings);
  // A file that reads but holds no strings counts as a failed load.
  return !m_langStrings.empty();
}

QString COvidexApp::GetLangString(UINT id) const {
  auto it = m_langStrings.find(id);
  if (it != m_langStrings.end()) return it->second;
  return LoadBuiltInString(id).value_or(QString());
}

void COvidexApp::SetRegistryKey(const QString& company) { m_registryKey = company; }

QString COvidexApp::profileKey(const QString& section) const {
  // For example, key "K", application "App" and section "Settings" give Software\K\App\Settings.
  return QStringLiteral("Software\\%1\\%2\\%3").arg(m_registryKey, applicationName(), section);
}

QString COvidexApp::GetProfileString(const QString& section, const QString& entry,
                                     const QString& defaultValue) const {
  const platform::SettingsStore store(profileKey(section).toStdString());
  const std::optional<std::string> value = store.readString(entry.toStdString());
  // An absent value yields defaultValue.
  return value ? QString::fromStdString(*value) : defaultValue;
}

bool COvidexApp::WriteProfileString(const QString& section, const QString& entry,
                                    const QString& value) {
  platform::SettingsStore store(profileKey(section).toStdString());
  return store.writeString(entry.toStdString(), value.toStdString());
}

// Null when no application object exists or it is not a COvidexApp; ViewerText and CSidePanel
// check for that.
COvidexApp* AfxGetApp() { return qobject_cast<COvidexApp*>(QCoreApplication::instance()); }
