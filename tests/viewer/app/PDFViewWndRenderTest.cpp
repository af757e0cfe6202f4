// Drawing and moving around: pixels of page, background and shadow, zoom at
// its limits on a huge page, scroll clamping, wheel and keys, and the pages
// reported to the frame.
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/AnswerBound.h"
#include "support/LargeForm.h"
#include "support/MemoryScan.h"
#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/SignatureList.h"
#include "viewer/document/ViewerMessages.h"

namespace {

using namespace viewertest;
using testsupport::MiniPdf;

const QRgb kBackground = qRgb(80, 80, 80);
const QRgb kShadow = qRgb(40, 40, 40);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);

class PageViewRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app(); }

  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_view.SetFrame(&m_frame);
  }

  // A closed document's verification is let go to end on its own, as the
  // program waits for at its end: it must not outlive the test's process
  // into the verification library's teardown.
  void TearDown() override {
    m_view.CloseDocument();
    EXPECT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::minutes(2)));
  }

  // Shows the view with a client area of exactly w x h and opens bytes.
  void open(const std::string& bytes, int w, int h) {
    m_view.resize(w, h);
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, testsupport::kStateWaitMs));
    ASSERT_TRUE(m_view.OpenFile(writeFile(m_dir, "doc.pdf", bytes)));
  }

  QImage shot() { return m_view.viewport()->grab().toImage(); }

  // A field reader that never answers: the form stays uncounted for as long
  // as a test runs, however slow a reader would be on this machine.
  FieldReaderSetup stuckReader() {
    const QString path = m_dir.filePath(QStringLiteral("stuck-reader"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
    script.write("#!/bin/sh\nexec sleep 600\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return {path, std::chrono::minutes(10)};
  }

  // How many of the boxes of a filled form's page (FilledFormDocument, at
  // zoom 1) the view shows in their look's colour, read right of the text.
  int filledBoxesShown(int perPage) {
    const QImage image = shot();
    const pagegeom::PointPx origin = m_view.PageOriginPx();
    const QColor look(testsupport::kFilledLook);
    int boxes = 0;
    for (int slot = 0; slot < perPage; ++slot) {
      const testsupport::FilledBox box = testsupport::FilledFormBox(slot, perPage);
      const QColor seen =
          image.pixelColor(origin.x + box.left + 80, origin.y + 842 - (box.top + box.bottom) / 2);
      if (std::abs(seen.red() - look.red()) <= 12 && std::abs(seen.green() - look.green()) <= 12 &&
          std::abs(seen.blue() - look.blue()) <= 12)
        ++boxes;
    }
    return boxes;
  }

  // The longest the view took to paint again, asked over and over until the
  // form is counted, its list made and its widgets looked for, and a little
  // after. Timed whole: work the window does before or after the paint in
  // the same turn of its loop holds the next answer back as well.
  qint64 slowestAnswerWhileOpening() {
    qint64 slowest = 0;
    const auto answer = [&] {
      slowest = std::max(slowest, testsupport::TimedMs([&] {
                           testsupport::RepaintMs(*m_view.viewport(), testsupport::kStateWaitMs);
                         }));
    };
    QElapsedTimer clock;
    clock.start();
    while ((m_view.ReadingSignatures() || !m_view.m_document.SignatureWidgetsFound()) &&
           clock.elapsed() < testsupport::kStateWaitMs)
      answer();
    for (int i = 0; i < 5; ++i) answer();
    return slowest;
  }

  // A wheel notch over the page, or over what is given.
  void wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* over = nullptr) {
    QWidget* target = over != nullptr ? over : m_view.viewport();
    const QPointF at(5, 5);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  }

  std::vector<WPARAM> pagesReported() {
    std::vector<WPARAM> pages;
    for (const auto& m : m_frame.drain())
      if (m.msg == WM_GOTO_PAGE) pages.push_back(m.wParam);
    m_frame.messages.clear();
    return pages;
  }

  QTemporaryDir m_dir;
  MessageRecorder m_frame;
  CPDFViewWnd m_view;
};

TEST_F(PageViewRender, PageSitsCentredOnTheBackgroundWithItsShadow) {
  // A 200 x 100 point page with a red square at (50,25)-(100,75).
  open(MiniPdf::pages({"1 0 0 rg 50 25 50 50 re f"}, 200, 100), 500, 400);
  m_view.SetZoom(1.0f);
  // Page at (150,150)-(350,250); shadow 4 pixels right and down.
  const QImage image = shot();
  EXPECT_EQ(image.pixel(100, 100), kBackground);
  EXPECT_EQ(image.pixel(160, 160), kWhite);
  EXPECT_EQ(image.pixel(225, 200), kRed);  // square centre (75,50) -> (225,200)
  EXPECT_EQ(image.pixel(352, 200), kShadow);
  EXPECT_EQ(image.pixel(250, 252), kShadow);
  EXPECT_EQ(image.pixel(152, 252), kBackground);  // the shadow starts 4 pixels in
  EXPECT_EQ(image.pixel(356, 200), kBackground);
}

TEST_F(PageViewRender, FormFieldsAreDrawnOverThePage) {
  // A text field without an appearance stream: only the form-fill
  // environment draws its value (blue letters).
  MiniPdf pdf;
  const int catalog = pdf.add(
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /NeedAppearances true "
      "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>");
  pdf.add("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>");
  pdf.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (MMMMMM) /Rect [10 80 190 120] "
      "/P 4 0 R /F 4 /DA (/Helv 30 Tf 0 0 1 rg) >>");
  open(pdf.build(catalog), 200, 200);
  m_view.SetZoom(1.0f);
  const auto bluePixels = [this] {
    const QImage image = shot();
    const pagegeom::PointPx origin = m_view.PageOriginPx();
    int blue = 0;
    for (int y = 80; y < 120; ++y)
      for (int x = 10; x < 190; ++x) {
        const QColor c = image.pixelColor(origin.x + x, origin.y + y);
        if (c.blue() > 150 && c.red() < 100) ++blue;
      }
    return blue;
  };
  // The fields come once the field reader has counted the form.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bluePixels() > 100; }, testsupport::kStateWaitMs))
      << bluePixels();
}

