// The incremental update: golden texts of the seal, the stamp rectangle and
// /M, the numbering of the new objects, and what the rewritten catalog,
// page and AcroForm keep (read back by qpdf).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "platform/StringFormat.h"
#include "support/DocTimestampSupport.h"
#include "viewer/docstamp/PdfFileReader.h"

namespace {

using dtstest::onePage;
using platform::Format;

// Builds an incremental update from small test PDFs at a fixed signing time, then checks the bytes
// it produces. The checks cover the seal drawing, the widget rectangle for each corner, the /M
// string in several time zones, which objects the new xref lists and the /Size, the merged /Annots
// and /Fields, the placeholders at the reported offsets, escaping, the chosen field name, the
// object-number ceiling, and a rendered comparison. Build is the shared path: it sets options on a
// CPdfFileReader, loads the bytes, calls BuildIncrementalUpdate, and keeps the output, both
// placeholder offsets and the reader. Match extracts one piece of text for comparison.
struct Update {
  std::string bytes;
  std::uint32_t contentsOffset = 0;
  std::uint32_t byteRangeOffset = 0;
  CPdfFileReader reader;
};

// 2026-03-14 01:02:03 UTC.
constexpr std::time_t kSignTime = 1773450123;

// The stamp options and signing time are set before LoadData and BuildIncrementalUpdate run.
// Failures are only EXPECTs, so the caller still gets whatever bytes came out, possibly none, and
// its own checks then fail too.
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

// Returns the first capture group when the pattern has one, otherwise the whole match. It returns
// an empty string when nothing matches, so a missing key shows as a plain mismatch against the
// expected text.
std::string Match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return {};
  return m.size() > 1 ? m[1].str() : m[0].str();
}

// Sets TZ for one scope.
class ZoneScope {
 public:
  // Remembers the current TZ, or "UTC" when it is unset, and calls tzset so local-time conversions
  // see the new zone at once.
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Restores by setting, never unsetting, so an originally unset TZ comes back as "UTC".
  ~ZoneScope() {
    ::setenv("TZ", m_old.c_str(), 1);
    ::tzset();
  }

 private:
  std::string m_old = "UTC";
};

TEST(PdfUpdateWriterTest, SealGolden) {
  const std::string s = BuildStampAppearance("Doc Timestamp", "2026.03.14", "10:02:03", 80, 80);
  // The drawing before the first BT is a circle of radius 38 about (40, 40) in the 80 by 80 box,
  // made of four Bézier arcs and closed with B (fill and stroke); for example 60.99 is 40 + 38 ×
  // 0.5523.
  EXPECT_EQ(s.substr(0, s.find("BT\n")),
            "q\n/GsBg gs\n0.88 0.93 1.0 rg\n0.1 0.3 0.7 RG\n1.5 w\n"
            "78.00 40.00 m\n"
            "78.00 60.99 60.99 78.00 40.00 78.00 c\n"
            "19.01 78.00 2.00 60.99 2.00 40.00 c\n"
            "2.00 19.01 19.01 2.00 40.00 2.00 c\n"
            "60.99 2.00 78.00 19.01 78.00 40.00 c\n"
            "B\n/GsFg gs\n0.05 0.2 0.55 rg\n");
  // Each of the three lines is its own BT/ET block; the time string is drawn exactly as passed in,
  // which SigningTimeInTimeZones relies on when it searches for "(hh:mm:ss) Tj".
  EXPECT_EQ(s.substr(s.find("BT\n")),
            "BT\n/Helv 7.20 Tf\n11.92 53.68 Td\n(Doc Timestamp) Tj\nET\n"
            "BT\n/Helv 9.60 Tf\n12.16 35.82 Td\n(2026.03.14) Tj\nET\n"
            "BT\n/Helv 9.60 Tf\n17.73 19.48 Td\n(10:02:03) Tj\nET\n"
            "Q\n");
}

TEST(PdfUpdateWriterTest, StampCornersOnA4) {
  // Corners are 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, with an 80-unit seal 10
  // units from the edges; on a 595 by 842 page, the top y0 is 842 − 10 − 80 = 752 and the right x0
  // is 595 − 10 − 80 = 505.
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
  // The inherited box is [100 200 400 600]; for corner 1, x0 = 400 − 10 − 80 = 310 and y0 = 600 −
  // 10 − 80 = 510.
  EXPECT_EQ(Match(Build(shifted, 1).bytes, R"(/Rect (\[[^\]]*\]))"),
            "[310.00 510.00 390.00 590.00]");
  // An invisible signature still gets a widget, but with an all-zero rectangle.
  EXPECT_EQ(Match(Build(onePage(), 1, false).bytes, R"(/Rect (\[[^\]]*\]))"), "[0 0 0 0]");
}

