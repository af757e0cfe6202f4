// The viewer on a real X server with a window manager: a file given on the
// command line is fitted once the window has its size; state pictures sit
// on their own widgets (also below other fields, in damaged and encrypted
// files) and a drag with real pointer events copies one word, on rotated and
// cropped pages; and the window keeps repainting while a
// verification (the worker's, or a state icon's click) waits on a CRL server
// that never answers.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>

#include "TestPki.h"
#include "platform/ProgramFolder.h"
#include "support/AnswerBound.h"
#include "support/AppFixture.h"
#include "support/ChainForm.h"
#include "support/FakeVerifier.h"
#include "support/LoopbackHttpServer.h"
#include "support/MiniPdf.h"
#include "support/PageOracle.h"
#include "support/PaintClock.h"
#include "support/PdfboxFixtures.h"
#include "support/PdfsigOracle.h"
#include "support/QtFiles.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/DarkMenuBar.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/SidePanel.h"
#include "viewer/app/ViewerText.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/SignatureList.h"
#include "viewer/document/ViewerMessages.h"

namespace {

using testsupport::MiniPdf;

QString Fixture(const char* name) {
  return QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/") + QString::fromUtf8(name);
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 10 && std::abs(qGreen(a) - qGreen(b)) <= 10 &&
         std::abs(qBlue(a) - qBlue(b)) <= 10;
}
QRgb OverWhite(int r, int g, int b) { return qRgb((r + 255) / 2, (g + 255) / 2, (b + 255) / 2); }
const QRgb kValidOverWhite = OverWhite(0x2E, 0x9E, 0x4F);
const QRgb kInvalidOverWhite = OverWhite(0xD1, 0x34, 0x38);
const QRgb kPendingOverWhite = OverWhite(0x8A, 0x8F, 0x98);
const QRgb kUnknownOverWhite = OverWhite(0xE8, 0xA3, 0x17);

// Whether the screen comes to show colour at a point within a generous
// time: the repaint after a page turn or a result is the window system's.
template <typename Point>
bool ShowsSoon(const Point& at, QRgb colour) {
  return QTest::qWaitFor([&] { return Near(at(), colour); }, testsupport::kStateWaitMs);
}

void Xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

class ViewerOnX : public AppFixture {
 protected:
  // The program as it starts, with args after its name.
  CMainFrame& Start(std::vector<std::string> args = {}) {
    makeApp(std::move(args));
    EXPECT_TRUE(m_app->InitInstance());
    CMainFrame* frame = m_app->m_pMainWnd;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame, testsupport::kStateWaitMs));
    return *frame;
  }

  // What the X server shows at a pixel of the view's page area.
  static QRgb OnScreen(CPDFViewWnd& view, QPoint client) {
    const QPoint global = view.viewport()->mapToGlobal(client);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), 1, 1)
        .toImage()
        .pixel(0, 0);
  }

  // The pixel on the disc of signature i's picture, where the engine puts
  // its widget on the page shown.
  static QPoint Disc(const CPDFViewWnd& view, std::size_t i) {
    return Disc(view, view.m_sigList[i].rect);
  }

  // The same for a widget at rect on the page shown.
  static QPoint Disc(const CPDFViewWnd& view, const SignatureRect& rect) {
    const QRect r = pageoracle::DeviceRect(view.m_doc, view.m_nCurPage, view.PageOriginPx(),
                                           view.GetPageSizePx(), rect);
    const int side = std::min(r.width(), r.height());
    return QPoint(r.x() + (r.width() - side) / 2 + side * 12 / 100, r.y() + r.height() / 2);
  }

  // Drags with the real pointer from one client point of the view to
  // another, then copies with the real keyboard.
  static void DragAndCopy(CPDFViewWnd& view, QPoint from, QPoint to) {
    const QPoint a = view.viewport()->mapToGlobal(from);
    const QPoint b = view.viewport()->mapToGlobal(to);
    const QPoint middle = (a + b) / 2;
    Xdotool({"mousemove", QString::number(a.x()), QString::number(a.y()), "mousedown", "1"});
    QTest::qWait(30);
    Xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
    QTest::qWait(30);
    Xdotool({"mousemove", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"});
    QTest::qWait(30);
    Xdotool({"key", "ctrl+c"});
  }

  // Looks at every widget of every signature of the open document, turning
  // to its page: each shows the picture its field's name has in pictures.
  // How many widgets were seen.
  static std::size_t ExpectOwnPictures(CPDFViewWnd& view,
                                       const std::map<std::u16string, QRgb>& pictures) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < view.m_sigList.size(); ++i) {
      const auto expected = pictures.find(view.m_sigList[i].fieldName);
      EXPECT_NE(expected, pictures.end()) << i;
      if (expected == pictures.end()) continue;
      for (const WidgetPlace& widget : view.m_sigList[i].widgets) {
        if (widget.page != view.m_nCurPage) view.GoToPage(widget.page);
        ++seen;
        EXPECT_TRUE(
            ShowsSoon([&] { return OnScreen(view, Disc(view, widget.rect)); }, expected->second))
            << i << " on page " << widget.page;
      }
    }
    return seen;
  }
};

