// The incremental update: golden texts of the seal, the stamp rectangle and
// /M, the numbering of the new objects, and what the rewritten catalog,
// page and AcroForm keep (read back by qpdf).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "support/DocTimestampSupport.h"
#include "viewer/docstamp/PdfFileReader.h"

namespace {

using dtstest::onePage;

struct Update {
  std::string bytes;
  std::uint32_t contentsOffset = 0;
  std::uint32_t byteRangeOffset = 0;
  CPdfFileReader reader;
};

// 2026-03-14 01:02:03 UTC.
constexpr std::time_t kSignTime = 1773450123;

Update Build(const std::string& pdf, int corner = 3, bool visible = true) {
  Update u;
  u.reader.m_stampPos = corner;
  u.reader.m_visible = visible;
  u.reader.m_signTime = kSignTime;
  EXPECT_TRUE(u.reader.LoadData({pdf.begin(), pdf.end()})) << u.reader.m_loadError;
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(u.reader.BuildIncrementalUpdate(out, u.contentsOffset, u.byteRangeOffset, error))
      << error;
  u.bytes.assign(out.begin(), out.end());
  return u;
}

std::string Match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return {};
  return m.size() > 1 ? m[1].str() : m[0].str();
}

// Sets TZ for one scope.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    ::setenv("TZ", m_old.c_str(), 1);
    ::tzset();
  }

 private:
  std::string m_old = "UTC";
};

TEST(PdfUpdateWriterTest, SealGolden) {
  const std::string s = BuildStampAppearance("Doc Timestamp", "2026.03.14", "10:02:03", 80, 80);
  EXPECT_EQ(s.substr(0, s.find("BT\n")),
            "q\n/GsBg gs\n0.88 0.93 1.0 rg\n0.1 0.3 0.7 RG\n1.5 w\n"
            "78.00 40.00 m\n"
            "78.00 60.99 60.99 78.00 40.00 78.00 c\n"
            "19.01 78.00 2.00 60.99 2.00 40.00 c\n"
            "2.00 19.01 19.01 2.00 40.00 2.00 c\n"
            "60.99 2.00 78.00 19.01 78.00 40.00 c\n"
            "B\n/GsFg gs\n0.05 0.2 0.55 rg\n");
  EXPECT_EQ(s.substr(s.find("BT\n")),
            "BT\n/Helv 7.20 Tf\n11.92 53.68 Td\n(Doc Timestamp) Tj\nET\n"
            "BT\n/Helv 9.60 Tf\n12.16 35.82 Td\n(2026.03.14) Tj\nET\n"
            "BT\n/Helv 9.60 Tf\n17.73 19.48 Td\n(10:02:03) Tj\nET\n"
            "Q\n");
}

TEST(PdfUpdateWriterTest, StampCornersOnA4) {
  const char* expected[] = {"[10.00 752.00 90.00 832.00]", "[505.00 752.00 585.00 832.00]",
                            "[10.00 10.00 90.00 90.00]", "[505.00 10.00 585.00 90.00]"};
  for (int corner = 0; corner < 4; ++corner) {
    SCOPED_TRACE(corner);
    EXPECT_EQ(Match(Build(onePage(), corner).bytes, R"(/Rect (\[[^\]]*\]))"), expected[corner]);
  }
  // The margin is kept from the media box's own corner, and an inherited
  // box counts.
  const std::string shifted =
      dtstest::buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [100 200 400 600] >>",
                         "<< /Type /Page /Parent 2 0 R >>"});
  EXPECT_EQ(Match(Build(shifted, 1).bytes, R"(/Rect (\[[^\]]*\]))"),
            "[310.00 510.00 390.00 590.00]");
  EXPECT_EQ(Match(Build(onePage(), 1, false).bytes, R"(/Rect (\[[^\]]*\]))"), "[0 0 0 0]");
}

