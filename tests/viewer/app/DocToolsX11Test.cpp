// The document tools from the frame's commands on a real X server under
// openbox, each dialog's button pressed with a real pointer click
// (xdotool), on a document whose file another program rewrote after it was
// opened: every copy holds the document on screen, none the new file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <functional>

#include "platform/SettingsStore.h"
#include "support/AnswerBound.h"
#include "support/AppFixture.h"
#include "support/DocTimestampSupport.h"
#include "support/DocToolsTestSupport.h"
#include "support/FatMount.h"
#include "support/LargeForm.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsChannel.h"
#include "support/ViewerTestSupport.h"
#include "tsaclient/LoopbackTsa.h"
#include "viewer/app/DocTimestampDlg.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/ExtractTextDlg.h"
#include "viewer/app/MergeDlg.h"
#include "viewer/app/PdfPasswordDlg.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SplitDlg.h"
#include "viewer/app/ViewerText.h"
#include "viewer/docstamp/TsaAccount.h"

namespace {

using namespace doctoolstest;

// A real click on button once its dialog shows on the screen.
void ClickOnScreen(QPushButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(button->window(), testsupport::kStateWaitMs));
  // openbox places the dialog and gives it the focus; then it holds still.
  ASSERT_TRUE(QTest::qWaitForWindowActive(button->window(), testsupport::kStateWaitMs));
  QPoint last(-1, -1);
  int still = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QPoint at = button->mapToGlobal(QPoint());
        still = at == last ? still + 1 : 0;
        last = at;
        return still >= 5;
      },
      testsupport::kStateWaitMs));
  const QPoint at = button->mapToGlobal(button->rect().center());
  ASSERT_EQ(viewertest::runTool("xdotool", {"mousemove", QString::number(at.x()),
                                            QString::number(at.y()), "click", "1"})
                .exitCode,
            0);
}

template <typename T>
T* Child(QWidget* dialog, const char* id) {
  return dialog->findChild<T*>(QString::fromLatin1(id));
}

QPushButton* OkOf(QWidget* dialog) { return Child<QPushButton>(dialog, "IDOK"); }

// The time-stamp authority on loopback behind TLS, trusted through the
// library's CA file in config, and the account naming its host, while it
// lives.
class LoopbackAuthority {
 public:
  explicit LoopbackAuthority(const QString& config)
      : m_configHome("XDG_CONFIG_HOME", config.toStdString()) {
    m_server.setHandler("/KairoTSA/tsa/rsa", loopbacktsa::AnswerAsTsa);
    WriteFile(config + "/Norvale/Chronet.conf",
              "[General]\nCAFile=" + std::string(loopbacktsa::kRootCa) + "\n");
    const std::string url = m_server.url("/", "https", "localhost");
    platform::SettingsStore(tsaaccount::kKeyPath)
        .writeString("TsaHost", url.substr(8, url.size() - 9));  // "localhost:port"
  }
  int hits() const { return m_server.hits("/KairoTSA/tsa/rsa"); }

 private:
  testsupport::LoopbackHttpServer m_server{testsupport::TlsChannelFactory(
      loopbacktsa::ServerChain("localhost"), loopbacktsa::ServerKey("localhost"))};
  const dtstest::ScopedEnv m_configHome;
  const dtstest::ScopedEnv m_direct{"no_proxy", "127.0.0.1,localhost"};
};

