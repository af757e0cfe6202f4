// The frame's manual, about and signature-selection dialogs.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "support/AppFixture.h"
#include "support/FakeVerifier.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/AboutDlg.h"
#include "viewer/app/ManualDlg.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SigSelectDlg.h"
#include "viewer/document/ViewerMessages.h"

namespace {

using viewertest::WhenShown;

// The current directory for a test's lifetime.
class CurrentDir {
 public:
  // Captures the working directory before switching, so the destructor can put it back even when
  // an assertion returns from the test early.
  explicit CurrentDir(const QString& path) : m_previous(QDir::currentPath()) {
    QDir::setCurrent(path);
  }
  // In open() this scope ends right after OnInitDialog, so only the dialog's initialisation runs
  // in the given folder.
  ~CurrentDir() { QDir::setCurrent(m_previous); }

 private:
  QString m_previous;
};

// Each open() replaces m_dlg, so a test that reopens the manual in another language destroys the
// earlier dialog and its text document first.
class Manual : public FrameFixture {
 protected:
  // The dialog goes before the frame that owns it.
  void TearDown() override {
    m_dlg.reset();
    FrameFixture::TearDown();
  }

  // The manual dialog in language code, started in folder.
  QTextDocument* open(const QString& code, const QString& folder) {
    // The language is loaded before the dialog is built: the title and the file name it tries both
    // follow the loaded code, as the fr case shows with lang/manual_fr.txt.
    m_app->LoadLanguage(code);
    const CurrentDir cwd(folder);
    m_dlg = std::make_unique<CManualDlg>(m_frame);
    // OnInitDialog is called directly instead of showing the dialog, so no event loop runs and the
    // text can be read at once.
    m_dlg->OnInitDialog();
    // The document belongs to m_dlg's text widget; the pointer goes stale at the next open() or at
    // TearDown.
    return m_dlg->m_text->document();
  }

  std::unique_ptr<CManualDlg> m_dlg;
};

TEST_F(Manual, HeadingsPlainLinesEmptyLinesAndTheTabStop) {
  ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("lang")));
  // The content mixes CRLF and bare LF endings and ends with an LF, which must still give exactly
  // four lines, the third one empty.
  viewertest::writeFile(m_dir, QStringLiteral("lang/manual_en.txt"),
                        "\xEF\xBB\xBF\xE2\x96\xA0 Keys\r\nZoom In\tCtrl+Plus\r\n\r\nlast line\n");
  QTextDocument* doc = open(QStringLiteral("en"), m_dir.path());
  // Both checks together pin the title to language string 1053 and to its English value.
  EXPECT_EQ(m_dlg->windowTitle(), m_app->GetLangString(1053));
  EXPECT_EQ(m_dlg->windowTitle(), "Viewer Manual");

  const QStringList lines = {QStringLiteral("\u25A0 Keys"), QStringLiteral("Zoom In\tCtrl+Plus"),
                             QString(), QStringLiteral("last line")};
  ASSERT_GE(doc->blockCount(), lines.size());
  // The tab stop is 2400 twips at 1440 per inch, turned into pixels with the widget's logical DPI:
  // at 96 dpi, 2400 / 1440 * 96 = 160.
  const qreal tabStop = 2400 / 1440.0 * m_dlg->m_text->logicalDpiX();
  for (int i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const QTextBlock block = doc->findBlockByNumber(i);
    EXPECT_EQ(block.text(), lines[i]);
    // An empty block has no fragment to read, so its block character format is checked instead.
    const QTextCharFormat format =
        block.text().isEmpty() ? block.charFormat() : block.begin().fragment().charFormat();
    // Only the first line, the one starting with the square mark, is a heading: bold, 10 pt and
    // blue, where every other line is 9 pt dark grey.
    const bool heading = i == 0;
    EXPECT_EQ(format.fontWeight() == QFont::Bold, heading);
    EXPECT_EQ(format.fontPointSize(), heading ? 10 : 9);
    EXPECT_EQ(format.foreground().color(), heading ? QColor(30, 90, 160) : QColor(40, 40, 40));
    const auto tabs = block.blockFormat().tabPositions();
    // Every block, empty ones included, carries exactly one tab stop.
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_DOUBLE_EQ(tabs[0].position, tabStop);
  }
  // The tab stop is where the text after the tab starts.
  EXPECT_EQ(m_dlg->m_text->textCursor().position(), 0);
}