TEST(PdfUpdateWriterTest, SigningTimeInTimeZones) {
  struct Case {
    const char* zone;
    const char* m;
    const char* seal;
  } cases[] = {
      {"Asia/Seoul", "(D:20260314100203+09'00')", "(10:02:03) Tj"},
      {"EST5", "(D:20260313200203-05'00')", "(20:02:03) Tj"},
      {"UTC", "(D:20260314010203+00'00')", "(01:02:03) Tj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ZoneScope zone(c.zone);
    const std::string out = Build(onePage()).bytes;
    EXPECT_EQ(Match(out, R"(/M (\([^)]*\)))"), c.m);
    EXPECT_NE(out.find(c.seal), std::string::npos);
  }
}

TEST(PdfUpdateWriterTest, NumbersObjectsAndSize) {
  struct Case {
    const char* name;
    std::string pdf;
    bool visible;
    std::vector<int> objects;  // N + k; -1 the page, -2 the catalog, -3 the AcroForm (5)
    int size;                  // N + size
  } cases[] = {
      {"no AcroForm, stamp", onePage(), true, {1, 2, 3, 4, -1, -2}, 5},
      {"no AcroForm, no stamp", onePage(), false, {1, 2, 3, -1, -2}, 4},
      {"AcroForm, stamp",
       onePage(" /AcroForm 5 0 R", "", {"<< /Fields [] >>"}),
       true,
       {1, 2, 3, -3, -1},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Update u = Build(c.pdf, 3, c.visible);
    const int n = u.reader.m_maxObjNum;
    std::vector<int> expected;
    for (int k : c.objects) expected.push_back(k > 0 ? n + k : k == -1 ? 3 : k == -2 ? 1 : 5);
    std::sort(expected.begin(), expected.end());
    const std::string update = u.bytes.substr(u.bytes.rfind("\nxref\n"));
    std::vector<int> listed;
    const std::regex subsection(R"((\d+) 1\n\d{10} \d{5} n\r\n)");
    for (std::sregex_iterator it(update.begin(), update.end(), subsection), end; it != end; ++it)
      listed.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Match(update, R"(/Size (\d+))"), std::to_string(n + c.size));
  }
}

TEST(PdfUpdateWriterTest, AnnotsMerged) {
  struct Case {
    const char* name;
    std::string pdf;
    const char* annots;  // %W stands for the widget's number
  } cases[] = {
      {"none", onePage(), "[%W 0 R]"},
      {"direct", onePage("", " /Annots [12 0 R]"), "[12 0 R %W 0 R]"},
      {"indirect", onePage("", " /Annots 5 0 R", {"[ 6 0 R ]", "<< /Type /Annot >>"}),
       "[6 0 R %W 0 R]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Update u = Build(c.pdf);
    std::string expected = c.annots;
    expected.replace(expected.find("%W"), 2, std::to_string(u.reader.m_maxObjNum + 2));
    EXPECT_EQ(Match(u.bytes.substr(u.reader.m_data.size()), R"(/Annots (\[[^\]]*\]))"), expected);
  }
}

TEST(PdfUpdateWriterTest, IndirectFieldsResolved) {
  const Update u = Build(
      onePage(" /AcroForm 5 0 R", "",
              {"<< /Fields 6 0 R /DA (/Helv 0 Tf 0 g) >>", "[7 0 R]", "<< /FT /Tx /T (a) >>"}));
  const std::string update = u.bytes.substr(u.reader.m_data.size());
  const std::string widget = std::to_string(u.reader.m_maxObjNum + 2) + " 0 R";
  EXPECT_NE(update.find("5 0 obj\n<< /Fields [7 0 R " + widget + "]\n   /SigFlags 3\n"),
            std::string::npos)
      << update;
  EXPECT_NE(update.find("   /DA (/Helv 0 Tf 0 g)\n"), std::string::npos);
}

TEST(PdfUpdateWriterTest, LineFeedOnlyWhenMissing) {
  const std::string withLf = onePage();
  const std::string withoutLf = withLf.substr(0, withLf.size() - 1);
  const Update a = Build(withLf);
  const Update b = Build(withoutLf);
  const std::string firstObject = std::to_string(a.reader.m_maxObjNum + 1) + " 0 obj\n";
  EXPECT_EQ(a.bytes.substr(0, withLf.size()), withLf);
  EXPECT_EQ(a.bytes.substr(withLf.size(), firstObject.size()), firstObject);
  EXPECT_EQ(b.bytes.substr(0, withoutLf.size()), withoutLf);
  EXPECT_EQ(b.bytes.substr(withoutLf.size(), 1 + firstObject.size()), "\n" + firstObject);
}

TEST(PdfUpdateWriterTest, PlaceholdersWhereTheOffsetsSay) {
  const Update u = Build(onePage());
  EXPECT_EQ(u.bytes.substr(u.byteRangeOffset - 12, 12), "/ByteRange [");
  EXPECT_EQ(u.bytes.substr(u.byteRangeOffset, 45),
            "0000000000 0000000000 0000000000 0000000000]\n");
  EXPECT_EQ(u.bytes.substr(u.contentsOffset - 11, 11), "/Contents <");
  EXPECT_EQ(u.bytes.substr(u.contentsOffset, 30001), std::string(30000, '0') + ">");
}

TEST(PdfUpdateWriterTest, NamesAreEscaped) {
  CPdfFileReader reader;
  const std::string pdf = onePage();
  ASSERT_TRUE(reader.LoadData({pdf.begin(), pdf.end()}));
  reader.m_fieldName = "a(b)\\c";
  reader.m_stampText = "x)y";
  std::vector<std::uint8_t> out;
  std::uint32_t contents = 0, byteRange = 0;
  std::string error;
  ASSERT_TRUE(reader.BuildIncrementalUpdate(out, contents, byteRange, error));
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find("/T (a\\(b\\)\\\\c)"), std::string::npos);
  EXPECT_NE(text.find("(x\\)y) Tj"), std::string::npos);
}

TEST(PdfUpdateWriterTest, EncryptedInputRefused) {
  const std::string locked = dtstest::qpdfRewrite(onePage(), "--encrypt user owner 256 --");
  CPdfFileReader reader;
  ASSERT_TRUE(reader.LoadData({locked.begin(), locked.end()})) << reader.m_loadError;
  std::vector<std::uint8_t> out;
  std::uint32_t contents = 0, byteRange = 0;
  std::string error;
  EXPECT_FALSE(reader.BuildIncrementalUpdate(out, contents, byteRange, error));
  EXPECT_NE(error.find("encrypted"), std::string::npos);
}

}  // namespace
