// The page view with signed documents: the list is announced to the frame,
// each result repaints the view and reaches the frame, the state picture of
// each signature sits over its own widget, and closing or replacing the
// document while the worker verifies neither hangs nor leaks results.
#include <QPainter>
#include <QSignalSpy>
#include <thread>

#include "support/FakeVerifier.h"
#include "support/MiniPdf.h"
#include "support/PageOracle.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/StatePictures.h"
#include "viewer/document/ViewerMessages.h"

namespace {

using namespace viewertest;

// The pictures' disc colours drawn at half opacity over a white page.
QRgb OverWhite(int r, int g, int b) { return qRgb((r + 255) / 2, (g + 255) / 2, (b + 255) / 2); }
const QRgb kValidOverWhite = OverWhite(0x2E, 0x9E, 0x4F);
const QRgb kInvalidOverWhite = OverWhite(0xD1, 0x34, 0x38);
const QRgb kUnknownOverWhite = OverWhite(0xE8, 0xA3, 0x17);
const QRgb kPendingOverWhite = OverWhite(0x8A, 0x8F, 0x98);
const QRgb kWhite = qRgb(255, 255, 255);

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 10 && std::abs(qGreen(a) - qGreen(b)) <= 10 &&
         std::abs(qBlue(a) - qBlue(b)) <= 10;
}

QString Fixture(const char* name) {
  return QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/") + QString::fromUtf8(name);
}

class PageViewSignatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app(); }

  void SetUp() override {
    fakeverifier::Reset({});
    m_view.SetFrame(&m_frame);
    m_view.m_sigList.SetVerifier(fakeverifier::Verifier());
    m_view.resize(600, 600);
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, testsupport::kStateWaitMs));
  }

  void TearDown() override { fakeverifier::SetGate(true); }

  // The WM_SIGNATURE_EVENT indexes the frame got, in order.
  std::vector<WPARAM> SignatureEvents() {
    std::vector<WPARAM> indexes;
    for (const auto& m : m_frame.drain())
      if (m.msg == WM_SIGNATURE_EVENT) indexes.push_back(m.wParam);
    return indexes;
  }

  // Runs the event loop until the frame has n signature events.
  // Also waits for the widget search, which runs in slices after the first
  // paint: pictures are drawn only over widgets already found.
  bool WaitForEvents(std::size_t n) {
    return QTest::qWaitFor(
        [&] { return SignatureEvents().size() >= n && m_view.m_document.SignatureWidgetsFound(); },
        testsupport::kStateWaitMs);
  }

  // The pixel a little inside the left edge of the state picture over the
  // widget of signature i: on the picture's disc, clear of its symbol.
  QRgb PictureDisc(std::size_t i) {
    const SignatureRecord& r = m_view.m_sigList[i];
    const pagegeom::SizePx drawn = m_view.GetPageSizePx();
    const pagegeom::SquarePx square = pagegeom::StatePictureSquare(
        {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom}, m_view.PageOriginPx(), drawn,
        pagegeom::PageTransform::Upright(300, 300));
    return Shot().pixel(square.x + square.side * 12 / 100, square.y + square.side / 2);
  }

  QRgb PagePoint(double x, double y) {
    const pagegeom::PointPx p =
        pagegeom::PageToClient({x, y}, m_view.PageOriginPx(), m_view.GetPageSizePx(),
                               pagegeom::PageTransform::Upright(300, 300));
    return Shot().pixel(p.x, p.y);
  }

  QImage Shot() { return m_view.viewport()->grab().toImage(); }

  MessageRecorder m_frame;
  CPDFViewWnd m_view;
};

TEST_F(PageViewSignatures, ListIsAnnouncedThenEachResultInIndexOrder) {
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, -1}});
  ASSERT_TRUE(m_view.OpenFile(Fixture("three.pdf")));
  ASSERT_TRUE(WaitForEvents(4));
  const std::vector<WPARAM> expected = {static_cast<WPARAM>(-1), 0, 1, 2};
  EXPECT_EQ(SignatureEvents(), expected);
  for (const auto& m : m_frame.messages) {
    if (m.msg == WM_SIGNATURE_EVENT) {
      EXPECT_EQ(m.lParam, 0);  // no code reaches the frame
    }
  }
}