class X11DocTools : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    doctoolshell::Handlers shell;
    shell.saveFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
      return QDir::isAbsolutePath(m_saveAs) ? m_saveAs : m_dir.filePath(m_saveAs);
    };
    shell.openFileNames = [this](QWidget*, const QString&) { return m_inputs; };
    m_realShell = doctoolshell::Replace(shell);
  }
  void TearDown() override {
    doctoolshell::Replace(m_realShell);
    AppFixture::TearDown();
  }

  // Runs command with handle given the dialog it shows; false when none showed.
  bool Run(CMainFrame& frame, UINT command, const std::function<void(QWidget*)>& handle) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      shown = true;
      handle(modal);
    });
    frame.OnCommand(command);
    return shown;
  }

  // The text of all pages of the open document, extracted to the file name
  // in the test's folder through the dialog; empty when none was written.
  QString ExtractedThroughTheDialog(CMainFrame& frame, const QString& name) {
    const QString text = m_dir.filePath(name);
    EXPECT_TRUE(Run(frame, ID_EXTRACT_TEXT, [&](QWidget* dialog) {
      Child<QRadioButton>(dialog, "1401")->setChecked(true);
      Child<QRadioButton>(dialog, "1451")->click();
      Child<QLineEdit>(dialog, "1452")->setText(text);
      ClickOnScreen(OkOf(dialog));
    }));
    QFile file(text);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
  }

  // Presses Apply in the time-stamp dialog; with awaited, waits until the
  // result field shows it, returns the field's text and closes the dialog.
  QString StampThroughTheDialog(CMainFrame& frame, const char* awaited = nullptr) {
    QString result;
    EXPECT_TRUE(Run(frame, ID_DOC_TIMESTAMP, [&](QWidget* dialog) {
      const auto buttons = dialog->findChildren<QPushButton*>();
      const auto apply = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) {
        return b->text().startsWith("Apply") || b->isDefault();
      });
      ClickOnScreen(apply == buttons.end() ? nullptr : *apply);
      if (awaited == nullptr) return;
      auto* field = Child<QPlainTextEdit>(dialog, "1504");
      EXPECT_TRUE(QTest::qWaitFor([&] { return field->toPlainText().contains(awaited); },
                                  testsupport::kStateWaitMs));
      result = field->toPlainText();
      dialog->close();
    }));
    return result;
  }

  QTemporaryDir m_dir;
  QString m_saveAs;
  QStringList m_inputs;
  bool m_closeOnceStopped = false;
  doctoolshell::Handlers m_realShell;
};

TEST_F(X11DocTools, EveryToolWritesTheOpenedDocumentAfterTheFileWasRewritten) {
  const LoopbackAuthority authority(m_dir.filePath("config"));

  makeApp();
  ASSERT_TRUE(m_app->InitInstance());
  CMainFrame& frame = *m_app->m_pMainWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));
  const QString doc =
      WriteFile(m_dir.filePath("doc.pdf"), LabelledDocument({"Opened1", "Opened2", "Opened3"}));
  const QString other = WriteFile(m_dir.filePath("other.pdf"), LabelledDocument({"Other"}));
  frame.OpenDocument(doc);
  WriteFile(doc, LabelledDocument({"Replaced"}));
  const QString opened = "Opened1Opened2Opened3";

  m_saveAs = "set.pdf";
  EXPECT_TRUE(Run(frame, ID_SET_PASSWORD, [](QWidget* dialog) {
    Child<QLineEdit>(dialog, "1511")->setText("pw");
    Child<QLineEdit>(dialog, "1512")->setText("pw");
    ClickOnScreen(OkOf(dialog));
  }));
  EXPECT_EQ(PageText(m_dir.filePath("set.pdf"), 0, "pw"), opened);

  m_saveAs = "stamped.pdf";
  StampThroughTheDialog(frame);
  const std::string stamped = ReadBytes(m_dir.filePath("stamped.pdf"));
  const std::string original = LabelledDocument({"Opened1", "Opened2", "Opened3"});
  EXPECT_EQ(stamped.compare(0, original.size(), original), 0) << "not the opened bytes first";
  EXPECT_EQ(PdfinfoPages(m_dir.filePath("stamped.pdf")), 3);
  EXPECT_EQ(PageText(m_dir.filePath("stamped.pdf"), 3), "Opened3");  // the seal is on page 1
  EXPECT_EQ(authority.hits(), 1);

  m_saveAs = "merged.pdf";
  m_inputs = {other};
  EXPECT_TRUE(Run(frame, ID_PDF_MERGE, [](QWidget* dialog) {
    Child<QPushButton>(dialog, "1421")->click();  // Add...: the input above
    ClickOnScreen(OkOf(dialog));
  }));
  EXPECT_EQ(PageText(m_dir.filePath("merged.pdf")), opened + "Other");

  const QString parts = m_dir.filePath("parts");
  QDir().mkpath(parts);
  EXPECT_TRUE(Run(frame, ID_PDF_SPLIT, [&](QWidget* dialog) {
    Child<QLineEdit>(dialog, "1444")->setText(parts);
    ClickOnScreen(OkOf(dialog));
  }));
  EXPECT_EQ(FilesIn(parts), (QStringList{"doc_p001.pdf", "doc_p002.pdf", "doc_p003.pdf"}));
  EXPECT_EQ(PageText(parts + "/doc_p003.pdf"), "Opened3");

  QString extracted = ExtractedThroughTheDialog(frame, "text.txt");
  extracted.remove(QRegularExpression(QStringLiteral("\\s")));
  EXPECT_EQ(extracted, opened);
}