// Nothing is written into m_dir here, so the manuals found for en, ko and ja cannot come from the
// current folder.
TEST_F(Manual, StartedElsewhereItFindsTheManualBesideTheProgram) {
  QTextDocument* doc = open(QStringLiteral("en"), m_dir.path());
  EXPECT_EQ(doc->firstBlock().text(), QStringLiteral("\u25A0 Ovidex PDF Viewer"));
  for (const char* code : {"ko", "ja"}) {
    doc = open(QString::fromUtf8(code), m_dir.path());
    EXPECT_TRUE(doc->firstBlock().text().startsWith(QStringLiteral("\u25A0 Ovidex"))) << code;
  }
}

TEST_F(Manual, MissingFileShowsTheLoadingErrorWithThePathTriedFirst) {
  // No French manual exists, so the document holds only the error line naming the relative path
  // that was tried.
  QTextDocument* doc = open(QStringLiteral("fr"), m_dir.path());
  EXPECT_EQ(doc->toPlainText(), "Loading file error : lang/manual_fr.txt");
  EXPECT_TRUE(m_dlg->windowTitle().isEmpty());  // no language file, no built-in title
}

// Lines split at LF with all trailing CRs removed: "b\r\r\n" gives "b", and "a\r\n" followed by
// "\n" gives "a" then an empty line.
TEST(ManualLines, SplitAtLineFeedsWithTheirEndsRemoved) {
  EXPECT_EQ(CManualDlg::SplitManualLines(QStringLiteral("a\r\n\nb\r\r\nc")),
            QStringList({"a", "", "b", "c"}));
  // A CR inside a line stays, and a final LF adds no empty last line.
  EXPECT_EQ(CManualDlg::SplitManualLines(QStringLiteral("a\rb\n")), QStringList({"a\rb"}));
  // Empty input still gives one empty line.
  EXPECT_EQ(CManualDlg::SplitManualLines(QString()), QStringList({""}));
}

using FrameDialogs = FrameFixture;

TEST_F(FrameDialogs, F1AndAboutOpenTheirDialogs) {
  bool manualShown = false;
  // The handler records whether the manual's text was loaded, then accepts so the dialog closes
  // and the key click returns.
  WhenShown<CManualDlg>([&](CManualDlg* dlg) {
    manualShown = !dlg->m_text->toPlainText().isEmpty();
    dlg->accept();
  });
  // F1 reaches the frame only while it is the active window, so the wait must succeed before the
  // key is sent.
  m_frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame, testsupport::kStateWaitMs));
  QTest::keyClick(m_frame, Qt::Key_F1);
  EXPECT_TRUE(manualShown);

  QStringList texts;
  WhenShown<CAboutDlg>([&](CAboutDlg* dlg) {
    for (const QLabel* label : dlg->findChildren<QLabel*>()) texts << label->text();
    dlg->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  });
  m_frame->OnCommand(ID_APP_ABOUT);
  for (const char* text :
       {"Ovidex PDF Viewer", "Version 1.0.1.0", "Open-source components used in this product:",
        "  -  PDFium : PDF rendering engine  (BSD License)",
        "  -  qpdf : PDF transformation library  (Apache 2.0 License)",
        "  -  zlib : Compression library  (zlib License)"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  // Qt, OpenSSL and libcurl are matched by prefix alone, so the rest of each line may vary.
  for (const char* component : {"Qt", "OpenSSL", "libcurl"}) {
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
      return t.startsWith(QStringLiteral("  -  %1 : ").arg(component));
    })) << component;
  }
}

// TearDown reopens the fake verifier's gate, so a verification held by a test can finish before
// the frame goes.
class SigSelect : public FrameFixture {
 protected:
  void TearDown() override {
    fakeverifier::SetGate(true);
    FrameFixture::TearDown();
  }

  CSignatureList& list() const { return m_frame->m_pView->m_sigList; }

  // The fake verifier is installed before the document opens, so the signatures are checked by it.
  void openThree() {
    list().SetVerifier(fakeverifier::Verifier());
    m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
    // The list is made once the field tree was read, after the first page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().size() == 3u; }, testsupport::kStateWaitMs));
  }

  // Builds a fresh dialog on the live list without showing it; every build must preselect item 0.
  QStringList items(const QString& lang) {
    CSigSelectDlg dlg(m_frame);
    dlg.m_pRecords = &list();
    dlg.m_strLang = lang;
    dlg.OnInitDialog();
    QStringList texts;
    for (int i = 0; i < dlg.m_combo->count(); ++i) texts << dlg.m_combo->itemText(i);
    EXPECT_EQ(dlg.m_combo->currentIndex(), 0);
    return texts;
  }

