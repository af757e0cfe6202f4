// The document tools' pure pieces: page-range texts, output names, the text
// join and the image size.
#include <gtest/gtest.h>

#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/PageImageTool.h"
#include "viewer/doctools/PageRanges.h"
#include "viewer/doctools/TextTool.h"

namespace {

struct RangeCase {
  const char* text;
  int pageCount;
  std::vector<PageRange> ranges;  // expected on success
  const char* errorHas;           // expected in the message on failure, else null
};

// Names each case by its text, so the discovered test names stay the same
// from build to build.
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" of " << c.pageCount;
}

class ParsePageRangesTest : public testing::TestWithParam<RangeCase> {};

// Seeds the outputs with a stale range and a stale message. On success the parser must replace
// both: `ranges` equals the expected list exactly and `error` is emptied. On failure it must write
// a new one-line message.
TEST_P(ParsePageRangesTest, AcceptsOrExplains) {
  const RangeCase& c = GetParam();
  std::vector<PageRange> ranges{{9, 9}};
  QString error = QStringLiteral("stale");
  const bool ok = ParsePageRanges(QString::fromUtf8(c.text), c.pageCount, ranges, error);
  if (c.errorHas == nullptr) {
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(ranges, c.ranges);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas))) << error.toStdString();
    EXPECT_FALSE(error.contains(u'\n'));
  }
}

// Without the application the built-in (English) texts explain.
constexpr const char* kNoRange = "Enter a page range.";
constexpr const char* kNoValid = "No valid page range.";

// Ranges keep their typed order, overlaps and repeats. A trailing dash stores the open end as -1,
// so "3-" gives {3, -1}. Text after a second dash or after a page number's digits is dropped, so
// "1-2-3" gives {1, 2} and "3a" gives 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsePageRangesTest,
    testing::Values(
        RangeCase{"", 10, {}, kNoRange}, RangeCase{"   \t ", 10, {}, kNoRange},
        RangeCase{",,,", 10, {}, kNoValid}, RangeCase{" , , ", 10, {}, kNoValid},
        RangeCase{" 2 - 4 ", 10, {{2, 4}}, nullptr}, RangeCase{"3-", 10, {{3, -1}}, nullptr},
        RangeCase{"1 ,, 3", 10, {{1, 1}, {3, 3}}, nullptr},
        RangeCase{"1-3, 2", 10, {{1, 3}, {2, 2}}, nullptr}, RangeCase{"7-7", 10, {{7, 7}}, nullptr},
        RangeCase{"1-2-3", 10, {{1, 2}}, nullptr},
        RangeCase{"3a, +2", 10, {{3, 3}, {2, 2}}, nullptr},
        RangeCase{"0", 10, {}, "Invalid page number: 0"},
        RangeCase{"abc", 10, {}, "Invalid page number: abc"}, RangeCase{"-3", 10, {}, "format: -3"},
        RangeCase{"-5-", 10, {}, "format: -5-"}, RangeCase{" - ", 10, {}, "Invalid page number: -"},
        RangeCase{"2-x", 10, {}, "Invalid page number: 2-x"},
        RangeCase{"12", 10, {}, "Page 12 exceeds the total page count (10)."},
        RangeCase{"3-12", 10, {}, "Page 12 exceeds the total page count (10)."},
        RangeCase{"12-3", 10, {}, "start page (12) is greater than the end page (3)"},
        RangeCase{"1, x, 2", 10, {}, "Invalid page number: x"},
        // Beyond int: saturates to a page past the end instead of wrapping to 1.
        RangeCase{"4294967297", 10, {}, "Page 2147483647 exceeds the total page count (10)"},
        RangeCase{"-4294967297-", 10, {}, "format"}, RangeCase{"1 2", 10, {{1, 1}}, nullptr},
        RangeCase{"1", 0, {}, "total page count (0)"}));