// A signed document split and merged through the dialogs: each completion
// box says the signatures were not carried, and the copies opened in the
// viewer show no signature that reads as altered.
TEST_F(X11DocTools, SignedCopiesSayTheSignaturesStayedBehindAndReadUnaltered) {
  makeApp();
  ASSERT_TRUE(m_app->InitInstance());
  CMainFrame& frame = *m_app->m_pMainWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));
  const QString note = ViewerText(1177);
  ASSERT_FALSE(note.isEmpty());
  frame.OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/two-pages.pdf"));

  const QString parts = m_dir.filePath("parts");
  QDir().mkpath(parts);
  m_boxes.clear();
  EXPECT_TRUE(Run(frame, ID_PDF_SPLIT, [&](QWidget* dialog) {
    Child<QLineEdit>(dialog, "1444")->setText(parts);
    ClickOnScreen(OkOf(dialog));
  }));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(m_boxes[0].text.startsWith(note)) << m_boxes[0].text.toStdString();

  m_saveAs = "merged.pdf";
  m_inputs = {QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/one.pdf")};
  m_boxes.clear();
  EXPECT_TRUE(Run(frame, ID_PDF_MERGE, [](QWidget* dialog) {
    Child<QPushButton>(dialog, "1421")->click();
    ClickOnScreen(OkOf(dialog));
  }));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(m_boxes[0].text.startsWith(note)) << m_boxes[0].text.toStdString();

  CPDFViewWnd& view = *frame.m_pView;
  for (const QString& copy : {parts + "/two-pages_p002.pdf", m_dir.filePath("merged.pdf")}) {
    SCOPED_TRACE(copy.toStdString());
    frame.OpenDocument(copy);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (!view.m_document.SignatureWidgetsFound() || view.m_sigList.size() == 0) return false;
          for (std::size_t i = 0; i < view.m_sigList.size(); ++i)
            if (view.m_sigList.StateOf(i).pending) return false;
          return true;
        },
        testsupport::kStateWaitMs));
    for (std::size_t i = 0; i < view.m_sigList.size(); ++i)
      EXPECT_NE(view.m_sigList.StateOf(i).result, 1) << i;
  }
}

// Through the dialogs: the text of a vertical page with a running head and
// a page number in reading order, and the time-stamp of a document
// encrypted with an owner password only (it opens without asking) refused
// for its encryption, with nothing written.
TEST_F(X11DocTools, AVerticalPageReadsInOrderAndAnEncryptedDocumentIsRefusedAsSuch) {
  makeApp();
  ASSERT_TRUE(m_app->InitInstance());
  CMainFrame& frame = *m_app->m_pMainWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));

  frame.OpenDocument(Fixture("vertical-page.pdf"));
  const QString extracted = ExtractedThroughTheDialog(frame, "vertical.txt");
  EXPECT_EQ(extracted.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
            (QStringList{"縦書きの本", "縦書きの", "文章を右", "から読む", "- 12 -"}));

  const QString locked = m_dir.filePath("locked.pdf");
  WriteFile(locked, dtstest::qpdfRewrite(LabelledDocument({"Locked"}),
                                         "--object-streams=generate --encrypt '' owner 256 --"));
  frame.OpenDocument(locked);
  m_saveAs = "stamped.pdf";
  const QString result = StampThroughTheDialog(frame, "encrypted");
  EXPECT_TRUE(result.contains("the document is encrypted")) << result.toStdString();
  EXPECT_FALSE(result.contains("page tree")) << result.toStdString();
  EXPECT_FALSE(QFile::exists(m_dir.filePath("stamped.pdf")));
}

// Page (1-based) of pdf as pdftoppm draws it at 72 dpi.
QImage PopplerPage(const QString& pdf, int page, const QString& stem) {
  const QString number = QString::number(page);
  if (RunTool("pdftoppm",
              {"-png", "-r", "72", "-f", number, "-l", number, "-singlefile", pdf, stem})
          .exitCode != 0)
    return {};
  return QImage(stem + ".png");
}