  QString label(std::size_t i) const { return QString::fromStdU16String(list()[i].label); }
};

TEST_F(SigSelect, ItemsAreMarkedOnceVerified) {
  // With these outcomes signature 0 ends with a check mark, 1 with a cross and 2 with a question
  // mark.
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, 5}});
  fakeverifier::SetGate(false, 1);
  openThree();
  // While one verification is held, only signature 0 is marked; items not yet verified show their
  // bare label.
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  EXPECT_EQ(items(QStringLiteral("en")),
            QStringList({label(0) + QStringLiteral("  \u2713"), label(1), label(2)}));

  // Opening the gate lets the held verification and the rest finish; the wait for the worker to
  // stop ensures all three marks are set.
  fakeverifier::SetGate(true);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !list().IsWorkerRunning(); }, testsupport::kStateWaitMs));
  EXPECT_EQ(items(QStringLiteral("en")),
            QStringList({label(0) + QStringLiteral("  \u2713"),
                         label(1) + QStringLiteral("  \u2717"), label(2) + QStringLiteral("  ?")}));
}

TEST_F(SigSelect, OwnTextsAreKoreanForKoOrNoCodeAndEnglishOtherwise) {
  const std::pair<const char*, bool> cases[] = {
      {"ko", true}, {"", true}, {"en", false}, {"ja", false}};
  for (const auto& [code, korean] : cases) {
    CSigSelectDlg dlg(m_frame);
    dlg.m_strLang = QString::fromUtf8(code);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(),
              korean ? QStringLiteral("전자서명 검증") : QStringLiteral("Signature Verification"))
        << code;
    EXPECT_EQ(dlg.m_prompt->text(), korean ? QStringLiteral("검증할 서명을 선택하세요:")
                                           : QStringLiteral("Select a signature to verify:"))
        << code;
  }
}

TEST_F(SigSelect, NoSelectionGivesTheFirst) {
  fakeverifier::Reset({});
  openThree();
  CSigSelectDlg dlg(m_frame);
  dlg.m_pRecords = &list();
  dlg.OnInitDialog();
  // With no current item, OnOK falls back to index 0 instead of the stale m_nSelected of 2, and
  // still accepts.
  dlg.m_combo->setCurrentIndex(-1);
  dlg.m_nSelected = 2;
  dlg.OnOK();
  EXPECT_EQ(dlg.m_nSelected, 0);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SigSelect, VerifyShowsThePropertiesOfTheChosenSignatureOnly) {
  fakeverifier::Reset({});
  openThree();
  WhenShown<CSigSelectDlg>([](CSigSelectDlg* dlg) {
    dlg->m_combo->setCurrentIndex(2);
    dlg->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  });
  m_frame->OnCommand(ID_VERIFY_SIGNATURE);
  // The dialog comes once its verification, off the UI thread, ended.
  ASSERT_TRUE(
      QTest::qWaitFor([] { return !fakeverifier::Dialogs().empty(); }, testsupport::kStateWaitMs));
  // The second run cancels, so the record must keep its single entry from the first run.
  WhenShown<CSigSelectDlg>([](CSigSelectDlg* dlg) {
    dlg->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
  });
  m_frame->OnCommand(ID_VERIFY_SIGNATURE);
  // The fixed wait gives a verification started by Cancel time to show a dialog.
  QTest::qWait(100);
  const auto dialogs = fakeverifier::Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  // The verifier receives the signature's own index from the list, not the combo row.
  EXPECT_EQ(dialogs[0].first, list()[2].index);
  EXPECT_EQ(dialogs[0].second, static_cast<const void*>(static_cast<QWidget*>(m_frame)));
}

TEST_F(SigSelect, VerifyReturnsTheChosenIndexAndCancelNone) {
  fakeverifier::Reset({});
  openThree();
  WhenShown<CSigSelectDlg>([](CSigSelectDlg* dlg) {
    dlg->m_combo->setCurrentIndex(2);
    dlg->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  });
  // ChooseSignature gives the chosen row on OK and -1 on Cancel, even after a row was picked
  // before cancelling.
  EXPECT_EQ(m_frame->ChooseSignature(), 2);
  WhenShown<CSigSelectDlg>([](CSigSelectDlg* dlg) {
    dlg->m_combo->setCurrentIndex(1);
    dlg->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
  });
  EXPECT_EQ(m_frame->ChooseSignature(), -1);
}