// Forms far larger than the engine's form is built for, and one whose size
// the field reader never tells (it is missing): every widget of the first
// page shows the look its producer drew, once the form was counted or
// given up.
TEST_F(PageViewRender, WidgetsOfLargeFormsAndOfFormsTheReaderCannotCountAreDrawn) {
  enum class Reader { Present, Stuck, Missing };
  struct Case {
    int fields, perPage;
    Reader reader;
  } cases[] = {{1200, 30, Reader::Present},
               {900, 30, Reader::Stuck},
               {100000, 500, Reader::Stuck},
               {900, 30, Reader::Missing}};
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fields) + " fields, reader " +
                 std::to_string(static_cast<int>(c.reader)));
    FieldReaderSetup setup;
    if (c.reader == Reader::Missing) setup.program = m_dir.filePath(QStringLiteral("no-reader"));
    if (c.reader == Reader::Stuck) setup = stuckReader();
    SetFieldReaderSetup(setup);
    open(testsupport::FilledFormDocument(c.fields, c.perPage), 595, 842);
    m_view.SetZoom(1.0f);
    // The values come with the page's copy, or the engine's form once the
    // form is counted; neither waits for the other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return filledBoxesShown(c.perPage) == c.perPage; },
                                testsupport::kStateWaitMs))
        << filledBoxesShown(c.perPage);
    if (c.reader == Reader::Stuck) {
      EXPECT_TRUE(m_view.ReadingSignatures()) << "drawn before the form was counted";
    }
    m_view.CloseDocument();
  }
}

// The copy of the page on screen is asked as the form opens, not at the
// page's first paint: one that comes before the window first paints the
// page is in that paint, values and all.
TEST_F(PageViewRender, APageCopyThatCameBeforeTheFirstPaintIsInIt) {
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  SetFieldReaderSetup(stuckReader());
  std::atomic<bool> arrived{false};
  m_view.m_document.SetPageCopyArrived([&arrived] { arrived = true; });
  m_view.resize(595, 842);
  m_view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, testsupport::kStateWaitMs));
  ASSERT_TRUE(
      m_view.OpenFile(writeFile(m_dir, "doc.pdf", testsupport::FilledFormDocument(900, 30))));
  m_view.SetZoom(1.0f);
  // No event is handled, so nothing paints, until the copy came.
  QElapsedTimer clock;
  clock.start();
  while (!arrived && clock.elapsed() < testsupport::kStateWaitMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(arrived) << "the page's copy was not asked before its first paint";
  EXPECT_EQ(filledBoxesShown(30), 30);
  EXPECT_TRUE(m_view.ReadingSignatures()) << "drawn by the engine's form instead";
}