// Through the merge dialog: a form that draws its own looks merged with
// forms that relied on NeedAppearances (hyperref's with `unicode`,
// LibreOffice's with CJK looks and its export with choices, multi-line,
// emoji, Chinese and Greek values, Acrobat's CJK one, one with a stale look)
// shows their values in their own script, the tick and the chosen radio
// button (as pdftotext reads the pages); split back into pages through the
// split dialog, each part draws as its merged page.
TEST_F(X11DocTools, MergedFormsShowTheirValuesAndMarks) {
  makeApp();
  ASSERT_TRUE(m_app->InitInstance());
  CMainFrame& frame = *m_app->m_pMainWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));
  frame.OpenDocument(Fixture("form.pdf"));
  m_saveAs = "forms.pdf";
  m_inputs = {Fixture("hyperref-unicode-form.pdf"), Fixture("libreoffice-form.pdf"),
              Fixture("acrobat-cjk-form.pdf"), Fixture("libreoffice-choices-form.pdf"),
              Fixture("stale-look-form.pdf")};
  EXPECT_TRUE(Run(frame, ID_PDF_MERGE, [](QWidget* dialog) {
    Child<QPushButton>(dialog, "1421")->click();
    ClickOnScreen(OkOf(dialog));
  }));
  const QString merged = m_dir.filePath("forms.pdf");
  ASSERT_EQ(PdfinfoPages(merged), 6);
  const QStringList expected[] = {
      {"Ovidexformvalue"},
      {"Ovidex", "✔", "★", "Banana", "RedGreenBlue"},
      {"한국어서명", "日本語の署名", "서명란"},
      {"한국어서명", "日本語の署名", "서명署名", "简体中文签名测试"},
      {"OneTwoThree", "Beta", "Blue", "FirstlineSecondline", "첫째줄둘째줄", "OK😀done",
       "简体中文签名测试", "Αθήνα", "繁體中文簽名測試", "Москва", "ŁódźStraße"},
      {"NEWVALUE", "Keptvalue"}};
  const auto expectValues = [&](const QString& pdf, int page, int index) {
    const QString text = PageText(pdf, page);
    for (const QString& value : expected[index])
      EXPECT_TRUE(text.contains(value)) << index + 1 << ": " << text.toStdString();
    EXPECT_FALSE(text.contains('?')) << index + 1 << ": " << text.toStdString();
    EXPECT_FALSE(text.contains("OLDVALUE")) << index + 1 << ": " << text.toStdString();
  };
  for (int page = 1; page <= 6; ++page) expectValues(merged, page, page - 1);

  frame.OpenDocument(merged);
  const QString parts = m_dir.filePath("parts");
  QDir().mkpath(parts);
  EXPECT_TRUE(Run(frame, ID_PDF_SPLIT, [&](QWidget* dialog) {
    Child<QLineEdit>(dialog, "1444")->setText(parts);
    ClickOnScreen(OkOf(dialog));
  }));
  for (int page = 1; page <= 6; ++page) {
    const QString part = parts + QStringLiteral("/forms_p%1.pdf").arg(page, 3, 10, QChar('0'));
    expectValues(part, 1, page - 1);
    const QImage whole = PopplerPage(merged, page, m_dir.filePath(QString("whole%1").arg(page)));
    ASSERT_FALSE(whole.isNull());
    EXPECT_LE(
        ChangedPixels(PopplerPage(part, 1, m_dir.filePath(QString("part%1").arg(page))), whole), 10)
        << "page " << page;
  }
}