TEST_F(PageViewSignatures, EachStatePictureSitsOverItsOwnWidget) {
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, -1}});
  fakeverifier::SetGate(false);
  // The widgets are found after the first page is shown, between paints.
  bool foundBeforePage = true;
  QObject::connect(&m_view, &CPDFViewWnd::PageShown, &m_view,
                   [&] { foundBeforePage = m_view.m_document.SignatureWidgetsFound(); });
  ASSERT_TRUE(m_view.OpenFile(Fixture("three.pdf")));
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  EXPECT_FALSE(foundBeforePage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_view.m_document.SignatureWidgetsFound(); },
                              testsupport::kStateWaitMs));
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(Near(PictureDisc(i), kPendingOverWhite)) << i << " " << std::hex << PictureDisc(i);

  fakeverifier::SetGate(true);
  ASSERT_TRUE(WaitForEvents(4));
  EXPECT_TRUE(Near(PictureDisc(0), kValidOverWhite)) << std::hex << PictureDisc(0);
  EXPECT_TRUE(Near(PictureDisc(1), kInvalidOverWhite)) << std::hex << PictureDisc(1);
  EXPECT_TRUE(Near(PictureDisc(2), kUnknownOverWhite)) << std::hex << PictureDisc(2);
}

// Each picture is drawn at the size it is shown (a 1024-pixel copy per
// picture cost a visible pause on the first signed page), up to the
// drawing's own 1024 pixels.
TEST(StatePicture, IsDrawnAtTheSizeShownUpToItsOwn) {
  app();
  const CStatePicture valid(IDB_SIG_VALID);
  ASSERT_FALSE(valid.IsNull());
  const QImage small = valid.Image(64);
  ASSERT_EQ(small.size(), QSize(64, 64));
  EXPECT_TRUE(Near(small.pixel(8, 32), qRgb(0x2E, 0x9E, 0x4F))) << std::hex << small.pixel(8, 32);
  EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);  // the corners stay transparent
  EXPECT_EQ(valid.Image(5000).size(), QSize(1024, 1024));
  EXPECT_TRUE(valid.Image(0).isNull());
  EXPECT_TRUE(CStatePicture(1299).IsNull());
  EXPECT_TRUE(CStatePicture(1299).Image(64).isNull());
}

// Where the engine puts the state picture of a widget on the page shown:
// the centred square of the widget's pixels, as the view is to draw it.
pagegeom::SquarePx EngineSquare(const CPDFViewWnd& view, const pagegeom::PageRect& widget) {
  const QRect r = pageoracle::DeviceRect(view.m_doc, view.m_nCurPage, view.PageOriginPx(),
                                         view.GetPageSizePx(), widget);
  const int side = std::max(std::min(r.width(), r.height()), pagegeom::kMinStatePicture);
  return {r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side};
}

// The pixel on the disc of the picture in square (clear of its symbol).
QPoint OnTheDisc(const pagegeom::SquarePx& square) {
  return QPoint(square.x + square.side * 12 / 100, square.y + square.side / 2);
}

// /Fields lists page 2's field first; page 1's signature is the invalid one.
// Each state sits on its own field's widget, never on another by position.
TEST_F(PageViewSignatures, EachStateIsDrawnOnItsOwnFieldsWidget) {
  fakeverifier::Reset({{0, 0}, {1, 1}});  // signature 0 is SigB (page 2), 1 SigA (page 1)
  ASSERT_TRUE(m_view.OpenFile(Fixture("fields-page-2-first.pdf")));
  ASSERT_TRUE(WaitForEvents(3));
  ASSERT_EQ(m_view.m_sigList[1].page, 0);
  EXPECT_TRUE(Near(Shot().pixel(OnTheDisc(EngineSquare(m_view, m_view.m_sigList[1].rect))),
                   kInvalidOverWhite));
  m_view.GoToPage(1);
  EXPECT_TRUE(Near(Shot().pixel(OnTheDisc(EngineSquare(m_view, m_view.m_sigList[0].rect))),
                   kValidOverWhite));
}

// On every page shape the picture sits on its widget where the engine draws
// it, and a drag over one word copies that word.
TEST_F(PageViewSignatures, PicturesAndSelectionsFollowEveryPageShape) {
  fakeverifier::SetGate(false);  // every signature stays pending
  ASSERT_TRUE(m_view.OpenFile(Fixture("page-shapes.pdf")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_view.m_document.SignatureWidgetsFound(); },
                              testsupport::kStateWaitMs));
  const char* const shapes[] = {"upright",     "/Rotate 90",          "/Rotate 180",
                                "/Rotate 270", "/MediaBox off (0,0)", "/CropBox"};
  for (int page = 0; page < 6; ++page) {
    SCOPED_TRACE(shapes[page]);
    m_view.GoToPage(page);
    const SignatureRecord& record = m_view.m_sigList[static_cast<std::size_t>(page)];
    ASSERT_EQ(record.page, page);
    EXPECT_TRUE(
        Near(Shot().pixel(OnTheDisc(EngineSquare(m_view, record.rect))), kPendingOverWhite));

    const auto [from, to] = pageoracle::WordEnds(m_view.m_doc, page, m_view.PageOriginPx(),
                                                 m_view.GetPageSizePx(), QStringLiteral("Echo"));
    ASSERT_NE(from, QPoint(-1, -1));
    QTest::mousePress(m_view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(m_view.viewport(), to);
    QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(m_view.SelectedText(), QStringLiteral("Echo"));
    // The highlight covers the word where the engine drew it.
    const QImage shot = Shot();
    const QPoint middle = (from + to) / 2;
    EXPECT_NE(shot.pixel(middle), kWhite);
  }
}

