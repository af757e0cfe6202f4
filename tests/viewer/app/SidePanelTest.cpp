// The side panel on its own: thumbnail sizes and their lazy rendering, the
// outline tree against qpdf's reading of the same file, the signature page's
// texts and layout, and which messages clicks post.
#include "viewer/app/SidePanel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/SigStatusIcon.h"
#include "viewer/app/ThumbnailModel.h"
#include "viewer/document/Outline.h"
#include "viewer/document/ViewerMessages.h"

namespace {

using testsupport::MiniPdf;
using viewertest::MessageRecorder;

// The expected sizes fit width = panel − scroll bar − 20, never below 20, and height = width ×
// 1.414, truncated. For example 350 − 0 − 20 = 330 and 330 × 1.414 = 466.6, giving 466. Then 56 −
// 17 − 20 = 19 rises to 20, and 20 × 1.414 = 28.28 gives 28.
TEST(ThumbnailSize, FollowsThePanelWidthAndTheScrollBar) {
  struct Case {
    int panel, scrollBar, width, height;
  } cases[] = {
      {300, 17, 263, 371},  // 263 * 1.414 = 371.9: truncated
      {350, 0, 330, 466},  {58, 17, 21, 29}, {57, 17, 20, 28},
      {56, 17, 20, 28},    {0, 17, 20, 28},  // never narrower than 20
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbnailSizeFor(c.panel, c.scrollBar), QSize(c.width, c.height))
        << c.panel << " " << c.scrollBar;
  }
}

// The first value is compared with the old width of 263. A change of 40 either way rebuilds (303
// and 223), while 39 does not (302 and 224).
TEST(ThumbnailSize, OnlyChangesOfFortyPixelsRebuild) {
  EXPECT_FALSE(ThumbnailWidthChangeRebuilds(293, 263));
  EXPECT_FALSE(ThumbnailWidthChangeRebuilds(302, 263));
  EXPECT_TRUE(ThumbnailWidthChangeRebuilds(303, 263));
  EXPECT_TRUE(ThumbnailWidthChangeRebuilds(223, 263));
  EXPECT_FALSE(ThumbnailWidthChangeRebuilds(224, 263));
}

// A document open in a page view (which owns it), for the panel to show.
class PanelTest : public testing::Test {
 protected:
  // The recorder stands in as the panel's frame, so whatever the panel posts can be read back by
  // posted(). The 300 by 700 size is what the layout checks below assume, for example the
  // thumbnail list's 300-pixel width and 700-pixel bottom.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_panel.SetFrame(&m_frame);
    m_panel.resize(300, 700);
  }

  // Each call writes the bytes over the same doc.pdf and opens it in the page view. The document
  // returned belongs to the view, and m_path is kept so qpdf can read the same file.
  FPDF_DOCUMENT open(const std::string& bytes) {
    m_path = viewertest::writeFile(m_dir, QStringLiteral("doc.pdf"), bytes);
    EXPECT_TRUE(m_view.OpenFile(m_path));
    return m_view.m_doc;
  }

  // m_doc is set before the thumbnails are built. The panel is shown and laid out so the list has
  // a real viewport, and paintThumbnails then makes it ask for the thumbnails in sight.
  void showThumbnails(FPDF_DOCUMENT doc) {
    m_panel.m_doc = doc;
    m_panel.BuildThumbnails(doc);
    m_panel.show();
    m_panel.Layout();
    QCoreApplication::processEvents();
    paintThumbnails();
  }

  // Paints the list, then lets the thumbnails it asked for be rendered.
  void paintThumbnails() {
    // repaint() paints at once rather than queueing an update, so the model's requests exist
    // before the wait starts. The wait ends once none are pending.
    m_panel.m_thumbList->viewport()->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_panel.m_thumbImages->HasPending(); },
                                testsupport::kStateWaitMs));
  }

  // What the panel posted to the frame since the last call.
  std::vector<MessageRecorder::Message> posted() {
    // Events queued on the panel are delivered first, so a click's message reaches the recorder
    // before it is drained. Clearing afterwards keeps the next call to what came after this one.
    QCoreApplication::sendPostedEvents(&m_panel);
    std::vector<MessageRecorder::Message> messages = m_frame.drain();
    m_frame.messages.clear();
    return messages;
  }

  // The application comes before any widget.
  struct AppFirst {
    // Members are built in declaration order, so this one runs before m_dir, m_view, m_frame and
    // m_panel.
    AppFirst() { viewertest::app(); }
  } m_appFirst;
  QTemporaryDir m_dir;
  QString m_path;
  CPDFViewWnd m_view;
  MessageRecorder m_frame;
  // Declared last, so it is destroyed first: the panel goes before the view that owns the document
  // it shows.
  CSidePanel m_panel;
};

