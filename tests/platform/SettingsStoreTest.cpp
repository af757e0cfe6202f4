/*
 * Tests SettingsStore, which maps a backslash-separated key path onto an INI file: the second
 * component names a folder, the third a .conf file inside it, and any further component a group
 * within that file. The fixture points the store's root at a fresh temporary folder before each
 * test and clears it afterwards, so no test touches real settings. The last test sets no root and
 * checks that the store falls back to XDG_CONFIG_HOME.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

using platform::SettingsStore;

namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SettingsStore::setRootDirectory(m_dir.path().toStdString());
  }
  // An empty root undoes the override, so tests outside this fixture see the store's default
  // folder.
  void TearDown() override { SettingsStore::setRootDirectory({}); }

  QString path(const char* relative) const { return m_dir.path() + '/' + relative; }

  QTemporaryDir m_dir;
};

TEST_F(SettingsStoreTest, KeyPathMapsToOrganisationApplicationAndGroup) {
  SettingsStore settings("Software\\Norvale\\Ovidex\\Settings");
  ASSERT_TRUE(settings.writeString("Language", "en"));
  ASSERT_TRUE(settings.writeDword("Count", 7));

  ASSERT_TRUE(QFile::exists(path("Norvale/Ovidex.conf")));
  QSettings raw(path("Norvale/Ovidex.conf"), QSettings::IniFormat);
  EXPECT_EQ(raw.value("Settings/Language").toString(), "en");

  EXPECT_EQ(settings.readString("Language"), "en");
  EXPECT_EQ(settings.readDword("Count"), 7u);
  // A fresh store on the same path must read the value back, which shows it came from the file and
  // not from the first object's memory.
  EXPECT_EQ(SettingsStore("Software\\Norvale\\Ovidex\\Settings").readString("Language"), "en");
}

// The file is replaced whole on every write: an unchanged value must leave
// it alone (same inode), a changed one must still reach it.
TEST_F(SettingsStoreTest, UnchangedValueIsNotWrittenAgain) {
  SettingsStore settings("Software\\Norvale\\Ovidex\\Settings");
  ASSERT_TRUE(settings.writeString("Theme", "dark"));
  const QString file = path("Norvale/Ovidex.conf");
  // Replacing a file gives it a new inode, so equal inodes before and after show the unchanged
  // write left the file alone.
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

  EXPECT_TRUE(settings.writeString("Theme", "dark"));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  EXPECT_TRUE(settings.writeString("Theme", "blue"));
  EXPECT_EQ(settings.readString("Theme"), "blue");
  // An empty string is a stored value and reads back as empty, not as absent.
  EXPECT_TRUE(settings.writeString("Theme", ""));
  EXPECT_EQ(settings.readString("Theme"), "");
}

TEST_F(SettingsStoreTest, KeyWithoutSubkeyUsesTheTopLevel) {
  SettingsStore app("Software\\Norvale\\Ovidex");
  ASSERT_TRUE(app.writeDword("AllowWindowsStore", 1));
  EXPECT_EQ(app.readDword("AllowWindowsStore"), 1u);
  // This path maps to a different file (Ovidex/DocTimestamp.conf), so the value written above is
  // not visible through it.
  EXPECT_EQ(SettingsStore("Software\\Ovidex\\DocTimestamp").readDword("AllowWindowsStore"),
            std::nullopt);
}

TEST_F(SettingsStoreTest, StringsKeepNonAsciiText) {
  SettingsStore settings("Software\\Norvale\\Ovidex\\Settings");
  // Multibyte UTF-8 is mixed with characters that INI syntax uses (=, ;, #, brackets), so both
  // escaping and encoding must round-trip.
  const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 = ; # [x]";
  ASSERT_TRUE(settings.writeString("Text", korean));
  EXPECT_EQ(settings.readString("Text"), korean);
}

TEST_F(SettingsStoreTest, MissingAndMalformedValuesReadAsAbsent) {
  SettingsStore settings("Software\\Norvale\\Ovidex\\Settings");
  EXPECT_EQ(settings.readString("Nothing"), std::nullopt);
  EXPECT_EQ(settings.readDword("Nothing"), std::nullopt);

  // Each text must fail as a dword: not digits, negative, one above the largest 32-bit value,
  // empty, or digits with trailing junk.
  for (const char* text : {"abc", "-1", "4294967296", "", "12x"}) {
    ASSERT_TRUE(settings.writeString("Value", text));
    EXPECT_EQ(settings.readDword("Value"), std::nullopt) << text;
  }
  // The largest 32-bit value itself is in range and reads back.
  ASSERT_TRUE(settings.writeDword("Value", 0xFFFFFFFFu));
  EXPECT_EQ(settings.readDword("Value"), 0xFFFFFFFFu);
}

TEST_F(SettingsStoreTest, SubkeysAndValuesAreListedAndDeleted) {
  SettingsStore root("Software\\Norvale\\Ovidex\\TrustedStore\\root");
  SettingsStore ca("Software\\Norvale\\Ovidex\\TrustedStore\\ca");
  ASSERT_TRUE(root.writeString("cert1", "3082"));
  ASSERT_TRUE(root.writeString("cert2", "3083"));
  ASSERT_TRUE(ca.writeString("cert3", "3084"));

  // The parent path lists its child groups in no set order, so the names are sorted before
  // comparing.
  auto subKeys = SettingsStore("Software\\Norvale\\Ovidex\\TrustedStore").subKeyNames();
  std::sort(subKeys.begin(), subKeys.end());
  EXPECT_EQ(subKeys, (std::vector<std::string>{"ca", "root"}));
  auto values = root.valueNames();
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"cert1", "cert2"}));

  EXPECT_TRUE(root.deleteValue("cert1"));
  // A second delete finds nothing and returns false.
  EXPECT_FALSE(root.deleteValue("cert1"));
  EXPECT_EQ(root.valueNames(), (std::vector<std::string>{"cert2"}));
}

TEST_F(SettingsStoreTest, InvalidKeyPathsFailEveryOperation) {
  // Each path has fewer than three components, an empty component, "." or "..", or a slash inside
  // a component.
  for (const char* keyPath : {"", "Software", "Software\\Norvale", "Software\\..\\Ovidex",
                              "Software\\Norvale\\Ovidex\\..", "Software\\No/rv\\Ovidex",
                              "Software\\Norvale\\\\Settings", "Software\\Norvale\\."}) {
    SettingsStore settings(keyPath);
    EXPECT_FALSE(settings.isValid()) << keyPath;
    EXPECT_FALSE(settings.writeString("Language", "en")) << keyPath;
    EXPECT_EQ(settings.readString("Language"), std::nullopt) << keyPath;
  }
  // No invalid path may leave a file or folder behind in the root.
  EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
}

// With no root override, the store places its file under XDG_CONFIG_HOME.
TEST(SettingsStoreRoot, DefaultsToTheUsersConfigFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The old value is copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);

  SettingsStore("Software\\Norvale\\Ovidex\\Settings").writeString("Theme", "blue");
  EXPECT_TRUE(QFile::exists(home.path() + "/Norvale/Ovidex.conf"));

  // Restoring the variable keeps later tests in the same process unaffected.
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