// kSignTime is 01:02:03 UTC, so Seoul (+9) gives 10:02:03 the same day and EST5 (−5) gives
// 20:02:03 the day before; /M carries the offset as +09'00'.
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
    // The zone is set before Build because the local time is converted during the build.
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
    // Positive k maps to N + k, while rewritten objects keep their numbers: page 3, catalog 1,
    // AcroForm 5. For example, with an AcroForm present the catalog is not rewritten, and object 5
    // is rewritten instead.
    for (int k : c.objects) expected.push_back(k > 0 ? n + k : k == -1 ? 3 : k == -2 ? 1 : 5);
    // Sorted to match the xref, which lists numbers in ascending order.
    std::sort(expected.begin(), expected.end());
    // Only the last xref section, the update's own, is searched.
    const std::string update = u.bytes.substr(u.bytes.rfind("\nxref\n"));
    std::vector<int> listed;
    // Each object is expected as a one-entry subsection whose 20-byte entry ends in CR LF; a
    // number written any other way is not counted, and the comparison then fails.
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
    // The widget is expected to be the second new object, N + 2.
    expected.replace(expected.find("%W"), 2, std::to_string(u.reader.m_maxObjNum + 2));
    // Only the bytes after the original data are searched, so the page's old /Annots cannot match;
    // in the indirect case, array object 5 is resolved and its entries are written inline.
    EXPECT_EQ(Match(u.bytes.substr(u.reader.m_data.size()), R"(/Annots (\[[^\]]*\]))"), expected);
  }
}

TEST(PdfUpdateWriterTest, IndirectFieldsResolved) {
  const Update u = Build(
      onePage(" /AcroForm 5 0 R", "",
              {"<< /Fields 6 0 R /DA (/Helv 0 Tf 0 g) >>", "[7 0 R]", "<< /FT /Tx /T (a) >>"}));
  const std::string update = u.bytes.substr(u.reader.m_data.size());
  const std::string widget = std::to_string(u.reader.m_maxObjNum + 2) + " 0 R";
  // /Fields given by reference (object 6) is resolved into a direct array with the widget
  // appended, /SigFlags 3 is added, and the existing /DA is carried over.
  EXPECT_NE(update.find("5 0 obj\n<< /Fields [7 0 R " + widget + "]\n   /SigFlags 3\n"),
            std::string::npos)
      << update;
  EXPECT_NE(update.find("   /DA (/Helv 0 Tf 0 g)\n"), std::string::npos);
}

// The update follows the original bytes directly; a single LF is inserted before the first new
// object only when the file does not already end in one.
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
  // byteRangeOffset points just past "/ByteRange [" at four zero-padded 10-digit fields.
  // contentsOffset points just past "/Contents <" at 30000 hex zeros, the space reserved for the
  // time-stamp token.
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
  // In literal strings, parentheses and the backslash are escaped with a backslash, both in the
  // field's /T and in the seal text.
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

// The new field's /T, read from the update alone.
std::string NewFieldName(const Update& u) {
  // Relies on the widget being written with /T on the line after /FT /Sig, indented by three
  // spaces.
  return Match(u.bytes.substr(u.reader.m_data.size()), R"(/FT /Sig\n   /T \(([^)]*)\))");
}

// A hex text string: UTF-16BE with its byte order mark.
std::string Utf16Hex(const std::string& ascii) {
  // Each ASCII character becomes a zero high byte and its own code; for example 'A' becomes 0041.
  std::string hex = "<FEFF";
  for (char c : ascii) hex += Format("00%02X", static_cast<unsigned>(c));
  return hex + ">";
}