// A merge long enough to watch (a 2,000-page form of 100,000 fields after
// the open document): its progress shows while qpdf works off the interface
// thread, the window takes a real Escape key from the X server meanwhile,
// and that cancels the merge: nothing is left where it would have written,
// and the merge dialog stays open saying so.
TEST_F(X11DocTools, ALongMergeAnswersAKeyAndCancelLeavesNoFile) {
  makeApp();
  ASSERT_TRUE(m_app->InitInstance());
  CMainFrame& frame = *m_app->m_pMainWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));
  frame.OpenDocument(Fixture("form.pdf"));
  m_inputs = {WriteFile(m_dir.filePath("long.pdf"),
                        testsupport::PagedFormDocument(100000, 50, true, "/Tx"))};
  m_saveAs = "cancelled.pdf";
  bool progressShown = false;
  int keys = 0;
  bool waiting = false;
  QString status;
  m_boxes.clear();
  EXPECT_TRUE(Run(frame, ID_PDF_MERGE, [&](QWidget* dialog) {
    auto* watch = new QTimer(dialog);
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer sinceKey;
    QObject::connect(watch, &QTimer::timeout, [&, watch, dialog, waited] {
      // The wait below runs the event loop, and this timer with it.
      if (waiting) return;
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal->objectName() == "ToolProgress" && modal->isVisible()) {
        progressShown = true;
        // Cancel greys once the window has taken the key. A key the window
        // manager gave to another window on a busy machine is lost: it is
        // pressed again a few seconds on, as a user would.
        if (!Child<QPushButton>(modal, "IDCANCEL")->isEnabled() || keys >= 5 ||
            (keys > 0 && sinceKey.elapsed() < 3000))
          return;
        waiting = true;
        const bool active = QTest::qWaitForWindowActive(modal, testsupport::kStateWaitMs);
        waiting = false;
        if (active && viewertest::runTool("xdotool", {"key", "Escape"}).exitCode == 0) {
          ++keys;
          sinceKey.start();
        }
        return;
      }
      if (!progressShown) return;
      // The run has ended once the merge dialog says why (or five minutes on).
      status = Child<QLabel>(dialog, "1404")->text();
      if (modal != dialog || (status.isEmpty() && waited.elapsed() < 300000)) return;
      watch->stop();
      dialog->close();
    });
    watch->start(50);
    Child<QPushButton>(dialog, "1421")->click();
    ClickOnScreen(OkOf(dialog));
  }));
  EXPECT_TRUE(progressShown);
  EXPECT_GE(keys, 1);
  EXPECT_EQ(status, ViewerText(1189)) << keys << " Escape keys pressed";
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(FilesIn(m_dir.path()), QStringList{"long.pdf"});
}

// On a FAT volume (through FUSE, where chmod fails) the time-stamp and
// merge dialogs replace files that are there, whole; a document whose page
// tree holds more pages than its /Count (and the view) shows is refused by
// the time-stamp dialog with that reason, and the authority is not asked.
TEST_F(X11DocTools, FilesOnFatAreReplacedAndALyingPageTreeIsNotStamped) {
  const testsupport::FatMount fat;
  if (!fat.mounted()) GTEST_SKIP() << "no FAT volume through FUSE here: " << fat.whyNot();
  const LoopbackAuthority authority(m_dir.filePath("config"));

  makeApp();
  ASSERT_TRUE(m_app->InitInstance());
  CMainFrame& frame = *m_app->m_pMainWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));

  frame.OpenDocument(Fixture("count-short.pdf"));
  m_saveAs = "lying-stamped.pdf";
  const QString refusal = StampThroughTheDialog(frame, "/Count");
  EXPECT_TRUE(refusal.contains("/Count (2) disagrees with the pages below it"))
      << refusal.toStdString();
  EXPECT_FALSE(QFile::exists(m_dir.filePath(m_saveAs)));
  EXPECT_EQ(authority.hits(), 0);

  const std::string original = LabelledDocument({"First", "Second"});
  const QString doc = WriteFile(m_dir.filePath("doc.pdf"), original);
  const QString other = WriteFile(m_dir.filePath("other.pdf"), LabelledDocument({"Other"}));
  frame.OpenDocument(doc);
  m_saveAs = QString::fromStdString(fat.file("stamped.pdf"));
  WriteFile(m_saveAs, "old");
  StampThroughTheDialog(frame);
  const std::string stamped = ReadBytes(m_saveAs);
  EXPECT_EQ(stamped.compare(0, original.size(), original), 0) << "not the whole copy";
  EXPECT_EQ(PdfinfoPages(m_saveAs), 2);
  EXPECT_EQ(authority.hits(), 1);

  m_saveAs = QString::fromStdString(fat.file("merged.pdf"));
  WriteFile(m_saveAs, "old");
  m_inputs = {other};
  EXPECT_TRUE(Run(frame, ID_PDF_MERGE, [](QWidget* dialog) {
    Child<QPushButton>(dialog, "1421")->click();  // Add...: the input above
    ClickOnScreen(OkOf(dialog));
  }));
  EXPECT_EQ(PageText(m_saveAs), "FirstSecondOther");
  EXPECT_EQ(FilesIn(QString::fromStdString(fat.path())),
            (QStringList{"merged.pdf", "stamped.pdf"}));
}

}  // namespace

