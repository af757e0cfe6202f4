/*
 * Covers the language-file layer. ParseLangText turns text into id-to-string entries under a
 * [strings] section, and DecodeLangFile handles a BOM, Windows line ends and NUL bytes.
 * FindLangFile chooses among three folders, ReadLangFile refuses bad files, and IsPlainLangCode
 * screens language codes. DropMismatchedFormats and FormatLangText check and fill the printf-style
 * texts. Parsing cases run as one parameterized table; the other tests build their input in memory
 * or in a temporary folder.
 */
#include "viewer/lang/LangFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <string>

#include "support/QtPrinters.h"

namespace {

QString parsed(const QString& text, UINT id) {
  const LangStrings strings = ParseLangText(text);
  auto it = strings.find(id);
  return it == strings.end() ? QStringLiteral("<none>") : it->second;
}

struct ParseCase {
  const char* name;
  const char* text;
  UINT id;
  const char* expected;  // "<none>" when the id must be absent
};

// Some expectations are not obvious. With spaces around '=', the key still parses but the value
// keeps its leading space. A comment after the section header stops it from matching, so the entry
// is absent. Key 0 is never stored.
const ParseCase kParseCases[] = {
    {"plain entry", "[strings]\n1002=Ready\n", 1002, "Ready"},
    {"section in capitals", "[STRINGS]\n1002=Ready\n", 1002, "Ready"},
    {"section with spaces around", "   [Strings]   \n1002=Ready\n", 1002, "Ready"},
    {"section followed by a comment", "[strings] ; texts\n1002=Ready\n", 1002, "<none>"},
    {"entry before any section", "1002=Ready\n[strings]\n", 1002, "<none>"},
    {"entry in another section", "[strings]\n[other]\n1002=Ready\n", 1002, "<none>"},
    {"spaces around the equals sign", "[strings]\n1002 = Ready\n", 1002, " Ready"},
    {"further equals signs kept", "[strings]\n1002=a=b\n", 1002, "a=b"},
    {"nothing after the equals sign", "[strings]\n1002=\n", 1002, ""},
    {"key followed by letters", "[strings]\n1002abc=Ready\n", 1002, "Ready"},
    {"key 0", "[strings]\n0=Zero\n", 0, "<none>"},
    {"escaped line break", "[strings]\n7=a\\nb\n", 7, "a\nb"},
    {"escaped tab", "[strings]\n7=a\\tb\n", 7, "a\tb"},
    {"backslash before an escape", "[strings]\n7=a\\\\nb\n", 7, "a\\\nb"},
    {"other backslashes kept", "[strings]\n7=C:\\dir\\x\n", 7, "C:\\dir\\x"},
    {"later line wins", "[strings]\n1003=first\n1003=second\n", 1003, "second"},
    {"semicolon comment", "[strings]\n;1002=Ready\n", 1002, "<none>"},
    {"hash comment", "[strings]\n#1002=Ready\n", 1002, "<none>"},
    {"carriage returns alone end lines", "[strings]\r1002=Ready\r1003=x\r", 1002, "Ready"},
    {"line trimmed at both ends", "[strings]\n\t 1002=Ready \t\n", 1002, "Ready"},
    {"korean text", "[strings]\n1002=준비\n", 1002, "준비"},
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheExpectedText) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(parsed(QString::fromUtf8(c.text), c.id), QString::fromUtf8(c.expected)) << c.name;
}

