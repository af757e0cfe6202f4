// The Qt-free settings reader against QSettings itself: files written by the
// settings store and files written by hand must read the same through both.
#include "platform/SettingsReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "platform/Utf16Text.h"

using platform::SettingsReader;
using platform::SettingsStore;

namespace {

// Each test gets a fresh temporary folder as the store's root, so stores and readers touch only
// files it creates; TearDown clears the root before the folder is removed.
class SettingsReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SettingsStore::setRootDirectory(m_dir.path().toStdString());
  }
  void TearDown() override { SettingsStore::setRootDirectory({}); }

  QString file() const { return m_dir.path() + "/Norvale/Ovidex.conf"; }

  // The temporary folder starts empty, so the subfolder is created first; Truncate lets each
  // hand-written file fully replace the one before.
  void WriteRaw(const std::string& bytes) {
    QDir().mkpath(m_dir.path() + "/Norvale");
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  // Every key QSettings finds in the file, read through both.
  void ExpectSameAsQSettings(const std::string& context) {
    // QSettings serves as the oracle: it lists keys with '/' between groups and puts top-level
    // keys without a group prefix.
    QSettings oracle(file(), QSettings::IniFormat);
    for (const QString& key : oracle.allKeys()) {
      // For "TrustedStore/root/n1" the last slash splits off group "TrustedStore\\root" and name
      // "n1"; for a top-level "A" slash is -1, so the group is empty and mid(0) returns the whole
      // key.
      const int slash = static_cast<int>(key.lastIndexOf('/'));
      const std::string group = slash < 0 ? "" : key.left(slash).replace('/', '\\').toStdString();
      const std::string name = key.mid(slash + 1).toStdString();
      const SettingsReader reader("Software\\Norvale\\Ovidex" +
                                  (group.empty() ? "" : "\\" + group));
      const QVariant expected = oracle.value(key);
      const std::optional<std::string> got = reader.readString(name);
      // An invalid QVariant means QSettings lists the key but holds no value for it, so the reader
      // must report none either.
      if (!expected.isValid()) {
        EXPECT_EQ(got, std::nullopt) << context << " key " << key.toStdString();
      } else {
        EXPECT_EQ(got, expected.toString().toStdString())
            << context << " key " << key.toStdString();
      }
    }
    // And the reader finds no key that QSettings does not.
    QStringList topLevel;
    // childKeys gives only the top-level names. The vectors compare element by element, so the
    // reader must return the same names in the same order.
    for (const QString& key : oracle.childKeys()) topLevel << key;
    std::vector<std::string> expectedNames;
    for (const QString& key : topLevel) expectedNames.push_back(key.toStdString());
    EXPECT_EQ(SettingsReader("Software\\Norvale\\Ovidex").valueNames(), expectedNames) << context;
  }

  QTemporaryDir m_dir;
};

TEST_F(SettingsReaderTest, ReadsWhatTheStoreWrites) {
  // A value of 6000 characters, to check that long values come through whole.
  const std::string certificateHex(6000, 'A');
  // The values cover separators, quotes, backslashes, edge whitespace, line breaks, control bytes,
  // multibyte UTF-8, leading '@' forms, bracketed and percent text; the NUL entry is built with an
  // explicit length of 5, since a plain literal would end at the NUL.
  const std::vector<std::string> values = {"plain",
                                           "",
                                           "a;b",
                                           "norvale.com;norvale.co.kr",
                                           "a, b",
                                           "x = y",
                                           "\"quoted\"",
                                           "back\\slash",
                                           "  spaced  ",
                                           "\ttab\t",
                                           "line\nbreak\r\n",
                                           std::string("nul\0x", 5),
                                           "\x01\x1f control",
                                           "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
                                           "\xF0\x9F\x94\x92 lock",
                                           "@at",
                                           "@@two",
                                           "@Invalid()",
                                           "[section]",
                                           "% percent %41",
                                           "http://tsa.example:9501/tsa?a=1&b=2",
                                           certificateHex};
  // Every value is written both into a nested group and at the top level, so both paths through
  // the file are checked.
  SettingsStore store("Software\\Norvale\\Ovidex\\TrustedStore\\root");
  SettingsStore top("Software\\Norvale\\Ovidex");
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(store.writeString("value" + std::to_string(i), values[i]));
    ASSERT_TRUE(top.writeString("top" + std::to_string(i), values[i]));
  }
  // Key names with a space, a percent sign, non-ASCII bytes, punctuation, and the name of
  // QSettings' own top-level section test how names are escaped.
  for (const char* name : {"with space", "per%cent", "\xED\x95\x9C", "UPPER.lower-_", "General"})
    ASSERT_TRUE(store.writeString(name, name));
  // A DWORD written by the store must read back as a number through readDword.
  ASSERT_TRUE(top.writeDword("AllowWindowsStore", 0));

  const SettingsReader reader("Software\\Norvale\\Ovidex\\TrustedStore\\root");
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(reader.readString("value" + std::to_string(i)), values[i]) << i;
  EXPECT_EQ(reader.valueNames(), store.valueNames()) << "the same names, in the same order";
  EXPECT_EQ(SettingsReader("Software\\Norvale\\Ovidex").readDword("AllowWindowsStore"), 0u);
  ExpectSameAsQSettings("written by the store");
}