TEST_F(PanelTest, ThumbnailIsThePageFittedOverWhiteWithAShadow) {
  const QColor background(220, 220, 220);
  const QColor shadow(140, 140, 140);
  const QColor blue(0, 0, 255);
  struct Case {
    const char* what;
    int pageWidth, pageHeight;
    std::vector<std::pair<QPoint, QColor>> pixels;  // in a 40 by 56 frame
  };
  const Case cases[] = {
      // A portrait page of the frame's own proportions fills it.
      {"portrait", 200, 280, {{{20, 28}, blue}, {{1, 1}, blue}, {{42, 58}, shadow}}},
      // A landscape page keeps its proportions: 40 by 20, centred.
      {"landscape",
       300,
       150,
       {{{20, 28}, blue},
        {{20, 12}, background},  // above the page
        {{20, 44}, background},  // below it and its shadow
        {{42, 40}, shadow},
        {{1, 19}, blue}}},
  };
  for (const Case& c : cases) {
    // A PDF content stream that sets the fill to pure blue and fills the whole page rectangle.
    // Every pixel of the page in the thumbnail should therefore be blue.
    const std::string fill = "0 0 1 rg 0 0 " + std::to_string(c.pageWidth) + " " +
                             std::to_string(c.pageHeight) + " re f";
    FPDF_DOCUMENT doc = open(MiniPdf::pages({fill}, c.pageWidth, c.pageHeight));
    ASSERT_NE(doc, nullptr) << c.what;
    // The image is 5 pixels larger than the 40 by 56 frame each way, leaving room for the shadow.
    // That is why the points (42, 58) and (42, 40) lie on the shadow, while (2, 58), under the
    // frame's bottom-left corner, stays background.
    const QImage thumb = RenderThumbnail(doc, 0, 40, 56);
    ASSERT_EQ(thumb.size(), QSize(45, 61)) << c.what;
    for (const auto& [at, colour] : c.pixels)
      EXPECT_EQ(thumb.pixelColor(at), colour) << c.what << " at " << at.x() << "," << at.y();
    EXPECT_EQ(thumb.pixelColor(2, 58), background) << c.what;
    // A page that does not load fills the frame, white.
    EXPECT_EQ(RenderThumbnail(doc, 7, 40, 56).pixelColor(20, 28), QColor(Qt::white)) << c.what;
  }
  // A 300 by 150 page scaled to the 40-pixel width becomes 40 by 20. It is centred in the 56-pixel
  // height: (56 − 20) / 2 = 18.
  EXPECT_EQ(FitPageInFrame(300, 150, 40, 56), QRect(0, 18, 40, 20));
  // A page with no width has no proportions to keep, so it gets the whole frame.
  EXPECT_EQ(FitPageInFrame(0, 150, 40, 56), QRect(0, 0, 40, 56));
}

TEST_F(PanelTest, ThumbnailsAreRenderedForWhatIsInSightOnly) {
  // Ten thousand empty pages: rendering them all would be far beyond the bound checked below.
  FPDF_DOCUMENT doc = open(MiniPdf::pages(std::vector<std::string>(10000, "")));
  ASSERT_NE(doc, nullptr);
  showThumbnails(doc);
  CThumbnailModel* model = m_panel.m_thumbImages;
  ASSERT_EQ(model->rowCount(), 10000);
  // The display text is the 1-based page number, so row 9999 shows 10000.
  EXPECT_EQ(model->data(model->index(9999), Qt::DisplayRole).toString(), "10000");
  // The list asked for what it showed; those, and nothing else, were rendered
  // after that paint.
  const int inSight = model->RenderedCount();
  EXPECT_GE(inSight, 1);
  EXPECT_LE(inSight, 5);  // a 700-pixel panel shows about two thumbnails

  // Jumping to the last page should render only what is in sight there. The bound allows for the
  // thumbnails in sight at both ends, plus two, far below the 9998 pages passed over.
  m_panel.SelectThumbnail(9999);
  paintThumbnails();
  EXPECT_LE(model->RenderedCount(), 2 * inSight + 2);
  const QModelIndex last = model->index(9999);
  EXPECT_TRUE(
      m_panel.m_thumbList->viewport()->rect().contains(m_panel.m_thumbList->visualRect(last)));
  EXPECT_EQ(m_panel.m_thumbList->currentIndex(), last);
}