// A long document whose every page shows a password in clear: the looks
// are taken off page by page as each is drawn, never by loading every page
// (which held the window for a minute), and every page drawn shows masks.
TEST_F(PageViewRender, TheWindowAnswersWhileALongFormOfClearPasswordsOpens) {
  constexpr int kPages = 2400;
  constexpr int kOperations = 20000;
  // Loading all its pages at once held the window this long in the
  // release build; the sanitizers' build is slower still. There each page
  // drawn (20,000 operations, the engine's drawing and ours checked) may
  // take seconds on a loaded machine: a fifth of the freeze still tells it.
#ifdef OVIDEX_SCAN_UNDER_ASAN
  testsupport::AnswerBound bound(60000, 12000);
#else
  testsupport::AnswerBound bound(60000);
#endif
  open(MiniPdf::pages({""}, 595, 842), 400, 300);
  bound.Calibrate([&] {
    return testsupport::TimedMs([&] { testsupport::RepaintMs(*m_view.viewport(), 60000); });
  });
  m_view.CloseDocument();

  const auto pageShot = [&](const std::string& secret, int page, qint64* slowest) {
    open(testsupport::PasswordLookPagesDocument(kPages, kOperations, secret), 400, 300);
    m_view.SetZoom(1.0f);
    const qint64 ms = slowestAnswerWhileOpening();
    if (slowest != nullptr) *slowest = std::max(*slowest, ms);
    EXPECT_FALSE(m_view.ReadingSignatures());
    m_view.GoToPage(page);
    m_view.ScrollBy(842);  // the widget sits near the page's foot
    const QImage image = shot();
    m_view.CloseDocument();
    return image;
  };
  qint64 slowest = 0;
  const QImage secret = pageShot("Secret42pw", 1, &slowest);
  EXPECT_LE(slowest, bound.Ms()) << "idle " << bound.IdleMs();
  // Where the secret is masked, another of the same length draws alike.
  EXPECT_EQ(secret, pageShot("Public17xy", 1, nullptr));
}

// A large form with three signatures whose form-field reader is missing,
// crashes or answers garbage (and, last, whose page copier is missing too):
// the window's engine walks nothing of the whole form (which held the window
// for seconds), so the window answers while the form opens; the signatures
// are still listed, each with its value, range and texts as written, from
// the engine's list a copier reads, else from the file's bytes, and the list
// says that it stands in for the field tree.
TEST_F(PageViewRender, TheWindowAnswersWhileALargeFormOpensWithoutItsReaderAndListsItsSignatures) {
  // The sanitizers' build passes the file's bytes (100 MB at 300,000
  // fields) many times slower: there the form is a tenth as large, which
  // still has every route's memory checked, while the release build shows
  // the wait at full size.
#ifdef OVIDEX_SCAN_UNDER_ASAN
  constexpr int kFields = 30000;
  // At that size the old walk held the window no longer than a loaded
  // sanitizer run draws a form page: the wait is judged in the release
  // build, at full size.
  constexpr bool kJudgeWait = false;
#else
  constexpr int kFields = 300000;
  constexpr bool kJudgeWait = true;
#endif
  constexpr int kSignatures = 3;
  const auto script = [&](const QString& name, const char* body) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
  };
  struct Case {
    const char* what;
    QString reader;
    bool copier;
  } cases[] = {
      {"reader missing", m_dir.filePath(QStringLiteral("no-reader")), true},
      {"reader crashes", script(QStringLiteral("crashing-reader"), "#!/bin/sh\nkill -SEGV $$\n"),
       true},
      {"reader answers garbage",
       script(QStringLiteral("garbage-reader"), "#!/bin/sh\nprintf 'FFFF garbage'\nexit 0\n"),
       true},
      {"reader and copier missing", m_dir.filePath(QStringLiteral("no-reader")), false},
  };
  struct RestoreHelpers {
    ~RestoreHelpers() {
      SetFieldReaderSetup({});
      SetPageCopierSetup({});
    }
  } restore;
  // Walking the whole form on the window's thread held it 8-9 s in the
  // release build; the sanitizers' build is slower still.
  testsupport::AnswerBound bound(30000);
  open(MiniPdf::pages({""}, 595, 842), 400, 300);
  bound.Calibrate([&] {
    return testsupport::TimedMs([&] { testsupport::RepaintMs(*m_view.viewport(), 60000); });
  });
  m_view.CloseDocument();
  const std::string form =
      testsupport::LibreOfficeShapedFormDocument(kFields, 500, true, kSignatures);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFieldReaderSetup({c.reader, {}});
    SetPageCopierSetup(c.copier ? PageCopierSetup{}
                                : PageCopierSetup{m_dir.filePath(QStringLiteral("no-copier")), {}});
    open(form, 400, 300);
    const qint64 slowest = slowestAnswerWhileOpening();
    if (kJudgeWait) {
      EXPECT_LE(slowest, bound.Ms()) << "idle " << bound.IdleMs();
    }
    EXPECT_FALSE(m_view.ReadingSignatures());
    const CSignatureList& list = m_view.m_sigList;
    EXPECT_NE(list.ReaderFault(), FieldReaderFault::None);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kSignatures));
    for (int i = 0; i < kSignatures; ++i) {
      const SignatureRecord& record = list[static_cast<std::size_t>(i)];
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.contents.data()),
                           static_cast<qsizetype>(record.contents.size()))
                    .toHex()
                    .toStdString(),
                testsupport::SignatureValueHex(i));
      EXPECT_EQ(record.rangeFault, signedrange::RangeFault::None);
      EXPECT_EQ(record.subFilter, u"adbe.pkcs7.detached");
      EXPECT_EQ(record.reason, u"Form signature " + QString::number(i + 1).toStdU16String());
      EXPECT_EQ(record.signingTime, u"D:20261215120000Z");
      EXPECT_EQ(record.label, u"서명 " + QString::number(i + 1).toStdU16String());
    }
    m_view.CloseDocument();
  }
}