TEST_F(SettingsReaderTest, ReadsHandWrittenFilesAsQSettingsDoes) {
  // Each hand-written file only has to read the same as it does through QSettings: CRLF endings,
  // comments, quoting, section-name case and broken headers, both group separators, lists,
  // escapes, continuation lines, duplicate keys, '@' values and leading byte-order marks.
  const char* const files[] = {
      "[General]\nDefaultURL=http://tsa.example/tsa\nAllowedNames=a.com;b.com\nCAFile=/x/ca.pem\n",
      "[General]\r\nAllowedNames=\"a.com;b.com\" ; comment\r\nCAFile = /x/ca.pem  \r\n",
      "; leading comment\n[general]\nA=1\n[%General]\nB=2\n[ Spaced ]\nC=3\n[Broken\nD=4\n",
      "[TrustedStore]\nroot\\n1=v1\n[TrustedStore/root]\nn2=v2\n[TrustedStore\\ca]\nn3=v3\n",
      "[General]\nList=a, "
      "b\nTrail=a,\nOne=\"a\",\nEsc=\\x41\\101\\t\\q\nCont=one\\\ntwo\nDup=1\nDup=2\n",
      "[General]\nInv=@Invalid()\nBytes=@ByteArray(raw)\nStr=@String(s)\nRect=@Rect(1 2 3 4)\n"
      "Var=@Variant(\\0\\0\\0\\x7f)\nAt=@@x\nOther=@Foo(x)\n",
      "[General]\nQ=\"q;\"r;s\nMid=ab\"cd\"ef\nSp=\"  a  \"  \nHexEnd=\\x4\nNoEquals\n=empty\n",
      "[Sec]\n%41%U00e9=esc\n;c\n  Indented = i \nKey\\Sub=s\n[General]\nT=\"unterminated\n",
      "\xEF\xBB\xBF[General]\nBom=1\n",
      "\xEF\xBB\xBF"
      "AllowWindowsStore=0\n[TrustedStore]\nroot\\n1=v1\n",
      "\xEF\xBB\xBF[TrustedStore]\nroot\\n1=v1\n[General]\nA=1\n",
      "[General]\nK=\xED\x95\x9C\xEA\xB8\x80\nE=\\xd55c\\x20\n",
  };
  for (const char* text : files) {
    WriteRaw(text);
    ExpectSameAsQSettings(text);
  }
}

// A leading byte-order mark belongs to no name: private-only mode and the
// registered roots read as written.
TEST_F(SettingsReaderTest, ByteOrderMarkBeforeAKeyOrASection) {
  // The mark comes right before a top-level key, with no section header.
  WriteRaw(
      "\xEF\xBB\xBF"
      "AllowWindowsStore=0\n");
  EXPECT_EQ(SettingsReader("Software\\Norvale\\Ovidex").readDword("AllowWindowsStore"), 0u);
  WriteRaw("\xEF\xBB\xBF[TrustedStore\\root]\nn1=ABCD\n");
  EXPECT_EQ(SettingsReader("Software\\Norvale\\Ovidex\\TrustedStore\\root").readString("n1"),
            "ABCD");
}

// A FIFO in place of the file would block a plain open for ever.
TEST_F(SettingsReaderTest, FifoInPlaceOfTheFileReadsAsEmpty) {
  QDir().mkpath(m_dir.path() + "/Norvale");
  // The FIFO sits exactly where the reader looks for its file; the key path is still well formed,
  // so isValid stays true and the FIFO only yields no values.
  ASSERT_EQ(mkfifo(file().toStdString().c_str(), 0600), 0);
  const SettingsReader reader("Software\\Norvale\\Ovidex");
  EXPECT_TRUE(reader.isValid());
  EXPECT_TRUE(reader.valueNames().empty());
}