TEST_F(PanelTest, WideningByFortyPixelsRendersTheThumbnailsAgain) {
  FPDF_DOCUMENT doc = open(MiniPdf::pages({"", ""}));
  showThumbnails(doc);
  // The expected sizes use the panel's own scroll-bar width, so the test does not depend on the
  // platform's style.
  const int scrollBar = m_panel.ThumbnailScrollBarWidth();
  const QSize at300 = ThumbnailSizeFor(300, scrollBar);
  ASSERT_EQ(QSize(m_panel.m_thumbW, m_panel.m_thumbH), at300);  // 80 -> 300-wide: rebuilt
  ASSERT_GT(m_panel.m_thumbImages->RenderedCount(), 0);

  // 330 is 30 wider than 300, and the thumbnail widths differ by the same 30, which is under
  // forty. The size stays, and the images already rendered are kept in the cache.
  m_panel.resize(330, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(QSize(m_panel.m_thumbW, m_panel.m_thumbH), at300);
  EXPECT_GT(m_panel.m_thumbImages->CachedCount(), 0);

  // 340 is 40 wider than 300, so the thumbnails are rebuilt at the new size. Each image is again 5
  // pixels larger than the thumbnail each way.
  m_panel.resize(340, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(QSize(m_panel.m_thumbW, m_panel.m_thumbH), ThumbnailSizeFor(340, scrollBar));
  EXPECT_EQ(m_panel.m_thumbImages->ImageSize(), ThumbnailSizeFor(340, scrollBar) + QSize(5, 5));
  // The document's page was shown long ago: the new size does not wait for it.
  EXPECT_FALSE(m_panel.m_thumbImages->WaitsForPage());
}

// A new document's thumbnails wait until its page is on screen (or a
// moment, when nobody tells); a new size of the same document does not wait.
TEST_F(PanelTest, ThumbnailsOfANewDocumentWaitForItsPage) {
  FPDF_DOCUMENT doc = open(MiniPdf::pages({"", ""}));
  // A model of its own, apart from the panel's, so its waiting state is only what these calls make
  // it.
  CThumbnailModel thumbnails;
  CThumbnailModel* model = &thumbnails;
  model->SetDocument(doc, 40, 56);
  // Asking for row 0's image queues a render, which waits because the document is new.
  model->data(model->index(0), Qt::DecorationRole);
  EXPECT_TRUE(model->WaitsForPage());
  model->PageShown();
  EXPECT_FALSE(model->WaitsForPage());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return model->RenderedCount() == 1; }, testsupport::kStateWaitMs));

  // The same document at a new size counts as a size change, not a new document.
  model->SetDocument(doc, 60, 84);
  EXPECT_FALSE(model->WaitsForPage());

  // After Clear, the same document is new again and waits.
  model->Clear();
  model->SetDocument(doc, 40, 56);
  model->data(model->index(1), Qt::DecorationRole);
  EXPECT_TRUE(model->WaitsForPage());
  // RenderedCount is 1 again, not 2, so the count started over with Clear and SetDocument. No
  // PageShown call is made here.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return model->RenderedCount() == 1; }, testsupport::kStateWaitMs));
}

TEST_F(PanelTest, ThumbnailClickAsksForThatPage) {
  FPDF_DOCUMENT doc = open(MiniPdf::pages({"", "", ""}));
  // With a 17-pixel scroll bar, a 120-wide panel gives a thumbnail width of 120 − 17 − 20 = 83.
  // That is 23 away from the preset 60, under forty, so the preset 60 by 84 is kept and three
  // thumbnails fit.
  m_panel.m_thumbW = 60;
  m_panel.m_thumbH = 84;
  m_panel.resize(120, 700);  // room for all three
  showThumbnails(doc);
  QListView* list = m_panel.m_thumbList;
  const QRect second = list->visualRect(m_panel.m_thumbImages->index(1));
  ASSERT_TRUE(list->viewport()->rect().contains(second.center()));
  // Drains whatever showing the panel posted, so only the click's message is counted.
  posted();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  const auto messages = posted();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_GOTO_PAGE);
  // The page is given as a 0-based index: the second thumbnail asks for page 1.
  EXPECT_EQ(messages[0].wParam, 1u);
}