TEST(PdfUpdateWriterTest, FieldNameIsTheNextFreeOne) {
  auto withFields = [](const std::string& fields, const std::vector<std::string>& objects) {
    std::vector<std::string> more = {"<< /Fields [" + fields + "] >>"};
    more.insert(more.end(), objects.begin(), objects.end());
    return onePage(" /AcroForm 5 0 R", "", more);
  };
  struct Case {
    const char* name;
    std::string pdf;
    const char* field;
  } cases[] = {
      {"no AcroForm", onePage(), "DocTimestamp1"},
      {"taken", withFields("6 0 R", {"<< /FT /Sig /T (DocTimestamp1) >>"}), "DocTimestamp2"},
      {"taken twice, as hex and as UTF-16",
       withFields("6 0 R 7 0 R", {"<< /FT /Sig /T <446F6354696D657374616D7031> >>",
                                  "<< /FT /Sig /T " + Utf16Hex("DocTimestamp2") + " >>"}),
       "DocTimestamp3"},
      {"the next one is taken, not the first",
       withFields("6 0 R", {"<< /FT /Sig /T (DocTimestamp2) >>"}), "DocTimestamp1"},
      {"a kid's name is qualified by its parent's",
       withFields("6 0 R", {"<< /T (Form) /Kids [7 0 R] >>",
                            "<< /FT /Sig /T (DocTimestamp1) /Parent 6 0 R >>"}),
       "DocTimestamp1"},
      {"escaped in a literal string, in an inline form, after a cycle",
       onePage(" /AcroForm << /Fields [5 0 R 5 0 R] >>", "",
               {"<< /FT /Sig /T (Doc\\124imestamp1) /Kids [5 0 R] >>"}),
       "DocTimestamp2"},
  };
  // Existing names are compared after decoding literal, hex and UTF-16 strings, including octal
  // escapes. The lowest free number is chosen, so a gap is reused. A kid's full name is qualified
  // by its parent, so Form.DocTimestamp1 does not take DocTimestamp1. A field listed twice, or
  // reachable through its own /Kids, is visited without looping.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewFieldName(Build(c.pdf)), c.field);
  }
}

// The reader takes object numbers up to 8388607 (a /Size of 8388608): the
// update's numbers must stay within them, or the copy could not be read,
// nor time-stamped, again.
TEST(PdfUpdateWriterTest, ObjectNumbersStayWithinWhatTheReaderAccepts) {
  auto withSize = [](int size) {
    std::string pdf = onePage();
    // Rewrites the eight characters "/Size 5 " in the onePage trailer, so the loaded m_maxObjNum
    // becomes size − 1.
    pdf.replace(pdf.find("/Size 5 "), 8, "/Size " + std::to_string(size) + " ");
    return pdf;
  };
  struct Case {
    int size;
    bool visible;
    bool built;
  } cases[] = {
      {8388604, true, true},    // N + 1 ... N + 4 = 8388607
      {8388605, true, false},   // one too many
      {8388605, false, true},   // no seal: one number fewer
      {8388608, false, false},  // already full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CPdfFileReader reader;
    const std::string pdf = withSize(c.size);
    ASSERT_TRUE(reader.LoadData({pdf.begin(), pdf.end()})) << reader.m_loadError;
    reader.m_visible = c.visible;
    std::vector<std::uint8_t> out;
    std::uint32_t contents = 0, byteRange = 0;
    std::string error;
    EXPECT_EQ(reader.BuildIncrementalUpdate(out, contents, byteRange, error), c.built);
    if (!c.built) {
      EXPECT_EQ(error,
                "the document has too many objects: the time-stamp's objects would be numbered "
                "past 8388607");
      continue;
    }
    const std::string bytes(out.begin(), out.end());
    // In each accepted case the new /Size is exactly 8388608: from 8388604, N = 8388603 plus four
    // objects; from 8388605 without a seal, N = 8388604 plus three.
    EXPECT_EQ(Match(bytes.substr(bytes.rfind("trailer")), R"(/Size (\d+))"), "8388608");
    CPdfFileReader again;
    // Reloading the output proves it stays within the reader's limit, with the highest number
    // exactly at the ceiling.
    EXPECT_TRUE(again.LoadData(out)) << again.m_loadError;
    EXPECT_EQ(again.m_maxObjNum, 8388607);
  }
}

// A picture of a page as pdftoppm renders it (its crop box, turned by its
// /Rotate) at 72 dpi, one unit a pixel.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  // The square of side n with its top-left pixel at (x, y).
  std::string Square(int x, int y, int n) const {
    std::string square;
    for (int row = y; row < y + n; ++row)
      square += rgb.substr((static_cast<std::size_t>(row) * width + x) * 3, n * 3);
    return square;
  }
};

