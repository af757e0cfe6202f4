// Selecting text by dragging and copying it: ranges against the engine's
// text order and pdftotext, highlight lines, and the clipboard.
#include <QClipboard>
#include <QRegularExpression>

#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"

namespace {

using namespace viewertest;
using testsupport::MiniPdf;

// Line 1: two runs on one baseline with a gap; line 2 below it.
const std::string kTwoLines =
    MiniPdf::pages({"BT /F1 20 Tf 20 150 Td (Hello) Tj ET BT /F1 20 Tf 120 150 Td (World) Tj ET\n"
                    "BT /F1 20 Tf 20 100 Td (Second line) Tj ET"});

// Turns every run of whitespace, line breaks included, into one space and trims the ends, so texts
// that break lines differently compare alike: Hello and World with two spaces between them and a
// trailing newline become "Hello World".
QString collapseSpaces(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

class PageViewSelection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app(); }

  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_view.resize(400, 400);  // a 200-point page fits at zoom 2
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, testsupport::kStateWaitMs));
    m_path = writeFile(m_dir, "text.pdf", kTwoLines);
    ASSERT_TRUE(m_view.OpenFile(m_path));
  }

  // Client point of a page point (PDF space, points).
  QPoint at(double x, double y) const {
    // Flips y against a page height of 200 points, the height of every page opened here, then
    // scales by the zoom and adds the page's origin; the casts truncate. At zoom 2, page point
    // (22, 155) lands 44 pixels right of the origin and 90 below it.
    const pagegeom::PointPx origin = m_view.PageOriginPx();
    return QPoint(origin.x + static_cast<int>(x * m_view.m_zoom),
                  origin.y + static_cast<int>((200 - y) * m_view.m_zoom));
  }

  void drag(QPoint from, QPoint to) {
    QWidget* port = m_view.viewport();
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(port, to);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
  }

  QString selected() const { return m_view.SelectedText(); }

  QTemporaryDir m_dir;
  CPDFViewWnd m_view;
  QString m_path;
};

// Baselines at 150 and 100; glyphs of 20 points reach about 14 above them.
constexpr double kLine1 = 155;
// Five points above each baseline, inside the glyphs, so a point at either height falls on that
// line's characters.
constexpr double kLine2 = 105;

TEST_F(PageViewSelection, DragRangesFollowTheEngineTextOrder) {
  struct Case {
    const char* what;
    QPointF from, to;  // page points
    const char* expected;
  };
  const Case cases[] = {
      {"within one run", {22, kLine1}, {60, kLine1}, "Hello"},
      {"from the left margin onto the third character", {4, kLine1}, {47, kLine1}, "Hel"},
      {"from a character to the empty area below the text", {22, kLine2}, {100, 20}, "Second line"},
      {"upwards from a character to the empty area above", {22, kLine2}, {100, 195}, "Second line"},
  };
  // The view keeps its document across the cases, so each drag replaces the selection the previous
  // case left.
  for (const Case& c : cases) {
    drag(at(c.from.x(), c.from.y()), at(c.to.x(), c.to.y()));
    EXPECT_TRUE(m_view.HasSelection()) << c.what;
    EXPECT_EQ(collapseSpaces(selected()), c.expected) << c.what;
  }
}

TEST_F(PageViewSelection, BackwardsSelectsTheSameAsForwards) {
  // From the middle of the first line into the second, so the selection spans the end of one line
  // and the start of the next; dragging back over the same points must give the same text and
  // bars.
  drag(at(40, kLine1), at(60, kLine2));
  const QString forwards = selected();
  const auto rects = m_view.SelectionRects();
  drag(at(60, kLine2), at(40, kLine1));
  EXPECT_EQ(selected(), forwards);
  EXPECT_EQ(m_view.SelectionRects(), rects);
  EXPECT_EQ(rects.size(), 2u) << "one bar for each of the two lines";
}

TEST_F(PageViewSelection, TwoRunsOnOneBaselineMakeOneBar) {
  // From the start of Hello to past the end of World, across the gap between the two runs.
  drag(at(22, kLine1), at(170, kLine1));
  EXPECT_EQ(collapseSpaces(selected()), "Hello World");
  ASSERT_EQ(m_view.SelectionRects().size(), 1u);
  const pagegeom::PageRect bar = m_view.SelectionRects()[0];
  // The one bar reaches from before Hello to beyond World, so it covers the gap between the runs
  // as well.
  EXPECT_LT(bar.left, 25);
  EXPECT_GT(bar.right, 165);
}

TEST_F(PageViewSelection, WholePageMatchesPdftotext) {
  // Nearly the whole 400-pixel client, page and margins both, so everything on the page is
  // selected.
  drag(QPoint(1, 1), QPoint(398, 398));
  const ToolResult oracle = runTool("pdftotext", {"-f", "1", "-l", "1", m_path, "-"});
  ASSERT_EQ(oracle.exitCode, 0);
  EXPECT_EQ(collapseSpaces(selected()), collapseSpaces(oracle.out));
}