// Drops spaces and capitalises each word, so "plain entry" becomes "PlainEntry". gtest accepts
// only letters, digits and underscores in parameter names, so case names must use letters, digits
// and spaces alone.
std::string caseName(const testing::TestParamInfo<ParseCase>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p; ++p) {
    if (*p == ' ') {
      upper = true;
    } else {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(LangFile, ParseTable, testing::ValuesIn(kParseCases), caseName);

TEST(LangFile, MalformedLinesAreSkippedOneByOne) {
  // Of the seven lines after the header, only 1002 and -3 survive. An empty key, a non-numeric
  // key, key 0 and a line without '=' are each skipped without ending the parse.
  const LangStrings strings =
      ParseLangText(QStringLiteral("[strings]\n=x\nabc=y\n0=z\nno equals\n1002=Ready\n-3=neg\n"));
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings.at(1002), QStringLiteral("Ready"));
  EXPECT_EQ(strings.count(static_cast<UINT>(-3)), 1u);  // a sign is accepted like atoi does
}

TEST(LangFile, BomAndWindowsLineEndsLoadLikeThePlainFile) {
  // The Windows copy adds a UTF-8 BOM and turns each \n into \r\n, and must parse to the same map.
  const QByteArray plain = "[strings]\n1001=\xEB\xB7\xB0\xEC\x96\xB4\n1002=Ready\n";
  QByteArray windows = "\xEF\xBB\xBF" + plain;
  windows.replace("\n", "\r\n");
  const LangStrings a = ParseLangText(DecodeLangFile(plain));
  EXPECT_EQ(a, ParseLangText(DecodeLangFile(windows)));
  EXPECT_EQ(a.at(1001), QStringLiteral("뷰어"));
}

TEST(LangFile, TextEndsAtTheFirstNulByte) {
  // The explicit length 34 keeps the NUL and what follows it in the array: 10 bytes of header, 11
  // of the 1002 entry, 1 NUL and 12 of the 1003 entry. Taken as a C string, the text would simply
  // stop at the NUL.
  const QByteArray bytes(
      "[strings]\n1002=Ready\n\0"
      "1003=hidden\n",
      34);
  const LangStrings strings = ParseLangText(DecodeLangFile(bytes));
  EXPECT_EQ(strings.count(1002), 1u);
  EXPECT_EQ(strings.count(1003), 0u);
}

// Parent folders are created first. ASSERT_TRUE in a void helper returns only from this helper, so
// the calling test goes on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The search order is program/lang, then program/../lang, then program/../../lang. Each result is
// built from the program path, not canonicalised. When no file exists, the last place is returned.
TEST(LangFile, FindsTheFileBesideTheProgramThenOneThenTwoLevelsUp) {
  QTemporaryDir root;
  const QString program = root.path() + "/a/b/bin";
  QDir().mkpath(program);
  // Nothing anywhere: the third place, untested.
  EXPECT_EQ(FindLangFile(program, "ko"), program + "/../../lang/ko.ini");
  writeFile(root.path() + "/a/lang/ko.ini", "x");
  EXPECT_EQ(FindLangFile(program, "ko"), program + "/../../lang/ko.ini");
  writeFile(root.path() + "/a/b/lang/ko.ini", "x");
  EXPECT_EQ(FindLangFile(program, "ko"), program + "/../lang/ko.ini");
  // lang/ beside the program holds another code only: still one level up.
  writeFile(program + "/lang/en.ini", "x");
  EXPECT_EQ(FindLangFile(program, "ko"), program + "/../lang/ko.ini");
  writeFile(program + "/lang/ko.ini", "x");
  EXPECT_EQ(FindLangFile(program, "ko"), program + "/lang/ko.ini");
}

TEST(LangFile, ReadRefusesMissingEmptyAndOversizedFiles) {
  QTemporaryDir dir;
  EXPECT_FALSE(ReadLangFile(dir.path() + "/none.ini"));
  EXPECT_FALSE(ReadLangFile(dir.path()));  // a folder
  writeFile(dir.path() + "/empty.ini", "");
  EXPECT_FALSE(ReadLangFile(dir.path() + "/empty.ini"));

  QByteArray big = "[strings]\n1002=Ready\n";
  // atLimit is exactly kMaxLangFileSize bytes of entries padded with spaces. It must load, while
  // one byte more must be refused, so the limit is inclusive.
  const QByteArray atLimit = big + QByteArray(kMaxLangFileSize - big.size(), ' ');
  writeFile(dir.path() + "/limit.ini", atLimit);
  ASSERT_TRUE(ReadLangFile(dir.path() + "/limit.ini"));
  EXPECT_EQ(ReadLangFile(dir.path() + "/limit.ini")->at(1002), QStringLiteral("Ready"));
  writeFile(dir.path() + "/big.ini", atLimit + " ");
  EXPECT_FALSE(ReadLangFile(dir.path() + "/big.ini"));
}

TEST(LangFile, PlainLanguageCodes) {
  for (const char* good : {"ko", "en", "ja", "fr", "pt-BR", "zh_Hant"}) {
    EXPECT_TRUE(IsPlainLangCode(good)) << good;
  }
  // Rejects empty codes, path separators, dots, spaces, backslashes, a leading or trailing hyphen
  // and non-ASCII letters.
  for (const char* bad :
       {"", "../ko", "ko/../../x", "/etc/passwd", "k o", "ko.ini", "ko\\x", "-ko", "ko-", "한국"}) {
    EXPECT_FALSE(IsPlainLangCode(QString::fromUtf8(bad))) << bad;
  }
}

struct FormatCase {
  UINT id;
  const char* text;
  bool kept;
};

// A translation is dropped unless it keeps its built-in conversions. For 1003 that means exactly
// two plain %d, and for 1008 one %d plus a literal %%. A width such as %5d fails, and a lone %
// fails. 1002 takes no conversion but may hold %%.
TEST(LangFile, FormatTextsMustKeepTheBuiltInConversions) {
  const FormatCase cases[] = {
      {1003, "%d / %d 쪽", true},    {1003, "%d", false},        {1003, "%s / %d", false},
      {1003, "%d / %d / %d", false}, {1008, "배율 %d%%", true},  {1008, "배율 %d%", false},
      {1008, "%5d%%", false},        {1074, "서명 %d", true},    {1074, "서명 %n", false},
      {1002, "준비 %s", false},      {1002, "100%% 준비", true}, {1020, "%s free text", true},
  };
  for (const FormatCase& c : cases) {
    LangStrings strings{{c.id, QString::fromUtf8(c.text)}};
    DropMismatchedFormats(strings);
    EXPECT_EQ(strings.count(c.id) == 1, c.kept) << c.id << " " << c.text;
  }
}

// Only %d is filled, in argument order, and a missing argument leaves empty text. %% becomes %,
// other conversions stay as written, and a lone % is kept.
TEST(LangFile, FormatFillsOnlyIntegerConversions) {
  EXPECT_EQ(FormatLangText("Page: %d / %d", {3, 10}), "Page: 3 / 10");
  EXPECT_EQ(FormatLangText("Zoom: %d%%", {156}), "Zoom: 156%");
  EXPECT_EQ(FormatLangText("%d and %d", {1}), "1 and ");
  EXPECT_EQ(FormatLangText("%s %n %x", {1, 2}), "%s %n %x");
  EXPECT_EQ(FormatLangText("100%", {}), "100%");
}

}  // namespace