// pdftoppm renders only page 1, with -cropbox, at 72 dpi, writing page-1.ppm next to the input in
// a temporary directory.
Picture Render(const std::string& pdf) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("page.pdf"), pdf);
  const dtstest::ToolRun r =
      dtstest::run("pdftoppm -cropbox -r 72 -f 1 -l 1 " + dtstest::q(dir.file("page.pdf")) + " " +
                   dtstest::q(dir.file("page")));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string ppm = dtstest::readFile(dir.file("page-1.ppm"));
  Picture picture;
  int maxValue = 0, headerEnd = 0;
  // %n records where the header ends; the +1 skips the single whitespace byte that follows maxval,
  // and a header with comments would not parse here.
  std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue, &headerEnd);
  picture.rgb = ppm.substr(static_cast<std::size_t>(headerEnd) + 1);
  return picture;
}

// Pixels whose colour differs clearly; anti-aliasing alone changes none.
int DifferentPixels(const std::string& a, const std::string& b) {
  int count = 0;
  // Compares up to the shorter buffer; a pixel counts only when some channel differs by more than
  // 64.
  for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    int worst = 0;
    for (std::size_t k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(static_cast<std::uint8_t>(a[i + k]) -
                                       static_cast<std::uint8_t>(b[i + k])));
    if (worst > 64) ++count;
  }
  return count;
}

// The seal goes into the corner of what is shown of the page, the crop box
// turned by /Rotate, and reads upright there: rendered by poppler, each
// corner shows the very picture that an unturned page shows.
TEST(PdfUpdateWriterTest, SealInTheShownCornerOfTheCropBoxUpright) {
  // The media box is 600 by 800 and the crop box is 400 by 600 at (50, 100), so an unturned page
  // renders 400 wide and 600 high.
  auto page = [](const std::string& pageKeys, const std::string& treeKeys) {
    return dtstest::buildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1" + treeKeys + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800]" + pageKeys + " >>"});
  };
  const std::string crop = " /CropBox [50 100 450 700]";
  struct Case {
    const char* name;
    std::string pdf;
    bool turned;  // shown 600 wide and 400 high
  } cases[] = {
      {"crop box", page(crop, ""), false},
      {"/Rotate 90", page(crop + " /Rotate 90", ""), true},
      {"/Rotate 180", page(crop + " /Rotate 180", ""), false},
      {"/Rotate -90", page(crop + " /Rotate -90", ""), true},
      {"both inherited, /Rotate 270", page("", crop + " /Rotate 270"), true},
  };
  // The reference is corner 0 on the unturned crop page, whose seal sits at pixel (10, 10);
  // requiring over 500 pixels to differ from white proves that something was drawn there.
  const Picture reference = Render(Build(page(crop, ""), 0).bytes);
  const std::string seal = reference.Square(10, 10, 80);
  ASSERT_GT(DifferentPixels(seal, std::string(seal.size(), '\xFF')), 500) << "no seal drawn";
  for (const Case& c : cases) {
    for (int corner = 0; corner < 4; ++corner) {
      SCOPED_TRACE(std::string(c.name) + ", corner " + std::to_string(corner));
      const Update u = Build(c.pdf, corner);
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ASSERT_EQ(std::sscanf(Match(u.bytes, R"(/Rect \[([^\]]*)\])").c_str(), "%f %f %f %f", &x0,
                            &y0, &x1, &y1),
                4);
      // In user space, the rectangle must lie inside the crop box whatever the rotation.
      EXPECT_TRUE(x0 >= 50 && y0 >= 100 && x1 <= 450 && y1 <= 700)
          << x0 << " " << y0 << " " << x1 << " " << y1;
      const Picture shown = Render(u.bytes);
      ASSERT_EQ(shown.width, c.turned ? 600 : 400);
      ASSERT_EQ(shown.height, c.turned ? 400 : 600);
      // 90 is the 80-pixel seal plus the 10-pixel margin, measured from the shown page's right or
      // bottom edge; fewer than 20 of the 6400 pixels may differ.
      const int x = corner == 0 || corner == 2 ? 10 : shown.width - 90;
      const int y = corner == 0 || corner == 1 ? 10 : shown.height - 90;
      EXPECT_LT(DifferentPixels(shown.Square(x, y, 80), seal), 20);
    }
  }
}

}  // namespace