TEST_F(SettingsReaderTest, MissingFileAndInvalidKeysReadAsEmpty) {
  // A key path whose file does not exist is valid and reads as empty, not as an error.
  const SettingsReader missing("Software\\Norvale\\Nothing");
  EXPECT_TRUE(missing.isValid());
  EXPECT_EQ(missing.readString("A"), std::nullopt);
  EXPECT_TRUE(missing.valueNames().empty());
  // Each of these key paths must be rejected: one with only two parts, one with a ".." part, and
  // one with a '/' inside a part.
  for (const char* keyPath : {"Software\\Norvale", "Software\\..\\Ovidex", "Software\\No/rv\\X"})
    EXPECT_FALSE(SettingsReader(keyPath).isValid()) << keyPath;
}

// The old reading of DWORDs went through Qt's number parsing; both must agree.
TEST(ParseDword, AgreesWithQtsDecimalReading) {
  // The inputs include 4294967295, the largest 32-bit value, and one above it, plus signs,
  // surrounding whitespace, a hex prefix, a value too big even for 64 bits, and an exponent.
  for (const char* text : {"0", "7", "4294967295", "4294967296", "-1", "+5", " 12 ", "\t3\n", "",
                           " ", "12x", "0x10", "1 2", "007", "99999999999999999999", "1e3"}) {
    bool ok = false;
    const qulonglong number = QString(text).toULongLong(&ok, 10);
    // A number counts only if Qt's base-10 parse succeeds and the result fits in 32 bits;
    // otherwise ParseDword must return nullopt too.
    const std::optional<std::uint32_t> expected =
        ok && number <= 0xFFFFFFFFull ? std::optional(static_cast<std::uint32_t>(number))
                                      : std::nullopt;
    EXPECT_EQ(platform::ParseDword(text), expected) << '"' << text << '"';
  }
}

// The tests call setenv on the whole process, so SetUp saves HOME and the XDG variables and
// TearDown restores them, or unsets those that were absent.
class UserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (m_saved[i])
        setenv(kNames[i], m_saved[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  // SetUp and TearDown both index m_saved by position in kNames, so the two stay in step.
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
  std::vector<std::optional<std::string>> m_saved;
};

// The same folders as Qt's where the environment is sound; a relative XDG
// folder is ignored, as the base directory rules say.
TEST_F(UserFoldersTest, FollowTheBaseDirectoryRules) {
  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(platform::ConfigDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString());
  EXPECT_EQ(platform::CacheDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString());
  // With both variables absolute, the config folder must still match Qt's and the cache folder
  // must be the variable exactly.
  setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  setenv("XDG_CACHE_HOME", "/xdg/cache", 1);
  EXPECT_EQ(platform::ConfigDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString());
  EXPECT_EQ(platform::CacheDirectory(), "/xdg/cache");
  // A relative XDG_CONFIG_HOME and an empty XDG_CACHE_HOME are both ignored, so the folders fall
  // back to .config and .cache under HOME.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("XDG_CACHE_HOME", "", 1);
  EXPECT_EQ(platform::ConfigDirectory(), "/home/someone/.config");
  EXPECT_EQ(platform::CacheDirectory(), "/home/someone/.cache");
  setenv("HOME", "relative-home", 1);
  // With HOME relative, the only check is that the home returned is an absolute path.
  EXPECT_EQ(platform::HomeDirectory().front(), '/') << "the password database's home";
}

TEST(Utf16Text, ConvertsBothWays) {
  // Mixes ASCII with multibyte sequences, one of four bytes, which becomes a surrogate pair in
  // UTF-16.
  const std::string text = "a\xED\x95\x9C\xF0\x9F\x94\x92z";
  EXPECT_EQ(platform::Utf8ToUtf16(text), QString::fromUtf8(text.c_str()).toStdU16String());
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)), text);
  // Each malformed byte, a lead byte followed by plain 'x' and a byte never valid in UTF-8,
  // becomes one U+FFFD.
  EXPECT_EQ(platform::Utf8ToUtf16("\xC3x\xFF"), u"\uFFFDx\uFFFD");
  // A lone high surrogate becomes U+FFFD, written as its three UTF-8 bytes.
  EXPECT_EQ(platform::Utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
}

}  // namespace