// Opened from the command line before the window had its size, the page is
// fitted to the maximised window as an open from the menu fits it.
TEST_F(ViewerOnX, CommandLineFileIsFittedLikeOneOpenedFromTheMenu) {
  const QString path = Fixture("page-shapes.pdf");
  CMainFrame& frame = Start({path.toStdString()});
  CPDFViewWnd& view = *frame.m_pView;
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isMaximized() && view.m_doc != nullptr; },
                              testsupport::kStateWaitMs));
  // Until its first paint the page is fitted to every size the window
  // manager gives; the last one is the maximised window's.
  const auto fit = [&] {
    return std::min(view.viewport()->width() / 300.0f, view.viewport()->height() / 300.0f);
  };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.m_zoom > 1.5f && std::abs(view.m_zoom - fit()) < 0.002f; },
                      testsupport::kStateWaitMs));
  const float fromCommandLine = view.m_zoom;
  frame.OpenDocument(path);
  EXPECT_NEAR(fromCommandLine, view.m_zoom, 0.002f);
  EXPECT_NEAR(view.m_zoom, fit(), 0.002f);
  EXPECT_GT(view.m_zoom, 1.5f);  // the 300-point page on a 1600 x 1200 screen
}

TEST_F(ViewerOnX, StatesSitOnTheirOwnWidgetsAndADragCopiesOneWordOnEveryPageShape) {
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  fakeverifier::Reset({{0, 0}, {1, 1}});  // SigB on page 2 valid, SigA on page 1 not
  view.m_sigList.SetVerifier(fakeverifier::Verifier());
  frame.OpenDocument(Fixture("fields-page-2-first.pdf"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return view.m_document.SignatureWidgetsFound() && !view.m_sigList.StateOf(1).pending &&
               !view.m_sigList.StateOf(0).pending;
      },
      testsupport::kStateWaitMs));
  EXPECT_TRUE(ShowsSoon([&] { return OnScreen(view, Disc(view, 1)); }, kInvalidOverWhite));
  view.GoToPage(1);
  EXPECT_TRUE(ShowsSoon([&] { return OnScreen(view, Disc(view, 0)); }, kValidOverWhite));

  fakeverifier::SetGate(false);  // the shapes' signatures stay pending
  frame.OpenDocument(Fixture("page-shapes.pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_document.SignatureWidgetsFound(); },
                              testsupport::kStateWaitMs));
  for (int page : {1, 2, 3, 5}) {  // /Rotate 90, 180, 270 and the /CropBox page
    SCOPED_TRACE(page);
    view.GoToPage(page);
    EXPECT_TRUE(
        ShowsSoon([&] { return OnScreen(view, Disc(view, static_cast<std::size_t>(page))); },
                  kPendingOverWhite));
    QGuiApplication::clipboard()->clear();
    const auto [from, to] = pageoracle::WordEnds(view.m_doc, page, view.PageOriginPx(),
                                                 view.GetPageSizePx(), QStringLiteral("Echo"));
    DragAndCopy(view, from, to);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Echo"); },
        testsupport::kStateWaitMs))
        << QGuiApplication::clipboard()->text().toStdString();
  }
  fakeverifier::SetGate(true);
}

// A one-page document signed by a certificate whose CRL lies at crlUrl.
std::string SignedWithCrlAt(const std::string& crlUrl) {
  const std::string pki = OVIDEX_FIXTURE_DIR "/pki/";
  const testpki::X509Ptr inter = testpki::LoadCert(pki + "inter.crt");
  const testpki::KeyPtr interKey = testpki::LoadKey(pki + "inter.key");
  const testpki::KeyPtr key = testpki::NewP256Key();
  testpki::CertProfile profile = testpki::CertProfile::Leaf("Hanging CRL signer");
  profile.crlUrls = {crlUrl};
  const testpki::X509Ptr leaf = testpki::MakeCert(profile, key.get(), inter.get(), interKey.get());

  const std::string range = "[0 1111111111 2222222222 3333333333]";
  MiniPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>");
  pdf.add(
      "<< /FT /Sig /T (Sig1) /Type /Annot /Subtype /Widget /F 4 /Rect [20 20 220 80] "
      "/P 3 0 R /V 5 0 R >>");
  pdf.add("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange " +
          range + " /Contents <" + std::string(8000, '0') + "> >>");
  std::string doc = pdf.build(1);
  const std::size_t lt = doc.find("/Contents <") + 10;
  const std::size_t gt = doc.find('>', lt);
  std::string written = "[0 " + std::to_string(lt) + " " + std::to_string(gt + 1) + " " +
                        std::to_string(doc.size() - gt - 1) + "]";
  written.resize(range.size(), ' ');
  doc.replace(doc.find(range), range.size(), written);
  testpki::Bytes signedBytes(doc.begin(), doc.begin() + static_cast<long>(lt));
  signedBytes.insert(signedBytes.end(), doc.begin() + static_cast<long>(gt + 1), doc.end());
  const std::string hex =
      testpki::Hex(testpki::SignDetached(signedBytes, leaf.get(), key.get(), {inter.get()}));
  doc.replace(lt + 1, hex.size(), hex);
  return doc;
}

// The library trusts the test root alone, keeps its settings and CRL cache
// apart, and reaches loopback servers directly.
class TestRootHome {
 public:
  TestRootHome() {
    qputenv("SSL_CERT_FILE", OVIDEX_FIXTURE_DIR "/pki/root.crt");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath("cache")));
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
  }

 private:
  QTemporaryDir m_home;
};

// How long a CRL server that accepts and never answers holds the
// verification: the library's limit for one download (15 s of silence).
constexpr qint64 kDownloadHoldsMs = 15000;