TEST_F(PageViewSelection, WordsLandWhereTheBboxOracleSaysTheyAre) {
  // pdftotext -bbox gives word boxes with a top-left origin, in points.
  const ToolResult bbox = runTool("pdftotext", {"-bbox", m_path, "-"});
  const QRegularExpression word(QStringLiteral(
      "xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">World<"));
  const QRegularExpressionMatch m = word.match(bbox.out);
  ASSERT_TRUE(m.hasMatch()) << bbox.out.toStdString();
  const double xMin = m.captured(1).toDouble(), yMin = m.captured(2).toDouble();
  const double xMax = m.captured(3).toDouble(), yMax = m.captured(4).toDouble();
  // pdftotext measures y from the top, so the box's vertical centre is flipped back to page space
  // against the 200-point height; the drag stays one point inside each side so no neighbouring
  // space is taken.
  const double midY = 200 - (yMin + yMax) / 2;
  drag(at(xMin + 1, midY), at(xMax - 1, midY));
  EXPECT_EQ(selected(), "World");
}

TEST_F(PageViewSelection, AClickClearsAndCtrlCCopiesExactlyTheSelection) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), "before") << "nothing selected: clipboard unchanged";

  drag(at(22, kLine1), at(60, kLine1));
  QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), "Hello");

  // At zoom 2 a point and a half is 3 pixels, short enough to count as a click, which drops the
  // Hello selection; the copy after it leaves the clipboard as it was set.
  drag(at(40, kLine1), at(41.5, kLine1 - 1.5));  // 3 pixels each way: a click
  EXPECT_FALSE(m_view.HasSelection());
  clipboard->setText(QStringLiteral("after"));
  QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), "after");
}

TEST_F(PageViewSelection, HighlightStaysOnTheWordsWhenZooming) {
  drag(at(22, kLine1), at(60, kLine1));
  // The bars are kept in page points, so the same list must come back after the zoom changes, even
  // though the pixels under them move.
  const auto rects = m_view.SelectionRects();
  const auto isHighlighted = [this](QPoint p) {
    const QColor c = m_view.viewport()->grab().toImage().pixelColor(p);
    return c.blue() > c.red() + 40;  // blue laid over white
  };
  EXPECT_TRUE(isHighlighted(at(40, kLine1 - 4)));
  EXPECT_FALSE(isHighlighted(at(40, kLine2)));
  m_view.SetZoom(1.0f);
  EXPECT_EQ(m_view.SelectionRects(), rects);
  EXPECT_TRUE(isHighlighted(at(40, kLine1 - 4)));
  EXPECT_FALSE(isHighlighted(at(90, kLine1 - 4))) << "the gap between the words' bars";
}

TEST_F(PageViewSelection, PagesWithoutTextAndNewDocumentsSelectNothing) {
  drag(at(22, kLine1), at(60, kLine1));
  ASSERT_TRUE(m_view.HasSelection());
  // Opening another document drops the old selection; this page holds only a filled square and no
  // text, so the later drag selects nothing.
  ASSERT_TRUE(m_view.OpenFile(
      writeFile(m_dir, "scan.pdf", MiniPdf::pages({"0 0 1 rg 10 10 180 180 re f"}))));
  EXPECT_FALSE(m_view.HasSelection());
  EXPECT_TRUE(selected().isEmpty());
  drag(at(20, 20), at(180, 180));
  EXPECT_FALSE(m_view.HasSelection());
  EXPECT_TRUE(m_view.SelectionRects().empty());
}

TEST_F(PageViewSelection, CharactersOutsideTheBmpAreCopiedWhole) {
  // Helvetica whose ToUnicode map turns each "A" into U+1F600.
  MiniPdf pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [6 0 R] /Count 1 >>");
  // The references assume objects numbered 1 to 6 in the order they are added: this map is 3, the
  // font 4, the content 5 and the page 6.
  pdf.addStream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Emoji def /CMapType 2 def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 beginbfchar <41> <D83DDE00> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end");
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 3 0 R >>");
  pdf.addStream("BT /F1 20 Tf 20 150 Td (AAAAAAAA) Tj ET");
  pdf.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R "
      ">> >> /Contents 5 0 R >>");
  ASSERT_TRUE(m_view.OpenFile(writeFile(m_dir, "emoji.pdf", pdf.build(catalog))));
  drag(QPoint(1, 1), QPoint(398, 398));
  // Eight characters of four UTF-8 bytes each, one per A; a character split between its two UTF-16
  // halves would not compare equal.
  QString expected;
  for (int i = 0; i < 8; ++i) expected += QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(selected(), expected);
}

TEST_F(PageViewSelection, TurningThePageClearsTheSelection) {
  ASSERT_TRUE(m_view.OpenFile(writeFile(m_dir, "two.pdf",
                                        MiniPdf::pages({"BT /F1 20 Tf 20 150 Td (One) Tj ET",
                                                        "BT /F1 20 Tf 20 150 Td (Two) Tj ET"}))));
  drag(at(22, kLine1), at(50, kLine1));
  ASSERT_EQ(selected(), "One");
  // PageDown turns to the second page, and the selection made on the first must go with it.
  QTest::keyClick(&m_view, Qt::Key_PageDown);
  EXPECT_FALSE(m_view.HasSelection());
  EXPECT_TRUE(selected().isEmpty());
}

}  // namespace