TEST_F(PageViewRender, HugePageAtTheLargestZoomRendersOnlyWhatIsSeen) {
  // 14400 x 14400 points (the largest page PDF allows); at zoom 8 the whole
  // page would be 115200 pixels square.
  open(MiniPdf::pages({"1 0 0 rg 0 14300 100 100 re f"}, 14400, 14400), 400, 300);
  m_view.SetZoom(100.0f);
  EXPECT_FLOAT_EQ(m_view.m_zoom, 8.0f);
  EXPECT_EQ(m_view.GetPageSizePx().width, 115200);
  EXPECT_EQ(shot().pixel(200, 150), kRed);  // top left: inside the 800-pixel square
  m_view.ScrollBy(2000);
  EXPECT_EQ(shot().pixel(200, 150), kWhite);
  m_view.GoToPage(0);
}

TEST_F(PageViewRender, ScrolledDownThenZoomedOutThePageIsCentredAgain) {
  open(MiniPdf::pages({""}, 200, 200), 300, 300);
  m_view.SetZoom(4.0f);  // 800 x 800
  m_view.ScrollBy(10000);
  EXPECT_EQ(m_view.ScrollY(), 800 - m_view.viewport()->height());
  m_view.SetZoom(1.0f);  // 200 x 200 fits
  EXPECT_EQ(m_view.ScrollY(), 0);
  EXPECT_EQ(m_view.PageOriginPx(), (pagegeom::PointPx{50, 50}));
  EXPECT_EQ(shot().pixel(49, 150), kBackground);
  EXPECT_EQ(shot().pixel(51, 150), kWhite);
}