// How long a real click on the frame's File menu takes to open it; -1 where
// it did not within capMs. The menu is closed again.
qint64 MenuOpensAfterMs(CMainFrame& frame, qint64 capMs) {
  const QRect file = frame.m_wndMenuBar->actionGeometry(frame.m_wndMenuBar->actions().at(0));
  const QPoint at = frame.m_wndMenuBar->mapToGlobal(file.center());
  QElapsedTimer answer;
  answer.start();
  Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
           QStringLiteral("click"), QStringLiteral("1")});
  if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; },
                       static_cast<int>(capMs)))
    return -1;
  const qint64 opened = answer.elapsed();
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; },
                              static_cast<int>(capMs)));
  return opened;
}

class HangingCrlHome {
 public:
  HangingCrlHome() {
    m_server->set("/leaf.crl", testsupport::LoopbackHttpServer::Response::Stall());
    m_signed =
        testsupport::writeFile(m_dir, "hanging.pdf", SignedWithCrlAt(m_server->url("/leaf.crl")));
  }

  int hits() const { return m_server->hits("/leaf.crl"); }
  // A document signed by a certificate whose CRL server never answers.
  const QString& signedFile() const { return m_signed; }
  // The held connections close: verifications waiting on them end.
  void stopServer() { m_server.reset(); }

 private:
  TestRootHome m_home;
  QTemporaryDir m_dir;
  std::unique_ptr<testsupport::LoopbackHttpServer> m_server =
      std::make_unique<testsupport::LoopbackHttpServer>();
  QString m_signed;
};

// Every annotation the engine shows on a page, found without our pairing:
// its rectangle.
std::vector<SignatureRect> EngineAnnotRects(FPDF_DOCUMENT doc, int index) {
  std::vector<SignatureRect> shown;
  FPDF_PAGE page = FPDF_LoadPage(doc, index);
  EXPECT_NE(page, nullptr) << "page " << index;
  for (int k = 0; page != nullptr && k < FPDFPage_GetAnnotCount(page); ++k) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, k);
    FS_RECTF r{};
    if (annot != nullptr && FPDFAnnot_GetRect(annot, &r))
      shown.push_back({r.left, r.top, r.right, r.bottom});
    if (annot != nullptr) FPDFPage_CloseAnnot(annot);
  }
  if (page != nullptr) FPDF_ClosePage(page);
  return shown;
}

// Whether the open document's signatures (that many) are all judged and
// their widgets known.
bool Settled(const CPDFViewWnd& view, std::size_t signatures) {
  if (!view.m_document.SignatureWidgetsFound() || view.m_sigList.size() != signatures) return false;
  for (std::size_t i = 0; i < view.m_sigList.size(); ++i)
    if (view.m_sigList.StateOf(i).pending) return false;
  return true;
}

// Opens file and waits until every signature is judged and its widgets are
// known.
void OpenAndSettle(CMainFrame& frame, const char* file, std::size_t signatures) {
  frame.OpenDocument(Fixture(file));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(*frame.m_pView, signatures); },
                              testsupport::kStateWaitMs));
}

// A signature field below other fields (40 deep too), only on a page's
// /Annots, with widgets on two pages, and files that only a repairing,
// decrypting or copying reader opens: each widget shows its own signature's
// state as the library judged it (the signature peer tests hold pdfsig to
// the same verdicts).
TEST_F(ViewerOnX, EachWidgetShowsItsOwnStateInFieldTreesDamagedAndEncryptedFiles) {
  const TestRootHome home;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  const struct {
    const char* file;
    std::map<std::u16string, QRgb> pictures;  // by field name
    std::size_t widgets;                      // on all pages, all fields
  } cases[] = {
      {"tree-nested-altered.pdf", {{u"form.sig1", kInvalidOverWhite}}, 1},
      {"tree-deep.pdf", {{u"form.sub.sig1", kValidOverWhite}}, 1},  // a reversed /Rect
      {"tree-deep40-altered.pdf",
       {{u"form.f0.f1.f2.f3.f4.f5.f6.f7.f8.f9.f10.f11.f12.f13.f14.f15.f16.f17.f18.f19.f20.f21."
         u"f22.f23.f24.f25.f26.f27.f28.f29.f30.f31.f32.f33.f34.f35.f36.f37.f38.f39.sig1",
         kInvalidOverWhite}},
       1},
      {"tree-two-pages-altered.pdf", {{u"sig1", kInvalidOverWhite}}, 2},
      // poppler's signer put the value on the first of the two widget kids.
      {"two-widgets-pdfsig.pdf", {{u"SigW", kValidOverWhite}}, 2},
      {"two-widgets-pdfsig-altered.pdf", {{u"SigW", kInvalidOverWhite}}, 2},
      {"tree-many-pages-altered.pdf", {{u"sig1", kInvalidOverWhite}}, 1},
      {"tree-many-pages-annots-only-altered.pdf", {{u"sig1", kInvalidOverWhite}}, 1},
      {"tree-annots-only.pdf", {{u"listed", kValidOverWhite}, {u"orphan", kValidOverWhite}}, 2},
      {"xref-stream-lost.pdf", {{u"top", kValidOverWhite}, {u"form.sig1", kInvalidOverWhite}}, 2},
      {"two-damaged.pdf", {{u"first", kValidOverWhite}, {u"second", kInvalidOverWhite}}, 2},
      {"two-encrypted.pdf", {{u"first", kValidOverWhite}, {u"second", kInvalidOverWhite}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, c.file, c.pictures.size()));
    EXPECT_EQ(ExpectOwnPictures(view, c.pictures), c.widgets);
    view.GoToPage(0);
  }
}