// ---------------------------------------------------------------------------
// Outline

// Three pages and an outline given as object bodies, in which "P1".."P3"
// and "ROOT" stand for the page and outline-root references and "#n" for
// outline entry n (1-based, in the order given).
std::string DocumentWithOutline(const std::vector<std::string>& entries) {
  // Object numbers as DocumentWithOutline builds them: 1 is the catalog, 2 the page tree, 3 to 5
  // the pages, 6 the outline root, and 7 onward the entries.
  constexpr int kFirstPage = 3;
  constexpr int kRoot = 6;
  constexpr int kFirstEntry = 7;
  const auto expand = [](std::string body) {
    const auto replaceAll = [&body](const std::string& from, const std::string& to) {
      // The search resumes after the inserted text, so a replacement is never scanned again.
      for (std::size_t at = body.find(from); at != std::string::npos;
           at = body.find(from, at + to.size()))
        body.replace(at, from.size(), to);
    };
    // "#n" becomes object 6 + n, for example "#1" becomes "7 0 R" and "#3" becomes "9 0 R". Only
    // #1 to #9 are replaced.
    for (int i = 9; i >= 1; --i)
      replaceAll("#" + std::to_string(i), std::to_string(kFirstEntry + i - 1) + " 0 R");
    for (int i = 0; i < 3; ++i)
      replaceAll("P" + std::to_string(i + 1), std::to_string(kFirstPage + i) + " 0 R");
    replaceAll("ROOT", std::to_string(kRoot) + " 0 R");
    return body;
  };
  MiniPdf out;
  out.add(expand("<< /Type /Catalog /Pages 2 0 R /Outlines ROOT >>"));
  out.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  for (int i = 0; i < 3; ++i) out.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  // The root names only its first entry; the entries' own /Next and /First links carry the rest.
  out.add(expand("<< /Type /Outlines /First #1 >>"));
  for (const std::string& e : entries) out.add(expand(e));
  return out.build(1);
}

// The tree as (title, page + 1 or 0, children) in a JSON-like text, and
// qpdf's outline the same way, so a difference shows in full.
QString Describe(const QTreeWidgetItem* item) {
  // Each item is written as title@data, with children in brackets, for example "Chapter
  // 1@1[Section 1.1@2]".
  QString text = item->text(0) + "@" + QString::number(item->data(0, Qt::UserRole).toInt());
  if (item->childCount() > 0) {
    QStringList kids;
    for (int i = 0; i < item->childCount(); ++i) kids << Describe(item->child(i));
    text += "[" + kids.join(", ") + "]";
  }
  return text;
}

QString Describe(const QTreeWidget* tree) {
  QStringList items;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) items << Describe(tree->topLevelItem(i));
  return items.join(", ");
}

QString DescribeQpdf(const QJsonArray& outline) {
  QStringList items;
  for (const QJsonValue& value : outline) {
    const QJsonObject entry = value.toObject();
    const QString title = entry["title"].toString();
    // An entry with an empty title gets the panel's untitled text, so qpdf's reading compares
    // equal with the tree. destpageposfrom1 counts pages from 1, and a missing value gives 0, as
    // the tree stores for no destination.
    QString text = (title.isEmpty() ? OutlineNoTitle() : title) + "@" +
                   QString::number(entry["destpageposfrom1"].toInt(0));
    const QJsonArray kids = entry["kids"].toArray();
    if (!kids.isEmpty()) text += "[" + DescribeQpdf(kids) + "]";
    items << text;
  }
  return items.join(", ");
}

QString QpdfOutline(const QString& path) {
  const viewertest::ToolResult r =
      viewertest::runTool(QStringLiteral("qpdf"), {"--json", "--json-key=outlines", path});
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode;  // 3: warnings only
  // qpdf's JSON output is parsed from stdout, and only its "outlines" array is described.
  return DescribeQpdf(QJsonDocument::fromJson(r.out.toUtf8()).object()["outlines"].toArray());
}