// The view tells once per opened document that its page is on screen.
TEST_F(PageViewSignatures, PageShownIsToldOncePerDocument) {
  QSignalSpy shown(&m_view, &CPDFViewWnd::PageShown);
  ASSERT_TRUE(m_view.OpenFile(Fixture("three.pdf")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, testsupport::kStateWaitMs));
  m_view.viewport()->repaint();
  m_view.GoToPage(0);
  m_view.viewport()->repaint();
  EXPECT_EQ(shown.count(), 1);
  ASSERT_TRUE(m_view.OpenFile(Fixture("text-first.pdf")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, testsupport::kStateWaitMs));
}

TEST_F(PageViewSignatures, NoPictureOverOtherFieldsOrOtherPages) {
  fakeverifier::Reset({{0, 0}});
  ASSERT_TRUE(m_view.OpenFile(Fixture("text-first.pdf")));
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_TRUE(Near(PictureDisc(0), kValidOverWhite));
  EXPECT_EQ(PagePoint(100, 35), kWhite);  // the text field's widget, beside the blue square

  fakeverifier::Reset({{0, 0}, {1, 0}});
  ASSERT_TRUE(m_view.OpenFile(Fixture("two-pages.pdf")));
  ASSERT_TRUE(WaitForEvents(2 + 3));
  // Page 1 shows signature 0 only; signature 1's widget spot stays white.
  EXPECT_TRUE(Near(PictureDisc(0), kValidOverWhite));
  EXPECT_EQ(PagePoint(70, 120), kWhite);
  m_view.GoToPage(1);
  EXPECT_TRUE(Near(PictureDisc(1), kValidOverWhite));
}

TEST_F(PageViewSignatures, ReplacingTheDocumentDuringAVerificationKeepsResultsApart) {
  fakeverifier::Reset({{0, 1}, {1, 1}, {2, 1}});
  fakeverifier::SetGate(false);
  ASSERT_TRUE(m_view.OpenFile(Fixture("three.pdf")));
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  // The verification under way ends a little later, as a slow network would.
  std::thread release = fakeverifier::OpenGateSoon();
  ASSERT_TRUE(m_view.OpenFile(Fixture("one.pdf")));
  release.join();
  ASSERT_TRUE(WaitForEvents(3));
  QTest::qWait(50);  // anything late of the first document would show now
  const std::vector<WPARAM> expected = {static_cast<WPARAM>(-1), static_cast<WPARAM>(-1), 0};
  EXPECT_EQ(SignatureEvents(), expected);
  EXPECT_EQ(fakeverifier::Calls(), 2);  // the first document's others never started
  EXPECT_EQ(m_view.m_sigList.size(), 1u);
  EXPECT_EQ(m_view.m_sigList.StateOf(0).result, 1);
}

TEST_F(PageViewSignatures, ClosingDuringAVerificationLeavesNoWorker) {
  fakeverifier::SetGate(false);
  ASSERT_TRUE(m_view.OpenFile(Fixture("three.pdf")));
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  std::thread release = fakeverifier::OpenGateSoon();
  m_view.CloseDocument();
  release.join();
  EXPECT_FALSE(m_view.m_sigList.IsWorkerRunning());
  EXPECT_TRUE(m_view.m_sigList.empty());
  QTest::qWait(50);
  EXPECT_EQ(SignatureEvents(), std::vector<WPARAM>{static_cast<WPARAM>(-1)});
}

TEST_F(PageViewSignatures, UnsignedDocumentStartsNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(m_view.OpenFile(
      writeFile(dir, QStringLiteral("plain.pdf"), testsupport::MiniPdf::pages({"BT ET"}))));
  QTest::qWait(20);
  EXPECT_TRUE(SignatureEvents().empty());
  EXPECT_FALSE(m_view.m_sigList.IsWorkerRunning());
}

}  // namespace