// A document time-stamp whose signature could not be checked (its token
// without the authority's certificate, or naming ecdsa-with-SHA256 for the
// authority's RSA key) shows the question mark on its widget, never the red
// cross, and its reason in the list; the token carrying its certificate, or
// whose certificate the user's "CA" folder holds, shows valid.
TEST_F(ViewerOnX, DocumentTimeStampsThatCouldNotBeCheckedShowTheQuestionMark) {
  const TestRootHome home;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  const struct {
    const char* file;
    bool tsaInCaFolder;
    int result;
    QRgb picture;
    const char16_t* reason;
  } cases[] = {
      {"timestamped.pdf", false, 0, kValidOverWhite, u""},
      {"timestamped-nocert.pdf", true, 0, kValidOverWhite, u""},
      {"timestamped-nocert.pdf", false, -1, kUnknownOverWhite, u"TSA certificate not found"},
      {"timestamped-as-ecdsa.pdf", false, -1, kUnknownOverWhite,
       u"Signature algorithm does not match the signer's key (ecdsa-with-SHA256, RSA key)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.tsaInCaFolder ? ", TSA in the CA folder" : ""));
    std::optional<testpki::UserCaFiles> folder;
    if (c.tsaInCaFolder) folder.emplace(std::vector<std::string>{"pki/tsa.crt", "pki/inter.crt"});
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, c.file, 1));
    const SignatureState state = view.m_sigList.StateOf(0);
    EXPECT_EQ(state.result, c.result);
    EXPECT_EQ(state.reasonText, c.reason);
    EXPECT_EQ(ExpectOwnPictures(view, {{u"SigA", c.picture}}), 1u);
  }
}

// PDFBox's signature and then its document time-stamp on files encrypted by
// qpdf (AES-256 and RC4-128, opened with their user passwords), intact and
// with one signed byte altered: the list shows both as the library judges
// their bytes as they stand (the time-stamp's value is in clear, though the
// reader's qpdf and the engine decrypt it), with the field reader and
// without it, and Signature Properties says the same of each.
TEST_F(ViewerOnX, EncryptedFilesTimeStampIsJudgedFromItsBytesInTheListAndProperties) {
  const TestRootHome home;
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  CSidePanel& panel = *frame.m_pSidePanel;
  QString integrity;
  const viewertest::WhileShown<QDialog> reader([&](QDialog* dialog) {
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("2302"))) {
      if (!dialog->isVisible() || label->text().isEmpty()) return;
      integrity = label->text();
      dialog->reject();
    }
  });
  // The library's integrity texts, as the dialog shows them in the
  // interface's language: those of a signature known intact and altered.
  const auto propertiesOf = [&](int index) {
    integrity.clear();
    PostMessage(&frame, WM_SIGNATURE_EVENT, index, -2);  // the side panel's icon click
    EXPECT_TRUE(QTest::qWaitFor([&] { return !integrity.isEmpty(); }, testsupport::kStateWaitMs));
    return integrity;
  };
  std::map<std::pair<int, int>, QString> texts;  // by kind (position) and verdict
  for (const QString& program : {QString(), QStringLiteral("/nonexistent/ovidex-fieldreader")}) {
    SetFieldReaderSetup({program, {}});
    for (const auto& c : testsupport::kPdfboxFixtures) {
      SCOPED_TRACE(std::string(c.file) + (program.isEmpty() ? "" : ", without the reader"));
      const viewertest::PromptScript typist({QString::fromLatin1(c.password)});
      ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, c.file, 2));
      ASSERT_TRUE(QTest::qWaitFor([&] { return panel.m_sigStates.size() == 2u; },
                                  testsupport::kStateWaitMs));
      EXPECT_EQ(view.m_sigList[1].subFilter, u"ETSI.RFC3161");
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(view.m_sigList.StateOf(static_cast<std::size_t>(i)).result, c.verdict) << i;
        const QString shown = propertiesOf(view.m_sigList[static_cast<std::size_t>(i)].index);
        // The same verdict on the same kind reads the same in every file
        // and either way; intact and altered differ.
        const auto known = texts.emplace(std::pair{i, c.verdict}, shown).first;
        EXPECT_EQ(shown, known->second) << i;
      }
    }
  }
  ASSERT_EQ(texts.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(texts[std::make_pair(i, 0)], texts[std::make_pair(i, 1)]) << i;
    std::printf("signature %d: intact \"%s\", altered \"%s\"\n", i,
                qPrintable(texts[std::make_pair(i, 0)]), qPrintable(texts[std::make_pair(i, 1)]));
  }
}