class OutlineTest : public PanelTest {
 protected:
  QString buildTree(const std::vector<std::string>& entries) {
    FPDF_DOCUMENT doc = open(DocumentWithOutline(entries));
    EXPECT_NE(doc, nullptr);
    // Clears what an earlier build in the same test left, since the loops below build a tree per
    // case.
    m_panel.ClearPanels();
    if (FPDF_BOOKMARK first = FPDFBookmark_GetFirstChild(doc, nullptr))
      m_panel.BuildBookmarks(doc, first, nullptr);
    return Describe(m_panel.m_bookmarkTree);
  }
};

TEST_F(OutlineTest, NestedEntriesMatchQpdf) {
  // The cases cover: an entry without /Dest that still has children (@0), /XYZ and /FitH
  // destinations that still give their page, a title written as a hex string, and an empty title.
  const QString tree = buildTree({
      "<< /Title (Chapter 1) /Parent ROOT /Dest [P1 /Fit] /First #2 /Last #3 /Next #5 >>",
      "<< /Title (Section 1.1) /Parent #1 /Dest [P2 /XYZ null null null] /Next #3 >>",
      "<< /Title (No destination) /Parent #1 /Prev #2 /First #4 /Last #4 >>",
      "<< /Title (Deep) /Parent #3 /Dest [P3 /FitH 100] >>",
      "<< /Title <FEFFD55CAE00> /Parent ROOT /Prev #1 /Dest [P3 /Fit] /Next #6 >>",
      "<< /Title () /Parent ROOT /Prev #5 /Dest [P1 /Fit] >>",
  });
  EXPECT_EQ(tree.toStdString(), QpdfOutline(m_path).toStdString());
  EXPECT_EQ(tree.toStdString(),
            "Chapter 1@1[Section 1.1@2, No destination@0[Deep@3]], 한글@3, (no title)@1");
  // Only the first top-level item is checked for being open.
  EXPECT_TRUE(m_panel.m_bookmarkTree->topLevelItem(0)->isExpanded());
}

TEST_F(OutlineTest, CyclicLinksEndTheWalk) {
  // An entry seen before is listed again without children, and a chain ends
  // where it meets one of its own entries. qpdf 11.3 reads the first two
  // outlines the same way and does not finish on the others.
  struct Case {
    std::vector<std::string> entries;
    std::string tree;
    bool qpdfFinishes;
  } cases[] = {
      {{"<< /Title (A) /Parent ROOT /Dest [P1 /Fit] /Next #2 >>",
        "<< /Title (B) /Parent ROOT /Dest [P2 /Fit] /Next #1 >>"},
       "A@1, B@2",
       true},
      {{"<< /Title (A) /Parent ROOT /Dest [P1 /Fit] /First #2 >>",
        "<< /Title (C) /Parent #1 /Dest [P3 /Fit] /First #1 >>"},
       "A@1[C@3[A@1]]",
       true},
      {{"<< /Title (A) /Parent ROOT /Dest [P1 /Fit] /First #2 >>",
        "<< /Title (C) /Parent #1 /Dest [P3 /Fit] /Next #2 >>"},
       "A@1[C@3]",
       false},
      {{"<< /Title (A) /Parent ROOT /Dest [P1 /Fit] /First #3 /Next #2 >>",
        "<< /Title (B) /Parent ROOT /Dest [P2 /Fit] /Next #1 >>",
        "<< /Title (C) /Parent #1 /Dest [P3 /Fit] /First #1 >>"},
       "A@1[C@3[A@1, B@2]], B@2",
       false},
  };
  // Case 1: A's /Next is B and B's /Next is A, so the chain stops at A. Case 2: C's child is A
  // again, so A is listed once more, without children: "A@1[C@3[A@1]]".
  for (const Case& c : cases) {
    const std::string tree = buildTree(c.entries).toStdString();
    EXPECT_EQ(tree, c.tree);
    // qpdf runs only where it finishes on that outline. On the others the comparison would never
    // complete.
    if (c.qpdfFinishes) {
      EXPECT_EQ(tree, QpdfOutline(m_path).toStdString());
    }
  }
}