namespace {

// Asks the window manager to close window, as its close button does
// (_NET_CLOSE_WINDOW on the root window; openbox then asks the program).
void CloseThroughTheWindowManager(QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  const char name[] = "_NET_CLOSE_WINDOW";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
  if (atom == nullptr) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = atom->atom;
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = 2;  // asked by the user's tools
  std::free(atom);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

// What the program did in its own process, told to the test through a file.
struct ClosedRun {
  int status = -1;          // the process's exit status; -1: killed or signalled
  bool stayed = false;      // the progress window stayed until the run ended
  bool secondTool = false;  // a second tool's dialog or run came up meanwhile
  long long closeToEndMs = -1;
};

// The program ended by itself with status 0 soon after its window was
// closed, its progress window held until the run ended, no other tool came
// up. Seconds, not the minutes of a run that went on: a bound for any
// machine, sanitizers and busy cores included.
void ExpectEndedCleanly(const ClosedRun& run) {
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.stayed);
  EXPECT_FALSE(run.secondTool);
  EXPECT_GE(run.closeToEndMs, 0);
  EXPECT_LT(run.closeToEndMs, 120000);
}

}  // namespace

class X11ToolClose : public X11DocTools {
 protected:
  // Runs the program as main() does in a child process on this X server:
  // the document open, command's dialog prepared by prepare and its OK
  // pressed; once its progress window holds the focus and the tool has run
  // a while, Escape, Escape again 0.7 s later, Alt+F4 and Return (which the
  // progress window takes), then the main window is closed through the
  // window manager. The child ends on its own, or is killed ten minutes on.
  // With m_closeOnceStopped, after the first Escape nothing is pressed: the
  // main window is closed once the stopped run has ended and its dialog
  // says so (a stop may end before a user's close comes).
  ClosedRun RunAndClose(const QString& document, UINT command,
                        const std::function<void(QWidget*)>& prepare) {
    const QString report = m_dir.filePath("run-report");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::_exit(RunInChild(document, command, prepare, report));
    }
    ClosedRun run;
    if (pid < 0) return run;
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (waited.elapsed() > 600000) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(50000);
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    QFile file(report);
    if (file.open(QIODevice::ReadOnly)) {
      const QList<QByteArray> fields = file.readAll().split(' ');
      if (fields.size() == 3) {
        run.stayed = fields[0] == "1";
        run.secondTool = fields[1] == "1";
        run.closeToEndMs = fields[2].toLongLong();
      }
    }
    QFile::remove(report);
    return run;
  }

  // A merge of a 2,000-page form of 100,000 fields over an existing file,
  // stopped and closed by RunAndClose: status 0, the old file byte for byte
  // as it was, no temporary left.
  void ExpectACancelledMergeOfALongFormEndsCleanly() {
    const QString form = WriteFile(m_dir.filePath("long.pdf"),
                                   testsupport::PagedFormDocument(100000, 50, true, "/Tx"));
    const std::string old = LabelledDocument({"Old"});
    m_saveAs = WriteFile(m_dir.filePath("merged.pdf"), old);
    m_inputs = {form};
    const ClosedRun run = RunAndClose(Fixture("form.pdf"), ID_PDF_MERGE, [](QWidget* dialog) {
      Child<QPushButton>(dialog, "1421")->click();  // Add...: the form above
    });
    ExpectEndedCleanly(run);
    EXPECT_EQ(ReadBytes(m_saveAs), old);
    EXPECT_EQ(FilesIn(m_dir.path()), (QStringList{"long.pdf", "merged.pdf"}));
  }

 private:
  int RunInChild(const QString& document, UINT command,
                 const std::function<void(QWidget*)>& prepare, const QString& report) {
    makeApp();
    if (!m_app->InitInstance()) return 101;
    CMainFrame* frame = m_app->m_pMainWnd;
    frame->OpenDocument(document);
    enum { Open, Running, Escaped, Closed } step = Open;
    QPointer<QWidget> toolDialog;
    bool stayed = true;
    bool secondTool = false;
    QElapsedTimer clock;
    QElapsedTimer closing;
    auto key = [](const char* keys) { viewertest::runTool("xdotool", {"key", keys}); };
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      const bool progress = modal != nullptr && modal->objectName() == "ToolProgress";
      // Once stopped, the run holds its progress window until the tool's
      // dialog says how it ended (or the dialog has gone with the window).
      QWidget* dialog = toolDialog.data();
      const bool told = dialog == nullptr || !dialog->isVisible() ||
                        !Child<QLabel>(dialog, "1404")->text().isEmpty();
      if (step >= Escaped && !progress && !told) stayed = false;
      switch (step) {
        case Open:
          if (modal == nullptr || progress) return;
          toolDialog = modal;
          prepare(modal);
          QTimer::singleShot(0, OkOf(modal), &QPushButton::click);
          step = Running;
          return;
        case Running:
          if (!progress || QApplication::activeWindow() != modal) return;
          if (!clock.isValid()) clock.start();
          if (clock.elapsed() < 2000) return;
          key("Escape");
          clock.start();
          step = Escaped;
          return;
        case Escaped:
          if (m_closeOnceStopped) {
            if (progress || !told || dialog == nullptr) return;
            closing.start();
            CloseThroughTheWindowManager(frame);
            step = Closed;
            return;
          }
          if (clock.elapsed() < 700) return;
          key("Escape");
          key("alt+F4");
          key("Return");
          closing.start();
          CloseThroughTheWindowManager(frame);
          step = Closed;
          return;
        case Closed:
          // Whatever comes up now must be the tool's own windows closing.
          if (modal != nullptr && modal != toolDialog && !progress) secondTool = true;
          return;
      }
    });
    driver.start(50);
    QTimer::singleShot(0, frame, [frame, command] { frame->OnCommand(command); });
    const int code = m_app->ExitInstance(m_app->exec());
    const long long closeToEnd = closing.isValid() ? closing.elapsed() : -1;
    driver.stop();
    m_app.reset();
    QFile file(report);
    if (file.open(QIODevice::WriteOnly))
      file.write(QByteArray::number(stayed ? 1 : 0) + ' ' + QByteArray::number(secondTool ? 1 : 0) +
                 ' ' + QByteArray::number(closeToEnd));
    return code;
  }
};