// A large file qpdf cannot read (its startxref is lost): its cross-reference
// is rebuilt and the file read in the reader's process, never on the
// window's thread. While the reader is held back, the window answers: the
// signature tab, clicked with the real pointer, opens and says that the
// signatures are being read, and the page repaints. Once the reader goes
// on, each widget shows its own signature's state, by the reader's names.
TEST_F(ViewerOnX, LargeFileOnlyTheEngineRepairsIsReadWhileTheWindowAnswers) {
  const TestRootHome home;
  QTemporaryDir dir;
  const QString gate = dir.filePath(QStringLiteral("gate"));
  const QString reader = platform::PathBesideProgram(QStringLiteral("ovidex-fieldreader"));
  const QString held = testsupport::writeFile(
      dir, QStringLiteral("held-reader"),
      ("#!/bin/sh\nwhile [ ! -e '" + gate + "' ]; do sleep 0.02; done\nexec '" + reader + "'\n")
          .toStdString());
  QFile(held).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  SetFieldReaderSetup({held, {}});

  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  CSidePanel& panel = *frame.m_pSidePanel;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));
  frame.OpenDocument(Fixture("xref-stream-lost-large.pdf"));
  ASSERT_TRUE(view.ReadingSignatures());
  // The read has begun (it counts with the verification workers).
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return !CSignatureList::WaitForAllWorkers(std::chrono::milliseconds(0)); },
      testsupport::kStateWaitMs));

  const QTabBar* tabs = panel.m_tabCtrl->tabBar();
  const QPoint at = tabs->mapToGlobal(tabs->tabRect(2).center());
  Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
           QStringLiteral("click"), QStringLiteral("1")});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel.m_sigContainer != nullptr && panel.m_sigContainer->isVisible(); },
      testsupport::kStateWaitMs));
  ASSERT_NE(panel.m_noSigLabel, nullptr);
  EXPECT_EQ(panel.m_noSigLabel->text(), QStringLiteral("서명을 읽는 중입니다..."));
  testsupport::PaintClock paints;
  view.viewport()->installEventFilter(&paints);
  paints.clock.start();
  view.viewport()->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints.lastPaint >= 0; }, testsupport::kStateWaitMs));
  view.viewport()->removeEventFilter(&paints);
  EXPECT_TRUE(view.ReadingSignatures());

  QFile opened(gate);
  ASSERT_TRUE(opened.open(QIODevice::WriteOnly));
  opened.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(view, 2); }, testsupport::kStateWaitMs));
  EXPECT_EQ(panel.m_sigStates.size(), 2u);
  EXPECT_EQ(ExpectOwnPictures(view, {{u"top", kValidOverWhite}, {u"form.sig1", kInvalidOverWhite}}),
            2u);
}

// pdfsig's verdict on each signature of file by where its /Contents lies
// (the end of its first signed part and the start of its second).
std::map<std::pair<std::size_t, std::size_t>, int> PdfsigVerdictsByGap(const QString& file) {
  static const std::regex ranges(R"(Signed Ranges: \[0 - (\d+)\], \[(\d+) - \d+\])");
  std::map<std::pair<std::size_t, std::size_t>, int> verdicts;
  for (const QString& block : testsupport::PdfsigBlocks(file)) {
    const std::string text = block.toStdString();
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, ranges)) << text;
    if (!m.empty())
      verdicts[{std::stoul(m[1]), std::stoul(m[2])}] = testsupport::PdfsigVerdict(block);
  }
  return verdicts;
}

// With the form-field reader missing, crashing or answering what cannot be
// read, the Signatures tab and the status bar say that not all signatures
// could be read and why, and every signature the file's bytes hold is
// listed with the state pdfsig gives it, without a picture on any widget:
// poppler's signature on a field below another (which the engine's list
// misses), valid and altered, and an altered one whose widget only a page
// holds beside two that hold. The reader beside the program then reads the
// same file whole, and the notice goes.
TEST_F(ViewerOnX, WithoutTheFieldReaderEverySignatureTheBytesHoldIsListedWithANotice) {
  const TestRootHome home;
  QTemporaryDir dir;
  const auto script = [&](const char* name, const std::string& body) {
    const QString path = testsupport::writeFile(dir, QString::fromUtf8(name), body);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    return path;
  };
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  const struct {
    QString program;
    QString why;
  } readers[] = {
      {dir.filePath(QStringLiteral("no-such-reader")),
       QStringLiteral("양식 필드 판독기(ovidex-fieldreader)를 실행할 수 없습니다.")},
      {script("crashing-reader", "#!/bin/sh\nkill -SEGV $$\n"),
       QStringLiteral("양식 필드 판독기가 비정상적으로 종료되었습니다.")},
      {script("garbled-reader", "#!/bin/sh\ncat >/dev/null\nprintf 'no answer'\n"),
       QStringLiteral("양식 필드 판독기의 응답을 해석할 수 없습니다.")},
  };
  const char* const files[] = {"nested-pdfsig-altered.pdf", "nested-pdfsig.pdf",
                               "annots-only-pdfsig-altered.pdf"};
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  CSidePanel& panel = *frame.m_pSidePanel;
  for (const auto& reader : readers) {
    SetFieldReaderSetup({reader.program, {}});
    const QString notice = QStringLiteral("서명을 모두 읽지 못했습니다: ") + reader.why;
    for (const char* file : files) {
      SCOPED_TRACE(reader.program.toStdString() + ", " + file);
      const auto peer = PdfsigVerdictsByGap(Fixture(file));
      ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, file, peer.size()));
      std::map<std::pair<std::size_t, std::size_t>, int> ours;
      for (std::size_t i = 0; i < view.m_sigList.size(); ++i) {
        const SignatureRecord& record = view.m_sigList[i];
        EXPECT_TRUE(record.widgets.empty()) << i;
        ASSERT_EQ(record.signedParts.size(), 2u) << i;
        ours[{record.signedParts[0].length, record.signedParts[1].offset}] =
            view.m_sigList.StateOf(i).result;
      }
      EXPECT_EQ(ours, peer);
      // The frame shows the list once its posted event arrives.
      ASSERT_TRUE(QTest::qWaitFor([&] { return panel.m_sigStates.size() == peer.size(); },
                                  testsupport::kStateWaitMs));
      ASSERT_NE(panel.m_sigNotice, nullptr);
      EXPECT_EQ(panel.m_sigNotice->text(),
                notice + QStringLiteral("\n파일에서 찾은 서명을 모두 표시하지만, 페이지 위의 "
                                        "위치는 표시하지 않습니다."));
      EXPECT_EQ(panel.m_noSigLabel, nullptr);
      EXPECT_EQ(panel.m_sigStates.size(), peer.size());
      EXPECT_EQ(frame.GetPaneText(0), notice);
    }
  }

  // Only signatures of the file, each once: text shaped like a value that
  // is none of the file's gives no row, and poppler's value on a widget kid
  // is its field's one signature.
  SetFieldReaderSetup({readers[0].program, {}});
  for (const char* file :
       {"phantom-attachment.pdf", "phantom-content.pdf", "phantom-comment.pdf",
        "phantom-metadata.pdf", "phantom-orphan.pdf", "phantom-gap.pdf", "phantom-past-end.pdf"}) {
    SCOPED_TRACE(file);
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, file, 0));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.m_sigStates.empty(); }, testsupport::kStateWaitMs));
  }
  for (const auto& [file, verdict] :
       {std::pair{"two-widgets-pdfsig.pdf", 0}, std::pair{"two-widgets-pdfsig-altered.pdf", 1}}) {
    SCOPED_TRACE(file);
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, file, 1));
    EXPECT_EQ(view.m_sigList.StateOf(0).result, verdict);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.m_sigStates.size() == 1u; }, testsupport::kStateWaitMs));
  }

  SetFieldReaderSetup({});
  ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, "nested-pdfsig-altered.pdf", 1));
  EXPECT_EQ(panel.m_sigNotice, nullptr);
  EXPECT_EQ(frame.GetPaneText(0), QStringLiteral("준비"));
  EXPECT_EQ(ExpectOwnPictures(view, {{u"form.sig1", kInvalidOverWhite}}), 1u);
}