TEST(OutlineLimits, DepthAndCountAreCapped) {
  viewertest::app();
  QTemporaryDir dir;
  CPDFViewWnd view;
  // A chain of 80 entries, each the only child of the one before.
  MiniPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  pdf.add("<< /Type /Outlines /First 5 0 R >>");
  for (int i = 1; i <= 80; ++i) {
    std::string e = "<< /Title (E" + std::to_string(i) + ")";
    // Objects 5 to 84: each entry except the last names the next object as its only child. None
    // has a /Parent or a /Dest.
    if (i < 80) e += " /First " + std::to_string(5 + i) + " 0 R";
    pdf.add(e + " >>");
  }
  ASSERT_TRUE(view.OpenFile(viewertest::writeFile(dir, "deep.pdf", pdf.build(1))));
  FPDF_BOOKMARK first = FPDFBookmark_GetFirstChild(view.m_doc, nullptr);
  ASSERT_NE(first, nullptr);

  int depth = 0;
  // Each pass steps down one level through the first entry's children, counting the levels until
  // one is empty.
  for (auto level = ReadOutline(view.m_doc, first); !level.empty(); level = level[0].kids) ++depth;
  EXPECT_EQ(depth, 51);  // entries below depth 50 are listed without children

  int count = 0;
  // The second limit caps the number of entries. In a chain of only children, that is also the
  // number of levels.
  for (auto level = ReadOutline(view.m_doc, first, {50, 10}); !level.empty(); level = level[0].kids)
    ++count;
  EXPECT_EQ(count, 10);
}

TEST_F(OutlineTest, SelectingAnEntryAsksForItsPage) {
  buildTree({
      "<< /Title (First page) /Parent ROOT /Dest [P1 /Fit] /Next #2 >>",
      "<< /Title (Nowhere) /Parent ROOT /Prev #1 /Next #3 >>",
      "<< /Title (Third page) /Parent ROOT /Prev #2 /Dest [P3 /Fit] >>",
  });
  QTreeWidget* tree = m_panel.m_bookmarkTree;
  // Tab 1 shows the bookmark tree, so its items can be clicked.
  m_panel.m_tabCtrl->SetActiveTab(1);
  m_panel.show();
  QCoreApplication::processEvents();
  posted();
  const auto click = [&](int item) {
    const QRect r = tree->visualItemRect(tree->topLevelItem(item));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    return posted();
  };
  auto messages = click(0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_GOTO_PAGE);
  EXPECT_EQ(messages[0].wParam, 0u);  // page index 0: item data 1
  EXPECT_TRUE(click(1).empty());      // no destination
  messages = click(2);
  ASSERT_EQ(messages.size(), 1u);
  // The third entry points at the third page, index 2.
  EXPECT_EQ(messages[0].wParam, 2u);
}

// ---------------------------------------------------------------------------
// Tabs and the signature page

TEST_F(PanelTest, OnlyTheActiveTabsControlIsShown) {
  // Built first so the signature page's scroll area exists before its visibility is checked.
  m_panel.BuildSignatureList();
  m_panel.show();
  // The order 1, 2, 0 makes each step a real change, ending back on the thumbnails.
  for (int tab : {1, 2, 0}) {
    m_panel.m_tabCtrl->SetActiveTab(tab);
    // The tab change arrives as a message.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return m_panel.m_thumbList->isVisible() == (tab == 0) &&
                 m_panel.m_bookmarkTree->isVisible() == (tab == 1) &&
                 m_panel.m_sigScroll->isVisible() == (tab == 2);
        },
        testsupport::kStateWaitMs));
    EXPECT_EQ(m_panel.m_thumbList->isVisible(), tab == 0) << tab;
    EXPECT_EQ(m_panel.m_bookmarkTree->isVisible(), tab == 1) << tab;
    EXPECT_EQ(m_panel.m_sigScroll->isVisible(), tab == 2) << tab;
  }
  const int below = m_panel.m_tabCtrl->geometry().bottom() + 1;
  // The active control fills the panel below the tab strip: the full 300 width, down to the
  // 700-pixel bottom.
  EXPECT_EQ(m_panel.m_thumbList->geometry(), QRect(0, below, 300, 700 - below));
}