TEST_F(PageViewRender, WheelScrollsThenTurnsPagesAndTellsTheFrame) {
  open(MiniPdf::pages({"", "", ""}, 200, 200), 300, 300);
  m_view.SetZoom(2.0f);  // 400 pixels high in a 300-pixel window
  const int limit = 400 - m_view.viewport()->height();
  wheel(-120);
  EXPECT_EQ(m_view.ScrollY(), std::min(90, limit));
  m_view.ScrollBy(limit);
  wheel(-120);  // at the bottom of page 1 of 3
  EXPECT_EQ(m_view.m_nCurPage, 1);
  EXPECT_EQ(m_view.ScrollY(), 0) << "the next page shows its top";
  EXPECT_EQ(pagesReported(), std::vector<WPARAM>{1});

  m_view.GoToPage(2);
  m_view.ScrollBy(limit);
  wheel(-120);  // bottom of the last page
  EXPECT_EQ(m_view.m_nCurPage, 2);
  EXPECT_EQ(m_view.ScrollY(), limit);

  m_view.GoToPage(0);
  wheel(120);  // top of the first page
  EXPECT_EQ(m_view.m_nCurPage, 0);
  EXPECT_TRUE(pagesReported().empty());
  wheel(120, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(m_view.m_zoom, 2.5f);
  EXPECT_EQ(m_view.m_nCurPage, 0);
  EXPECT_EQ(m_view.ScrollY(), 0);
  // The frame hears of the zoom as of a page the view shows itself, and so
  // rewrites its status bar.
  EXPECT_EQ(pagesReported(), std::vector<WPARAM>{0});
}

TEST_F(PageViewRender, WheelOverTheScrollBarActsAsOverThePage) {
  open(MiniPdf::pages({"", "", ""}, 200, 200), 300, 300);
  m_view.SetZoom(2.0f);
  QScrollBar* bar = m_view.verticalScrollBar();
  wheel(-120, Qt::NoModifier, bar);
  EXPECT_EQ(m_view.ScrollY(), std::min(90, 400 - m_view.viewport()->height()));
  m_view.ScrollBy(400);
  wheel(-120, Qt::NoModifier, bar);  // at the bottom: the next page, as over the page
  EXPECT_EQ(m_view.m_nCurPage, 1);
  wheel(120, Qt::ControlModifier, bar);
  EXPECT_FLOAT_EQ(m_view.m_zoom, 2.5f);
}

TEST_F(PageViewRender, KeysTurnPagesScrollAndZoom) {
  open(MiniPdf::pages(std::vector<std::string>(10, ""), 200, 200), 300, 300);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expectedPage;
  };
  const Step steps[] = {
      {Qt::Key_Left, Qt::NoModifier, 0},  // nothing before the first page
      {Qt::Key_End, Qt::NoModifier, 9},      {Qt::Key_PageUp, Qt::NoModifier, 8},
      {Qt::Key_Home, Qt::NoModifier, 0},     {Qt::Key_Right, Qt::NoModifier, 1},
      {Qt::Key_PageDown, Qt::NoModifier, 2},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&m_view, s.key, s.modifiers);
    EXPECT_EQ(m_view.m_nCurPage, s.expectedPage) << QTest::toString(s.key);
  }
  EXPECT_EQ(pagesReported(), (std::vector<WPARAM>{9, 8, 0, 1, 2}));

  // The fitted page fits: the arrows do nothing.
  QTest::keyClick(&m_view, Qt::Key_Down);
  EXPECT_EQ(m_view.ScrollY(), 0);
  QTest::keyClick(&m_view, Qt::Key_Plus, Qt::KeypadModifier);
  const float zoomed = m_view.m_zoom;
  QTest::keyClick(&m_view, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_FLOAT_EQ(m_view.m_zoom, zoomed * 1.25f);
  QTest::keyClick(&m_view, Qt::Key_Down);
  EXPECT_EQ(m_view.ScrollY(), 40);
  QTest::keyClick(&m_view, Qt::Key_Up);
  EXPECT_EQ(m_view.ScrollY(), 0);
  QTest::keyClick(&m_view, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_FLOAT_EQ(m_view.m_zoom, zoomed * 1.25f * 0.8f);
}

TEST_F(PageViewRender, FitUsesTheSmallerRatioAndIgnoresTinyPages) {
  open(MiniPdf::pages({""}, 100, 400), 400, 400);
  EXPECT_FLOAT_EQ(m_view.m_zoom, 1.0f);
  m_view.SetZoom(3.0f);
  m_view.FitPage();
  EXPECT_FLOAT_EQ(m_view.m_zoom, 1.0f);

  // Half a point square: never fitted, the zoom stays at 1.
  std::string tiny = MiniPdf::pages({""}, 200, 200);
  tiny.replace(tiny.find("200 200]"), 8, "0.5 0.5]");  // same length: offsets hold
  ASSERT_TRUE(m_view.OpenFile(writeFile(m_dir, "tiny.pdf", tiny)));
  EXPECT_FLOAT_EQ(m_view.m_zoom, 1.0f);
}

}  // namespace