// Forms whose page font dictionary or widget names a chain of 100,000 or
// 300,000 one-element arrays (or a ladder of them, or whose second page
// lies as deep in the page tree), with and without NeedAppearances, the
// form-field reader present and missing: a recursive copy of the page
// would overflow the stack. With the reader the form is counted small and
// the engine's form draws the page, the field's own look included. Without
// it the page is copied in the page copier, which refuses the copy, never
// tried in the viewer: the page is on screen as the engine draws it without
// its form, and the view knows why. Each holder is a test of its own: eight
// openings of such files take minutes in the sanitizers' build on a busy
// machine.
class ChainedFormOnX : public ViewerOnX,
                       public ::testing::WithParamInterface<testsupport::ChainHolder> {};

TEST_P(ChainedFormOnX, AChainedFormIsShownAsTheEngineDrawsItAndTheStatusBarSaysWhy) {
  QTemporaryDir dir;
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  const QString notice = QStringLiteral(
      "양식 필드를 파일에 그려진 대로 표시합니다: 페이지 복사기가 이 파일을 읽지 "
      "못했습니다.");
  // Dark pixels on screen within a page rectangle (points) of page 1.
  const auto inkOnScreen = [&](const SignatureRect& rect) {
    const QRect r =
        pageoracle::DeviceRect(view.m_doc, 0, view.PageOriginPx(), view.GetPageSizePx(), rect);
    const QPoint global = view.viewport()->mapToGlobal(r.topLeft());
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, global.x(), global.y(), r.width(), r.height())
                            .toImage();
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < 100) ++ink;
    return ink;
  };
  using testsupport::ChainHolder;
  const ChainHolder holder = GetParam();
  const char* where = holder == ChainHolder::PageFont ? " in the page's fonts"
                      : holder == ChainHolder::Widget ? " on the widget"
                      : holder == ChainHolder::Ladder ? " in a ladder of the page's fonts"
                                                      : " nested /Pages nodes beside the page";
  for (const int links : {100000, 300000}) {
    for (const bool needAppearances : {false, true}) {
      const QString path =
          testsupport::writeFile(dir, QStringLiteral("chain.pdf"),
                                 testsupport::ChainFormDocument(links, holder, needAppearances));
      for (const bool reader : {true, false}) {
        SCOPED_TRACE(std::to_string(links) + where + (needAppearances ? ", NeedAppearances" : "") +
                     (reader ? ", reader" : ", no reader"));
        SetFieldReaderSetup(reader ? FieldReaderSetup{}
                                   : FieldReaderSetup{dir.filePath("no-reader"), {}});
        frame.OpenDocument(path);
        ASSERT_NE(view.m_doc, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
              return inkOnScreen({30, 170, 150, 125}) > 50;
            },
            testsupport::kStateWaitMs));
        if (reader) {
          EXPECT_TRUE(QTest::qWaitFor(
              [&] {
                return inkOnScreen({30, 80, 270, 40}) > 30;
              },
              testsupport::kStateWaitMs));
          EXPECT_EQ(frame.GetPaneText(0), QStringLiteral("준비"));
          continue;
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.PageCopyFaultShown() != PageCopyFault::None; }, 300000));
        EXPECT_EQ(view.PageCopyFaultShown(), PageCopyFault::Unreadable);
        EXPECT_EQ(PageCopyNotice(view.PageCopyFaultShown()), notice);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
              return inkOnScreen({30, 170, 150, 125}) > 50;
            },
            testsupport::kStateWaitMs));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, ChainedFormOnX,
                         ::testing::Values(testsupport::ChainHolder::PageFont,
                                           testsupport::ChainHolder::Widget,
                                           testsupport::ChainHolder::Ladder,
                                           testsupport::ChainHolder::PageTree),
                         [](const ::testing::TestParamInfo<testsupport::ChainHolder>& info) {
                           switch (info.param) {
                             case testsupport::ChainHolder::PageFont:
                               return std::string("PageFont");
                             case testsupport::ChainHolder::Widget:
                               return std::string("Widget");
                             case testsupport::ChainHolder::Ladder:
                               return std::string("Ladder");
                             case testsupport::ChainHolder::PageTree:
                               break;
                           }
                           return std::string("PageTree");
                         });