// Leading spaces and one sign are skipped and digits are read up to the first other character.
// With no leading digit the result is 0, and values beyond int clamp to INT_MAX or INT_MIN.
TEST(WideTextToInt, ReadsLikeTheCLibraryAndSaturates) {
  EXPECT_EQ(WideTextToInt(u"  42xyz"), 42);
  EXPECT_EQ(WideTextToInt(u"+7"), 7);
  EXPECT_EQ(WideTextToInt(u"-7"), -7);
  EXPECT_EQ(WideTextToInt(u"x1"), 0);
  EXPECT_EQ(WideTextToInt(u"2147483647"), 2147483647);
  EXPECT_EQ(WideTextToInt(u"99999999999999999999999"), 2147483647);
  EXPECT_EQ(WideTextToInt(u"-99999999999999999999999"), -2147483647 - 1);
}

TEST(PageIndices, ExpandsInTypedOrderWithOpenEnds) {
  // 1-based inclusive ranges become 0-based indices with repeats kept: {2,3} gives 1,2 and {3,3}
  // adds 2 again.
  EXPECT_EQ(PageIndices({{2, 3}, {3, 3}}, 5), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(PageIndices({{3, 3}, {1, 1}}, 5), (std::vector<int>{2, 0}));
  // An open end (-1) runs to the last page: {4,-1} of 5 gives indices 3 and 4.
  EXPECT_EQ(PageIndices({{4, -1}}, 5), (std::vector<int>{3, 4}));
  EXPECT_EQ(AllPageIndices(3), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(AllPageIndices(0).empty());
}

TEST(OutputNames, StemsFoldersAndPatterns) {
  // Only the last extension is cut from the file name: "report.v2.pdf" gives stem "report.v2",
  // then the suffix and ".pdf" are added.
  EXPECT_EQ(DefaultOutputName("/docs/report.v2.pdf", "_protected"), "report.v2_protected.pdf");
  EXPECT_EQ(DefaultOutputName("name", "_unlocked"), "name_unlocked.pdf");
  EXPECT_EQ(DefaultOutputName("/x/.hidden", "_changed"), ".hidden_changed.pdf");
  EXPECT_EQ(DefaultOutputName("/x/문서.pdf", "_merged"), "문서_merged.pdf");
  // "%1" stays literal in the stem, and backslashes separate folders as slashes do.
  EXPECT_EQ(OutputStem("/x/%1 a.pdf"), "%1 a");
  EXPECT_EQ(OutputStem("C:\\a/b\\c.final.pdf"), "c.final");
  EXPECT_EQ(FolderOfPath("/out/report.pdf"), "/out");
  EXPECT_EQ(FolderOfPath("/report.pdf"), "/");
  // A path with no separator comes back unchanged rather than empty.
  EXPECT_EQ(FolderOfPath("report.pdf"), "report.pdf");
  // Page numbers pad to three digits and longer ones stay whole ("p1234"). A trailing slash on the
  // folder is not doubled.
  EXPECT_EQ(SplitPagePath("/out", "report", 7), "/out/report_p007.pdf");
  EXPECT_EQ(SplitRangePath("/out/", "%2", 3, 5), "/out/%2_p3-5.pdf");
  // The single-image form (true) drops the page number and gives "page.png".
  EXPECT_EQ(PageImagePath("/img", true, 7, "png"), "/img/page.png");
  EXPECT_EQ(PageImagePath("/img", false, 7, "jpeg"), "/img/page_p007.jpeg");
  EXPECT_EQ(PageImagePath("/img", false, 1234, "png"), "/img/page_p1234.png");
}

// Empty texts before the first non-empty one add nothing. After it, each later text adds a CRLF
// even when empty: {"A", "", "C"} gives "A", CRLF, CRLF, "C".
TEST(JoinPageTexts, SeparatesFromTheFirstNonEmptyText) {
  EXPECT_EQ(JoinPageTexts({"", "B"}), "B");
  EXPECT_EQ(JoinPageTexts({"A", "", "C"}), "A\r\n\r\nC");
  EXPECT_EQ(JoinPageTexts({"", "", ""}), "");
  EXPECT_EQ(JoinPageTexts({"A", ""}), "A\r\n");
}

TEST(CleanExtractedText, HyphensComeBackAndNoncharactersGo) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"dom\uFFFEinated", u"dom-\r\ninated"},
      {u"imple\uFFFE\r\nmentation", u"imple-\r\nmentation"},
      {u"a\uFFFFb\u0001c\u007Fd\u0085e\uFDD0f", u"abcdef"},
      {u"tab\tline\r\nfeed\n", u"tab\tline\r\nfeed\n"},
      {u"plane \U0001FFFE\U0010FFFF one \U0001F600", u"plane  one \U0001F600"},
  };
  // U+FFFE becomes "-" plus CRLF, with no second CRLF when one already follows. Control characters
  // other than tab, CR and LF are dropped, as are noncharacters in every plane; an emoji is kept.
  for (const auto& c : cases)
    EXPECT_EQ(CleanExtractedText(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

// The bytes are the FF FE mark, then each UTF-16 unit little-endian. U+1F600 is the pair D83D
// DE00, so the file ends 3D D8 00 DE.
TEST(Utf16TextFileBytes, ByteOrderMarkThenLittleEndianWithoutNul) {
  const QString text = QStringLiteral("A\r\n\U0001F600");
  const QByteArray bytes = Utf16TextFileBytes(text);
  ASSERT_EQ(bytes.size(), 2 + 2 * text.size());
  EXPECT_EQ(bytes.left(4), QByteArray("\xFF\xFE\x41\x00", 4));
  EXPECT_EQ(bytes.right(4), QByteArray("\x3D\xD8\x00\xDE", 4));
}

// A side is points × dpi / 72, truncated: 842 × 300 / 72 = 3508.33 gives 3508, and 595 × 150 / 72
// = 1239.58 gives 1239.
TEST(PageImageSize, TruncatesAndCaps) {
  struct Case {
    int dpi, width, height;
  };
  for (const Case c : {Case{72, 595, 842}, Case{150, 1239, 1754}, Case{300, 2479, 3508}}) {
    const auto size = PageImageSize(595, 842, c.dpi);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
  EXPECT_EQ(PageImageSize(612, 792, 150)->width, 1275);
  // A0 at 300 dpi, and the largest page PDF allows, are written.
  EXPECT_EQ(PageImageSize(2384, 3370, 300)->width, 9933);
  EXPECT_EQ(PageImageSize(2384, 3370, 300)->height, 14041);
  EXPECT_EQ(PageImageSize(14400, 14400, 300)->width, 60000);
  // 15720 × 300 / 72 = 65500 exactly is accepted; 15721 pt gives 65504 and is refused.
  EXPECT_EQ(PageImageSize(15720, 100, 300)->width, 65500);
  EXPECT_FALSE(PageImageSize(15721, 100, 300));  // one side over the encoders' limit
  EXPECT_FALSE(PageImageSize(100, 15721, 300));
  // A zero or NaN side gives no size at all.
  EXPECT_FALSE(PageImageSize(0, 842, 300));
  EXPECT_FALSE(PageImageSize(std::nan(""), 842, 300));
}

TEST(MergeImportOrder, PlacesTheInputsByPosition) {
  // "doc" marks the open document (a negative source), "inN" input N; a page slice is shown only
  // when last is not negative.
  auto describe = [](const std::vector<MergeImport>& order) {
    std::string s;
    for (const MergeImport& m : order)
      s += (m.source < 0 ? std::string("doc") : "in" + std::to_string(m.source)) +
           (m.last < 0 ? "" : ":" + std::to_string(m.first) + "-" + std::to_string(m.last)) + " ";
    return s;
  };
  EXPECT_EQ(describe(MergeImportOrder(2, 3, MergePosition::Before, 0)), "in0 in1 doc ");
  EXPECT_EQ(describe(MergeImportOrder(2, 3, MergePosition::After, 0)), "doc in0 in1 ");
  // AfterPage 2 of 3 splits the document around the inputs: pages 1-2, the inputs, then 3-3.
  EXPECT_EQ(describe(MergeImportOrder(2, 3, MergePosition::AfterPage, 2)),
            "doc:1-2 in0 in1 doc:3-3 ");
  // After the last page no empty trailing slice of the document follows.
  EXPECT_EQ(describe(MergeImportOrder(2, 3, MergePosition::AfterPage, 3)), "doc:1-3 in0 in1 ");
}

}  // namespace