// English, Japanese and Korean have their own texts. German and an empty language get the Korean
// ones.
TEST_F(PanelTest, SignaturePageTextsFollowTheLanguage) {
  struct Case {
    const char* language;
    const char* none;
    const char* label;
    const char* hint;
  } cases[] = {
      {"en", "No signatures found.", "Signature 1", "●  Click the icon to verify the signature."},
      {"ja", "署名がありません。", "署名 1", "●  アイコンをクリックすると署名を検証できます。"},
      {"ko", "서명이 없습니다.", "서명 1", "●  아이콘을 클릭하면 검증 내용을 확인할 수 있습니다."},
      {"de", "서명이 없습니다.", "서명 1", "●  아이콘을 클릭하면 검증 내용을 확인할 수 있습니다."},
      {"", "서명이 없습니다.", "서명 1", "●  아이콘을 클릭하면 검증 내용을 확인할 수 있습니다."},
  };
  for (const Case& c : cases) {
    m_panel.m_language = QString::fromUtf8(c.language);
    m_panel.m_sigStates.clear();
    m_panel.BuildSignatureList();
    ASSERT_NE(m_panel.m_noSigLabel, nullptr);
    EXPECT_EQ(m_panel.m_noSigLabel->text(), QString::fromUtf8(c.none)) << c.language;
    EXPECT_EQ(m_panel.m_noSigLabel->geometry(), QRect(20, 24, 220, 18));

    // One signature replaces the no-signature label, which is deleted and set to null. The
    // container then holds exactly the item's label and the hint, in that order.
    m_panel.m_sigStates = {{0, "Sig", 0, false, ""}};
    m_panel.BuildSignatureList();
    ASSERT_EQ(m_panel.m_sigItems.size(), 1u);
    EXPECT_EQ(m_panel.m_noSigLabel, nullptr);
    const auto labels = m_panel.m_sigContainer->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* l : labels) texts << l->text();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8(c.label), QString::fromUtf8(c.hint)}))
        << c.language;
  }
}

TEST_F(PanelTest, SignatureItemsStackAndTheirIconsPostTheirIndex) {
  m_panel.m_language = "en";
  // The first field of each state becomes the label's number plus one and the icon's Id minus
  // 2000, as the checks show. The third field appears as m_result, and the fourth as m_pending.
  m_panel.m_sigStates = {{0, "", 0, false, ""}, {1, "", 1, false, ""}, {100, "", -1, true, ""}};
  m_panel.BuildSignatureList();
  m_panel.m_tabCtrl->SetActiveTab(2);
  m_panel.show();
  QCoreApplication::processEvents();
  const auto icons = m_panel.m_sigContainer->findChildren<CSigStatusIcon*>();
  ASSERT_EQ(icons.size(), 3);
  EXPECT_EQ(icons[0]->Id(), 2000);
  EXPECT_EQ(icons[1]->Id(), 2001);
  EXPECT_EQ(icons[2]->Id(), 2100);
  // Items are 228 pixels apart, starting at 24 (24 + 228 = 252). Each icon sits 28 pixels below
  // its label.
  EXPECT_EQ(icons[0]->geometry(), QRect(20, 24 + 28, 128, 128));
  EXPECT_EQ(icons[1]->geometry(), QRect(20, 252 + 28, 128, 128));
  EXPECT_EQ(icons[1]->m_result, 1);
  EXPECT_FALSE(icons[1]->m_pending);
  EXPECT_TRUE(icons[2]->m_pending);
  const auto labels = m_panel.m_sigContainer->findChildren<QLabel*>();
  EXPECT_EQ(labels[2]->text(), "Signature 2");
  EXPECT_EQ(labels[2]->geometry(), QRect(20, 252, 260, 20));
  EXPECT_EQ(labels[4]->text(), "Signature 101");
  // The third item lies below the panel's edge: the page scrolls to it.
  EXPECT_GE(m_panel.m_sigContainer->height(), 24 + 3 * 228);

  posted();
  QTest::mouseClick(icons[1], Qt::LeftButton, {}, QPoint(64, 64));
  auto messages = posted();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].msg, WM_SIGNATURE_EVENT);
  EXPECT_EQ(messages[0].wParam, 1u);
  // The message carries the signature's own index, 1 here, not its position in the list. The same
  // lParam comes with every icon click.
  EXPECT_EQ(messages[0].lParam, -2);

  // The hundred-and-first signature, which the page scrolls to, opens its
  // dialog like the first.
  QTest::mouseClick(icons[2], Qt::LeftButton, {}, QPoint(64, 64));
  messages = posted();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].wParam, 100u);
  EXPECT_EQ(messages[0].lParam, -2);
}

}  // namespace