// A field added without any key to a genuinely signed file, named
// "TopSig"+0x7F under an "APPROVED" look, or any of 260 names that some
// reader decodes to "TopSig" or with a loss: on screen, only the genuine
// widget shows a valid state, every forged one its own invalid state.
TEST_F(ViewerOnX, NoForgedWidgetShowsTheGenuineSignaturesState) {
  const TestRootHome home;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  const SignatureRect genuine{50, 750, 250, 650};
  for (const auto& [file, signatures] :
       {std::pair{"forged-topsig.pdf", 2}, {"forged-names.pdf", 261}}) {
    SCOPED_TRACE(file);
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, file, static_cast<std::size_t>(signatures)));
    const std::vector<SignatureRect> shown = EngineAnnotRects(view.m_doc, 0);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(signatures));
    const auto grab = [&] {
      const QPoint origin = view.viewport()->mapToGlobal(QPoint(0, 0));
      return QGuiApplication::primaryScreen()
          ->grabWindow(0, origin.x(), origin.y(), view.viewport()->width(),
                       view.viewport()->height())
          .toImage();
    };
    const auto expected = [&](const SignatureRect& rect, QRgb at) {
      return rect == genuine ? Near(at, kValidOverWhite)
                             : !Near(at, kValidOverWhite) && Near(at, kInvalidOverWhite);
    };
    // The screen shows the results once the window system has the repaint.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const QImage screen = grab();
          return std::all_of(shown.begin(), shown.end(), [&](const SignatureRect& rect) {
            return expected(rect, screen.pixel(Disc(view, rect)));
          });
        },
        testsupport::kStateWaitMs));
    const QImage screen = grab();
    for (const SignatureRect& rect : shown) {
      const QRgb at = screen.pixel(Disc(view, rect));
      if (rect == genuine) {
        EXPECT_TRUE(Near(at, kValidOverWhite));
      } else {
        EXPECT_FALSE(Near(at, kValidOverWhite)) << rect.left << "," << rect.bottom;
        EXPECT_TRUE(Near(at, kInvalidOverWhite)) << rect.left << "," << rect.bottom;
      }
    }
  }
}

// One keyless update puts the genuine signature's rectangle on a page the
// forger wrote (a root /Pages that lists itself, a node with a false
// /Count before the genuine page), hangs widgets with their own /T below
// the genuine field by /Parent alone, or lists the genuine widget on a
// forged second page too; over our signature and pdfsig's. On screen, on
// every page, only the genuine widget shows a valid state.
TEST_F(ViewerOnX, NoForgedPageOrKidShowsTheGenuineSignaturesState) {
  const TestRootHome home;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  const SignatureRect ours{50, 750, 250, 650};
  const SignatureRect pdfsigs{20, 260, 220, 200};
  const struct {
    const char* file;
    std::size_t signatures;
    int pages;
    int page;  // the genuine widget's, as the engine numbers pages
    SignatureRect genuine;
  } cases[] = {
      {"forged-count-loop.pdf", 1, 2, 1, ours},
      {"forged-count-loop-pdfsig.pdf", 1, 2, 1, pdfsigs},
      {"forged-parent-kid.pdf", 3, 1, 0, ours},
      {"forged-parent-kid-pdfsig.pdf", 3, 1, 0, pdfsigs},
      {"forged-second-page.pdf", 1, 2, 0, ours},
      {"forged-second-page-pdfsig.pdf", 1, 2, 0, pdfsigs},
  };
  testsupport::PaintClock paints;
  view.viewport()->installEventFilter(&paints);
  paints.clock.start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(frame, c.file, c.signatures));
    const int pages = FPDF_GetPageCount(view.m_doc);
    ASSERT_EQ(pages, c.pages);
    int genuineSeen = 0;
    for (int p = 0; p < pages; ++p) {
      const qint64 asked = paints.clock.elapsed();
      view.GoToPage(p);
      view.viewport()->update();
      ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_nCurPage == p && paints.lastPaint >= asked; },
                                  testsupport::kStateWaitMs));
      for (const SignatureRect& rect : EngineAnnotRects(view.m_doc, p)) {
        if (p == c.page && rect == c.genuine) {
          ++genuineSeen;
          EXPECT_TRUE(QTest::qWaitFor(
              [&] { return Near(OnScreen(view, Disc(view, rect)), kValidOverWhite); },
              testsupport::kStateWaitMs));
        } else {
          EXPECT_FALSE(Near(OnScreen(view, Disc(view, rect)), kValidOverWhite))
              << "page " << p << " at " << rect.left << "," << rect.bottom;
        }
      }
    }
    EXPECT_EQ(genuineSeen, 1);
    view.GoToPage(0);
  }
}