// A merge of a 2,000-page form of 100,000 fields over an existing file,
// cancelled with Escape, Escape again, and the main window closed through
// the window manager while the merge stops: the progress window stays until
// the run has ended, nothing else starts, and the program ends by itself
// with status 0, the old file byte for byte as it was, no temporary left.
TEST_F(X11ToolClose, ClosingTheWindowDuringACancelledMergeEndsTheProgramCleanly) {
  ExpectACancelledMergeOfALongFormEndsCleanly();
}

// The main window closed through the window manager after the stopped
// merge has ended, its dialog still open over the window: the dialog and
// the window close and the program ends with status 0.
TEST_F(X11ToolClose, ClosingTheWindowOnceACancelledMergeHasEndedEndsTheProgramCleanly) {
  m_closeOnceStopped = true;
  ExpectACancelledMergeOfALongFormEndsCleanly();
}

// The same for a split of that form into single pages, with the file of
// its last part already there.
TEST_F(X11ToolClose, ClosingTheWindowDuringACancelledSplitEndsTheProgramCleanly) {
  const QString form = WriteFile(m_dir.filePath("long.pdf"),
                                 testsupport::PagedFormDocument(100000, 50, true, "/Tx"));
  const QString parts = m_dir.filePath("parts");
  QDir().mkpath(parts);
  const std::string old = LabelledDocument({"Old"});
  const QString last = WriteFile(parts + "/long_p2000.pdf", old);
  const ClosedRun run = RunAndClose(form, ID_PDF_SPLIT, [&](QWidget* dialog) {
    Child<QLineEdit>(dialog, "1444")->setText(parts);
  });
  ExpectEndedCleanly(run);
  EXPECT_EQ(ReadBytes(last), old);
  // Parts written before the stop are whole; none is left half-written.
  for (const QString& name : FilesIn(parts)) {
    EXPECT_TRUE(name.startsWith("long_p") && name.endsWith(".pdf")) << name.toStdString();
    if (name == "long_p2000.pdf") continue;
    EXPECT_EQ(viewertest::runTool("qpdf", {"--check", parts + "/" + name}).exitCode, 0)
        << name.toStdString();
  }
}