// A global, because the dialog hook is a plain function with no capture.
int g_dialogIndex = -1;
void RecordDialog(const VerifyRequest* request) { g_dialogIndex = request->index; }

TEST_F(SigSelect, VerifyShowsTheChosenSignaturesProperties) {
  fakeverifier::Reset({});
  VerifierCalls calls = fakeverifier::Verifier();
  calls.dialog = &RecordDialog;
  list().SetVerifier(calls);
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list().size() == 3u; }, testsupport::kStateWaitMs));
  WhenShown<CSigSelectDlg>([](CSigSelectDlg* dlg) {
    dlg->m_combo->setCurrentIndex(2);
    dlg->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
  });
  // Reset just before the command, so a value from an earlier run cannot satisfy the wait.
  g_dialogIndex = -1;
  m_frame->OnCommand(ID_VERIFY_SIGNATURE);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_dialogIndex != -1; }, testsupport::kStateWaitMs));
  EXPECT_EQ(g_dialogIndex, list()[2].index);
}

// A signature refused for its /ByteRange shows why in its properties, not
// the library's verdict on bytes that were never the signed ones.
TEST_F(SigSelect, RefusedByteRangeShowsItsReasonInTheProperties) {
  fakeverifier::Reset({});
  list().SetVerifier(fakeverifier::Verifier());
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/range-past-end.pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list().size() == 1u; }, testsupport::kStateWaitMs));
  // Cleared, so only a box raised by the click below is counted.
  m_boxes.clear();
  PostMessage(m_frame, WM_SIGNATURE_EVENT, 0, -2);  // the side panel's icon click
  // Delivers the posted message now, so its box is recorded before the checks.
  QCoreApplication::sendPostedEvents(m_frame);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(m_boxes[0].text.contains(
      QString::fromStdU16String(signedrange::RangeFaultText(list()[0].rangeFault, u"ko"))));
  EXPECT_TRUE(m_boxes[0].text.contains(QStringLiteral("/ByteRange")));
  // A refused range never reaches the verifier's properties dialog.
  EXPECT_TRUE(fakeverifier::Dialogs().empty());
}

// A click on a state icon verifies off the UI thread: the frame keeps
// handling events under a wait cursor, a second click on the same signature
// starts nothing, and the dialog comes once the verification ends. A
// document closed meanwhile takes the wait with it.
TEST_F(SigSelect, PropertiesWaitForTheirVerificationOffTheUiThread) {
  fakeverifier::Reset({{0, 0}, {1, 0}, {2, 0}});
  openThree();
  // The three first verifications pass ungated; waiting until all are done and the worker has
  // stopped fixes the call count at 3, so one click makes it 4.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return fakeverifier::Calls() == 3 && !list().IsWorkerRunning(); },
                      testsupport::kStateWaitMs));
  fakeverifier::SetGate(false);
  const auto click = [&](int index) {
    PostMessage(m_frame, WM_SIGNATURE_EVENT, static_cast<WPARAM>(index), -2);
    QCoreApplication::sendPostedEvents(m_frame);
  };
  click(1);
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  EXPECT_TRUE(fakeverifier::Dialogs().empty());
  // The waiting set holds the signature's own index, not its row.
  EXPECT_EQ(m_frame->PropertiesWaiting(), std::set<int>{list()[1].index});
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  click(1);
  QTest::qWait(50);
  // The only fourth call comes from the first click; the repeated click adds none.
  EXPECT_EQ(fakeverifier::Calls(), 4) << "the second click started another verification";

  fakeverifier::SetGate(true);
  ASSERT_TRUE(
      QTest::qWaitFor([] { return !fakeverifier::Dialogs().empty(); }, testsupport::kStateWaitMs));
  EXPECT_EQ(fakeverifier::Dialogs().size(), 1u);
  EXPECT_EQ(fakeverifier::Dialogs()[0].first, list()[1].index);
  EXPECT_TRUE(m_frame->PropertiesWaiting().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  fakeverifier::SetGate(false);
  click(2);
  ASSERT_TRUE(fakeverifier::WaitForWaiting(1));
  // Reopening while a verification is held clears the waiting set and the wait cursor at once.
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
  EXPECT_TRUE(m_frame->PropertiesWaiting().empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  fakeverifier::SetGate(true);
  // Gives the released verification time to finish, after which no dialog for the closed document
  // may appear.
  QTest::qWait(200);
  EXPECT_EQ(fakeverifier::Dialogs().size(), 1u) << "a closed document's dialog came";
}

}  // namespace