// While the worker waits on a CRL server that accepts and never answers,
// opening another document returns at once and the window keeps painting.
TEST_F(ViewerOnX, RepaintsWhileAVerificationWaitsOnAHangingCrlServer) {
  HangingCrlHome crl;
  const QString hanging = crl.signedFile();

  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  // Opening a document and painting it, timed on this machine as it is now
  // with nothing to wait on: a frame held by the download would wait its
  // whole limit.
  const auto openAndPaint = [&](qint64* opened) {
    testsupport::PaintClock paints;
    view.viewport()->installEventFilter(&paints);
    paints.clock.start();
    frame.OpenDocument(Fixture("page-shapes.pdf"));
    *opened = paints.clock.elapsed();
    const bool painted =
        QTest::qWaitFor([&] { return paints.lastPaint >= 0; }, static_cast<int>(kDownloadHoldsMs));
    view.viewport()->removeEventFilter(&paints);
    return painted ? paints.lastPaint : qint64{-1};
  };
  testsupport::AnswerBound bound(kDownloadHoldsMs);
  qint64 opened = 0;
  bound.Calibrate([&] { return openAndPaint(&opened); });
  frame.OpenDocument(hanging);
  ASSERT_TRUE(QTest::qWaitFor([&] { return crl.hits() >= 1; }, testsupport::kStateWaitMs));
  QTest::qWait(100);  // the worker is inside the download now

  const qint64 painted = openAndPaint(&opened);
  ASSERT_GE(painted, 0) << "no repaint while the CRL server hangs";
  std::printf("open while the CRL server hangs: %lld ms; first repaint after %lld ms\n",
              static_cast<long long>(opened), static_cast<long long>(painted));
  RecordProperty("open_ms", static_cast<int>(opened));
  RecordProperty("repaint_ms", static_cast<int>(painted));
  EXPECT_LT(painted, bound.Ms()) << "idle: " << bound.IdleMs() << " ms";

  frame.close();
  crl.stopServer();  // the held connection closes: the old worker ends
  EXPECT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(20)));
}

// A click on a state icon while the CRL server hangs: the frame answers at
// once under a wait cursor (its File menu opens with the real pointer, it
// repaints), a second click asks the server nothing more, and the
// properties dialog comes once the verification gave up on the server.
TEST_F(ViewerOnX, FrameAnswersWhileAnIconClickWaitsOnAHangingCrlServer) {
  HangingCrlHome crl;
  CMainFrame& frame = Start();
  CPDFViewWnd& view = *frame.m_pView;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));
  // The same steps with nothing to wait on, on this machine as it is now.
  testsupport::AnswerBound bound(kDownloadHoldsMs);
  bound.Calibrate([&] {
    return std::max(MenuOpensAfterMs(frame, kDownloadHoldsMs),
                    testsupport::RepaintMs(*view.viewport(), kDownloadHoldsMs));
  });
  frame.OpenDocument(crl.signedFile());
  ASSERT_TRUE(QTest::qWaitFor([&] { return crl.hits() >= 1; },
                              testsupport::kStateWaitMs));  // the worker waits

  QElapsedTimer sinceClick;
  qint64 dialogAt = -1;
  const viewertest::WhileShown<QDialog> closer([&](QDialog* dialog) {
    if (dialogAt < 0) dialogAt = sinceClick.elapsed();
    dialog->reject();
  });
  // Two clicks on signature 1's icon, as the side panel posts them.
  sinceClick.start();
  PostMessage(&frame, WM_SIGNATURE_EVENT, 0, -2);
  PostMessage(&frame, WM_SIGNATURE_EVENT, 0, -2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return crl.hits() >= 2; },
                              testsupport::kStateWaitMs));  // the click's own
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

  const qint64 menuOpened = MenuOpensAfterMs(frame, bound.Ms());
  ASSERT_GE(menuOpened, 0) << "the File menu did not open within " << bound.Ms() << " ms";
  const qint64 repainted = testsupport::RepaintMs(*view.viewport(), bound.Ms());
  ASSERT_GE(repainted, 0) << "the frame did not repaint within " << bound.Ms() << " ms";
  std::printf("during the wait: menu open after %lld ms, repaint after %lld ms (bound %lld ms)\n",
              static_cast<long long>(menuOpened), static_cast<long long>(repainted),
              static_cast<long long>(bound.Ms()));
  EXPECT_EQ(dialogAt, -1) << "the dialog came before its verification ended";

  // The verification gives up on the server after the library's limit for
  // one check (15 s); the dialog's own verification finds the server
  // remembered as failed and does not wait again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogAt >= 0; }, testsupport::kStateWaitMs));
  std::printf("dialog after %lld ms\n", static_cast<long long>(dialogAt));
  EXPECT_TRUE(frame.PropertiesWaiting().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The worker's check and the click's; neither the second click nor the
  // dialog's own verification asked the server.
  EXPECT_EQ(crl.hits(), 2);

  frame.close();
  crl.stopServer();
  EXPECT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(20)));
}

}  // namespace
