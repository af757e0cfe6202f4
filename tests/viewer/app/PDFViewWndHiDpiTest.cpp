// The page view on a screen of device pixel ratio 2 (this program runs with
// QT_SCALE_FACTOR=2): the page and the state pictures are made at the device
// pixels they cover, not enlarged from the logical size (blurred edges).
#include <QPainter>

#include "support/FakeVerifier.h"
#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/StatePictures.h"

namespace {

using namespace viewertest;
using testsupport::MiniPdf;

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 10 && std::abs(qGreen(a) - qGreen(b)) <= 10 &&
         std::abs(qBlue(a) - qBlue(b)) <= 10;
}

class PageViewHiDpi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app(); }

  void SetUp() override {
    ASSERT_EQ(app().devicePixelRatio(), 2.0) << "start this program with QT_SCALE_FACTOR=2";
    fakeverifier::Reset({});
    m_view.SetFrame(&m_frame);
    m_view.m_sigList.SetVerifier(fakeverifier::Verifier());
  }

  void open(const QString& path, int w, int h) {
    m_view.resize(w, h);
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, testsupport::kStateWaitMs));
    ASSERT_TRUE(m_view.OpenFile(path));
  }

  QImage shot() { return m_view.viewport()->grab().toImage(); }

  QTemporaryDir m_dir;
  MessageRecorder m_frame;
  CPDFViewWnd m_view;
};

// An edge half a point in shows as a sharp device-pixel edge.
TEST_F(PageViewHiDpi, RendersAtTheDevicePixelRatio) {
  open(writeFile(m_dir, "doc.pdf", MiniPdf::pages({"1 0 0 rg 50.5 0 50 200 re f"}, 200, 200)), 200,
       200);
  m_view.SetZoom(1.0f);
  const QImage image = shot();
  ASSERT_EQ(image.devicePixelRatio(), 2.0);
  const pagegeom::PointPx origin = m_view.PageOriginPx();
  const int x = 2 * (origin.x + 50);
  const int y = 2 * (origin.y + 100);
  EXPECT_EQ(image.pixel(x, y), kWhite);
  EXPECT_EQ(image.pixel(x + 1, y), kRed);
}

TEST_F(PageViewHiDpi, StatePictureIsSharpAtTheDevicePixelRatio) {
  fakeverifier::Reset({{0, 0}});
  open(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/one.pdf"), 600, 600);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return m_view.m_document.SignatureWidgetsFound() && !m_view.m_sigList.StateOf(0).pending;
      },
      testsupport::kStateWaitMs));
  // The grab paints the view as it is now, with the result.
  const SignatureRecord& r = m_view.m_sigList[0];
  const pagegeom::SquarePx square =
      pagegeom::StatePictureSquare(r.rect, m_view.PageOriginPx(), m_view.GetPageSizePx(),
                                   pagegeom::PageTransform::Upright(300, 300));
  const QImage image = shot();
  ASSERT_EQ(image.devicePixelRatio(), 2.0);
  // The picture made at the device size, at half opacity over the white page.
  QImage expected(2 * square.side, 2 * square.side, QImage::Format_RGB32);
  expected.fill(Qt::white);
  QPainter painter(&expected);
  painter.setOpacity(0.5);
  painter.drawImage(0, 0, StatePicture(IDB_SIG_VALID).Image(2 * square.side));
  painter.end();
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      if (!Near(image.pixel(2 * square.x + x, 2 * square.y + y), expected.pixel(x, y))) ++differing;
    }
  }
  EXPECT_LT(differing, expected.width() * expected.height() / 100) << differing;
}

}  // namespace
