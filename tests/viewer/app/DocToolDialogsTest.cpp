// The document-tool dialogs driven headless: pickers and the desktop's
// "open" answered by the test, message boxes recorded.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>

#include "platform/MappedFile.h"
#include "support/AppFixture.h"
#include "support/DocToolsTestSupport.h"
#include "viewer/app/DocTimestampDlg.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/ExtractTextDlg.h"
#include "viewer/app/MergeDlg.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/PdfPasswordDlg.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SaveImageDlg.h"
#include "viewer/app/SplitDlg.h"

namespace {

using namespace doctoolstest;

// One recorded message box: its text, caption and type flags.
struct Box {
  QString text;
  QString caption;
  UINT type;
};

// Set up in order: base fixture, application, English texts, the PDF engine, then the message-box
// and shell handlers. Dialogs are built after this, so they use the test's pickers.
class ToolDialogs : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    makeApp();
    ASSERT_TRUE(m_app->LoadLanguage("en"));
    InitPdfium();
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, UINT type) {
      m_shown.push_back({text, caption, type});
      return m_answer;
    });
    doctoolshell::Handlers shell;
    // Records the proposed file name and default extension of each save picker, and answers with
    // m_saveAs, which starts empty.
    shell.saveFileName = [this](QWidget*, const QString& name, const QString&,
                                const QString& suffix) {
      m_defaultNames << name;
      m_suffixes << suffix;
      return m_saveAs;
    };
    shell.openFileNames = [this](QWidget*, const QString&) { return m_openNames; };
    shell.folder = [this](QWidget*, const QString&, const QString&) { return m_folder; };
    shell.openFile = [this](const QString& path) {
      m_opened << path;
      return true;
    };
    // Replace returns the handlers it displaced; TearDown puts them back before the base teardown.
    m_realShell = doctoolshell::Replace(shell);
  }
  void TearDown() override {
    doctoolshell::Replace(m_realShell);
    AppFixture::TearDown();
  }

  // Looks up a child by object name, and the dialogs name their controls by numeric id. A wrong id
  // gives null, and the caller then dereferences it.
  template <typename T>
  static T* Control(QWidget* dlg, const char* id) {
    return dlg->findChild<T*>(QString::fromLatin1(id));
  }
  static void ClickOk(QWidget* dlg) { Control<QPushButton>(dlg, "IDOK")->click(); }
  static QString Status(QWidget* dlg) { return Control<QLabel>(dlg, "1404")->text(); }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  QTemporaryDir m_dir;
  std::vector<Box> m_shown;
  int m_answer = IDOK;
  QString m_saveAs;
  QStringList m_openNames;
  QString m_folder;
  QStringList m_defaultNames;
  QStringList m_suffixes;  // the default extension each save picker was given
  QStringList m_opened;
  doctoolshell::Handlers m_realShell;
};

// Set mode hides the old-password field. A mismatch is reported before any picker opens, and empty
// fields get their own message. Choosing the source as output is refused and keeps the dialog
// open. The proposed name keeps inner dots and adds "_protected".
TEST_F(ToolDialogs, PasswordSetRefusesMismatchEmptyAndTheSourceThenWrites) {
  const QString source = WriteFile(path("report.v2.pdf"), LabelledDocument({"Alpha"}));
  QWidget owner;
  CPdfPasswordDlg dlg(CPdfPasswordDlg::kModeSet, source, &owner);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Set PDF Password");
  EXPECT_FALSE(Control<QLineEdit>(&dlg, "1510")->isVisible());

  Control<QLineEdit>(&dlg, "1511")->setText("one");
  Control<QLineEdit>(&dlg, "1512")->setText("two");
  ClickOk(&dlg);
  EXPECT_EQ(Status(&dlg), "The new password and its confirmation do not match.");
  EXPECT_TRUE(m_defaultNames.isEmpty());

  Control<QLineEdit>(&dlg, "1511")->clear();
  Control<QLineEdit>(&dlg, "1512")->clear();
  ClickOk(&dlg);
  EXPECT_EQ(Status(&dlg), "Enter a new password.");

  Control<QLineEdit>(&dlg, "1511")->setText("s3cret");
  Control<QLineEdit>(&dlg, "1512")->setText("s3cret");
  m_saveAs = source;
  ClickOk(&dlg);
  EXPECT_EQ(m_defaultNames.value(0), "report.v2_protected.pdf");
  EXPECT_TRUE(Status(&dlg).contains("The source file cannot be the output"));
  EXPECT_TRUE(dlg.isVisible());

  // A separate output with IDYES: the dialog is accepted and one box names the file, which is then
  // opened. qpdf's exit code 0 for --requires-password confirms it is encrypted.
  m_saveAs = path("out.pdf");
  m_answer = IDYES;
  ClickOk(&dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].caption, "Set PDF Password");
  EXPECT_TRUE(m_shown[0].text.contains(m_saveAs));
  EXPECT_EQ(m_opened, QStringList{m_saveAs});
  EXPECT_EQ(RunTool("qpdf", {"--requires-password", m_saveAs}).exitCode, 0);
  EXPECT_EQ(PageText(m_saveAs, 0, "s3cret"), "Alpha");
}

// Remove mode hides the new-password fields. A wrong password puts the engine's message in the
// status label; the right one writes the copy, and qpdf's exit code 2 shows it needs no password.
// Without a parent window, IDYES still opens nothing.
TEST_F(ToolDialogs, PasswordRemoveShowsTheEngineMessageForAWrongPassword) {
  const QString plain = WriteFile(path("plain.pdf"), LabelledDocument({"Beta"}));
  const QString locked = path("locked.pdf");
  ASSERT_EQ(RunTool("qpdf", {"--encrypt", "pw", "pw", "256", "--", plain, locked}).exitCode, 0);
  CPdfPasswordDlg dlg(CPdfPasswordDlg::kModeRemove, locked);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Remove PDF Password");
  EXPECT_FALSE(Control<QLineEdit>(&dlg, "1511")->isVisible());
  m_saveAs = path("unlocked.pdf");
  Control<QLineEdit>(&dlg, "1510")->setText("wrong");
  ClickOk(&dlg);
  EXPECT_EQ(Status(&dlg), "PDF를 열지 못했습니다. 암호를 확인하세요.");
  Control<QLineEdit>(&dlg, "1510")->setText("pw");
  m_answer = IDYES;
  ClickOk(&dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(m_opened.isEmpty());  // no parent window: nothing is opened
  EXPECT_EQ(m_defaultNames.value(0), "locked_unlocked.pdf");
  EXPECT_EQ(m_suffixes.value(0), "pdf");
  EXPECT_EQ(RunTool("qpdf", {"--requires-password", m_saveAs}).exitCode, 2);
}

// OK with an empty list shows a box. Added files show their page count, but the unreadable one
// only its path. 1422 removes the selected row, 1424 moves down (a no-op on the last row) and 1423
// moves up. The inputs go after page 2 in list order.
TEST_F(ToolDialogs, MergeListPositionAndResult) {
  const std::string docBytes = LabelledDocument({"Doc1", "Doc2", "Doc3"});
  const QString docPath = WriteFile(path("doc.pdf"), docBytes);
  const QString a = WriteFile(path("a.pdf"), LabelledDocument({"InA1", "InA2"}));
  const QString b = WriteFile(path("b.pdf"), LabelledDocument({"InB1"}));
  const QString broken = WriteFile(path("broken.pdf"), "not a PDF");
  OpenPdf doc(docBytes);
  CMergeDlg dlg(doc.doc(), 3, docPath);
  dlg.show();
  auto* list = Control<QListWidget>(&dlg, "1420");

  ClickOk(&dlg);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, "삽입할 PDF 파일을 하나 이상 추가하세요.");

  m_openNames = {b, a, broken};
  Control<QPushButton>(&dlg, "1421")->click();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), b + "  (1p)");
  EXPECT_EQ(list->item(2)->text(), broken);
  list->setCurrentRow(2);
  Control<QPushButton>(&dlg, "1422")->click();
  EXPECT_EQ(list->currentRow(), 1);
  // After removing row 2 of [b, a, broken], the selection is row 1, which is a, now the last row.
  Control<QPushButton>(&dlg, "1424")->click();  // the last one: no move
  EXPECT_EQ(list->item(1)->data(Qt::UserRole).toString(), a);
  Control<QPushButton>(&dlg, "1423")->click();
  EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), a);

  auto* pageEdit = Control<QLineEdit>(&dlg, "1428");
  EXPECT_FALSE(pageEdit->isEnabled());
  Control<QRadioButton>(&dlg, "1427")->click();
  pageEdit->setText("0");
  EXPECT_EQ(Status(&dlg), "페이지 번호는 1 ~ 3 사이여야 합니다.");
  pageEdit->setText("2");
  EXPECT_EQ(Status(&dlg), "");

  m_saveAs = path("merged.pdf");
  m_answer = IDNO;
  ClickOk(&dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(m_defaultNames.value(0), "doc_merged.pdf");
  EXPECT_TRUE(m_opened.isEmpty());
  QStringList pages;
  for (int page = 1; page <= 6; ++page) pages << PageText(m_saveAs, page);
  EXPECT_EQ(pages, (QStringList{"Doc1", "Doc2", "InA1", "InA2", "InB1", "Doc3"}));
}

// The folder field defaults to the source's folder. A reversed range is rejected in the status
// label. Per-page splitting writes three numbered files next to the source and shows a single box.
TEST_F(ToolDialogs, SplitIntoTheDocumentsFolder) {
  const std::string bytes = LabelledDocument({"S1", "S2", "S3"});
  const QString source = WriteFile(path("src/report.pdf"), bytes);
  OpenPdf doc(bytes);
  CSplitDlg dlg(doc.doc(), 3, source);
  dlg.show();
  EXPECT_EQ(Control<QLineEdit>(&dlg, "1444")->text(), path("src"));
  EXPECT_EQ(Control<QLabel>(&dlg, "1440")->text(), source + "  (총 3페이지)");

  Control<QRadioButton>(&dlg, "1442")->click();
  Control<QLineEdit>(&dlg, "1443")->setText("3-2");
  ClickOk(&dlg);
  EXPECT_EQ(Status(&dlg), "The start page (3) is greater than the end page (2).");

  Control<QRadioButton>(&dlg, "1441")->click();
  ClickOk(&dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, "3개 파일로 분할 완료했습니다.\n\n" + path("src"));
  EXPECT_EQ(FilesIn(path("src")),
            (QStringList{"report.pdf", "report_p001.pdf", "report_p002.pdf", "report_p003.pdf"}));
}

// Each dialog's one-piece writer: a merge input opens, a part of a split, one
// page image and a copy without its password are written.
TEST_F(ToolDialogs, DialogsWriteOnePieceEach) {
  const std::string bytes = LabelledDocument({"P1", "P2", "P3"});
  const QString source = WriteFile(path("doc.pdf"), bytes);
  OpenPdf doc(bytes);
  QString error;

  // OpenInput returns an open engine document that the caller closes, or null when the file can't
  // be opened.
  FPDF_DOCUMENT input = CMergeDlg::OpenInput(source);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(FPDF_GetPageCount(input), 3);
  FPDF_CloseDocument(input);
  EXPECT_EQ(CMergeDlg::OpenInput(path("missing.pdf")), nullptr);

  CSplitDlg split(doc.doc(), 3, source);
  // {2, -1} writes from page 2 to the end, so the part has two pages and its first is P2.
  ASSERT_TRUE(split.WritePart({2, -1}, path("part.pdf"), error)) << error.toStdString();
  EXPECT_EQ(PdfinfoPages(path("part.pdf")), 2);
  EXPECT_EQ(PageText(path("part.pdf"), 1), "P2");

  QDir().mkpath(path("img"));
  CSaveImageDlg images(doc.doc(), nullptr, 0, 3);
  images.show();
  // Saving one page writes a single file named page.png, however the page is numbered.
  ASSERT_TRUE(images.SavePageImage(2, path("img"), "PNG", 72, 3, error)) << error.toStdString();
  EXPECT_EQ(FilesIn(path("img")), QStringList{"page.png"});

  const QString locked = path("locked.pdf");
  ASSERT_EQ(RunTool("qpdf", {"--encrypt", "pw", "pw", "256", "--", source, locked}).exitCode, 0);
  CPdfPasswordDlg remove(CPdfPasswordDlg::kModeRemove, locked);
  // RemovePassword writes the copy directly, without the dialog's pickers or message boxes.
  ASSERT_TRUE(remove.RemovePassword("pw", path("open.pdf"), error)) << error.toStdString();
  EXPECT_EQ(RunTool("qpdf", {"--requires-password", path("open.pdf")}).exitCode, 2);
}

// The desktop folder when it exists, else the home folder.
TEST_F(ToolDialogs, SaveImageStartsOnTheDesktopOrAtHome) {
  OpenPdf doc(LabelledDocument({"I1"}));
  // HOME and XDG_CONFIG_HOME are pointed into the temporary folder so the standard desktop path
  // resolves there. They are restored afterwards.
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(path("home")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
  QDir().mkpath(path("home"));
  QStringList shown;
  for (bool desktop : {false, true}) {
    if (desktop) QDir().mkpath(path("home/Desktop"));
    CSaveImageDlg dlg(doc.doc(), nullptr, 0, 1);
    dlg.show();
    shown << Control<QLineEdit>(&dlg, "1412")->text();
  }
  qputenv("HOME", home);
  qputenv("XDG_CONFIG_HOME", config);
  // qputenv with a null value would leave an empty variable set, so a variable that was unset is
  // unset again.
  if (config.isNull()) qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(shown, (QStringList{path("home"), path("home/Desktop")}));
}

// Defaults: PNG, 150 dpi, current page, and an existing folder. A missing folder gives one box and
// keeps the dialog open. Browse (1413) takes m_folder, and format index 1 writes page.jpeg for the
// current page only.
TEST_F(ToolDialogs, SaveImageDefaultsAndRun) {
  OpenPdf doc(LabelledDocument({"I1", "I2", "I3"}));
  CSaveImageDlg dlg(doc.doc(), nullptr, 1, 3);
  dlg.show();
  EXPECT_EQ(Control<QComboBox>(&dlg, "1410")->currentText(), "PNG");
  EXPECT_EQ(Control<QComboBox>(&dlg, "1411")->currentText(), "150 dpi");
  EXPECT_TRUE(Control<QRadioButton>(&dlg, "1400")->isChecked());
  EXPECT_TRUE(QFileInfo(Control<QLineEdit>(&dlg, "1412")->text()).isDir());

  Control<QLineEdit>(&dlg, "1412")->setText(path("missing"));
  ClickOk(&dlg);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, "유효한 저장 폴더를 선택하세요.");
  EXPECT_TRUE(dlg.isVisible());
  m_shown.clear();

  m_folder = path("images");
  QDir().mkpath(m_folder);
  Control<QPushButton>(&dlg, "1413")->click();
  Control<QComboBox>(&dlg, "1410")->setCurrentIndex(1);
  ClickOk(&dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, "1개 이미지를 저장했습니다.\n\n" + m_folder);
  EXPECT_EQ(FilesIn(m_folder), QStringList{"page.jpeg"});
}

// The clipboard gets the listed pages in the order typed, 3 then 1, joined with CRLF. For a file,
// an empty path is refused first, then the source. The source is left untouched, and the output
// holds exactly the bytes expected, for the current page only.
TEST_F(ToolDialogs, ExtractTextToClipboardAndFile) {
  const std::string bytes = LabelledDocument({"T1", "T2", "T3"});
  const QString source = WriteFile(path("t.pdf"), bytes);
  OpenPdf doc(bytes);
  {
    CExtractTextDlg dlg(doc.doc(), 0, 3);
    dlg.show();
    Control<QRadioButton>(&dlg, "1402")->click();
    Control<QLineEdit>(&dlg, "1403")->setText("3, 1");
    ClickOk(&dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "T3\r\nT1");
    EXPECT_EQ(m_shown.back().text, "2페이지의 텍스트를 클립보드에 복사했습니다.");
  }
  CExtractTextDlg dlg(doc.doc(), 0, 3, nullptr, source);
  dlg.show();
  Control<QRadioButton>(&dlg, "1451")->click();
  ClickOk(&dlg);
  EXPECT_EQ(m_shown.back().text, "저장할 파일 경로를 지정하세요.");
  m_saveAs = source;
  Control<QPushButton>(&dlg, "1453")->click();
  ClickOk(&dlg);
  EXPECT_TRUE(m_shown.back().text.contains("The source file cannot be the output"));
  EXPECT_EQ(PageText(source), "T1T2T3");
  m_saveAs = path("out.txt");
  Control<QPushButton>(&dlg, "1453")->click();
  EXPECT_EQ(m_suffixes.value(0), "txt");
  ClickOk(&dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(m_shown.back().text, "1페이지의 텍스트를 저장했습니다.\n\n" + m_saveAs);
  QFile file(m_saveAs);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("\xFF\xFE"
                                       "T\0"
                                       "1\0",
                                       6));
}

// The page-range messages and the tools' refusals speak the user's
// language.
TEST_F(ToolDialogs, MessagesFollowTheLanguage) {
  // Each dialog is built after the language loads, so it takes that language's texts. All three
  // refusals go to the status label, which is why no message box is recorded.
  struct Case {
    const char* code;
    const char* startAfterEnd;
    const char* invalidPage;
    const char* emptyPassword;
  };
  const Case cases[] = {
      {"ko", "시작 페이지(3)가 끝 페이지(2)보다 큽니다.", "잘못된 페이지 번호입니다: x",
       "새 암호를 입력하세요."},
      {"en", "The start page (3) is greater than the end page (2).", "Invalid page number: x",
       "Enter a new password."},
      {"ja", "開始ページ (3) が終了ページ (2) より後です。", "無効なページ番号です: x",
       "新しいパスワードを入力してください。"},
  };
  const std::string bytes = LabelledDocument({"L1", "L2", "L3"});
  const QString source = WriteFile(path("l.pdf"), bytes);
  OpenPdf doc(bytes);
  for (const Case& c : cases) {
    ASSERT_TRUE(m_app->LoadLanguage(c.code));
    CSplitDlg split(doc.doc(), 3, source);
    split.show();
    Control<QRadioButton>(&split, "1442")->click();
    Control<QLineEdit>(&split, "1443")->setText("3-2");
    ClickOk(&split);
    EXPECT_EQ(Status(&split), QString::fromUtf8(c.startAfterEnd)) << c.code;

    CExtractTextDlg text(doc.doc(), 0, 3);
    text.show();
    Control<QRadioButton>(&text, "1402")->click();
    Control<QLineEdit>(&text, "1403")->setText("1, x");
    ClickOk(&text);
    EXPECT_EQ(Status(&text), QString::fromUtf8(c.invalidPage)) << c.code;

    CPdfPasswordDlg password(CPdfPasswordDlg::kModeSet, source);
    password.show();
    ClickOk(&password);
    EXPECT_EQ(Status(&password), QString::fromUtf8(c.emptyPassword)) << c.code;
  }
  EXPECT_TRUE(m_shown.empty());
}

// The frame's commands open each dialog with the open document's state.
class FrameDocTools : public FrameFixture {};

// Opened by a relative name, the document keeps its absolute path: the split
// proposes its folder, wherever the current folder goes afterwards.
TEST_F(FrameDocTools, ARelativePathIsKeptAbsolute) {
  // The document is opened by a bare name while the current folder is the canonical temporary
  // folder. The frame must keep an absolute path after the folder is restored.
  WriteFile(m_dir.filePath("rel.pdf"), LabelledDocument({"R1", "R2"}));
  const QString folder = QDir(m_dir.path()).canonicalPath();
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder));
  m_frame->OpenDocument("rel.pdf");
  ASSERT_TRUE(QDir::setCurrent(before));
  ASSERT_NE(m_frame->m_pView->m_doc, nullptr);
  EXPECT_EQ(m_frame->m_strFilePath, folder + "/rel.pdf");
  QString proposed;
  // Runs once the split dialog's modal loop has started inside OnCommand. It reads the proposed
  // folder and rejects the dialog so OnCommand returns.
  QTimer::singleShot(0, [&] {
    auto* split = qobject_cast<CSplitDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(split, nullptr);
    proposed = split->findChild<QLineEdit*>("1444")->text();
    split->reject();
  });
  m_frame->OnCommand(ID_PDF_SPLIT);
  EXPECT_EQ(proposed, folder);
}

TEST_F(FrameDocTools, EachCommandShowsItsDialogWithTheOpenDocument) {
  const QString pdf = WriteFile(m_dir.filePath("three.pdf"), LabelledDocument({"1", "2", "3"}));
  m_frame->OpenDocument(pdf);
  CPDFViewWnd* view = m_frame->m_pView;
  ASSERT_NE(view->m_doc, nullptr);
  view->GoToPage(1);
  const FPDF_DOCUMENT doc = view->m_doc;

  // Every tool that writes a copy gets the bytes the view opened.
  const std::uint8_t* opened = view->m_document.FileData();
  ASSERT_NE(opened, nullptr);
  // Null-safe: a dialog without a file mapping yields nullptr, which then differs from the view's
  // bytes.
  const auto bytesOf = [](const std::shared_ptr<const platform::MappedFile>& file) {
    return file ? file->data() : nullptr;
  };
  std::vector<std::string> seen;
  // Runs inside each modal loop. It checks the dialog's parent is the frame, records which dialog
  // opened and compares its state with the view's, then rejects it so the next command can run.
  auto inspect = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->parentWidget(), m_frame);
    if (auto* d = qobject_cast<CSaveImageDlg*>(modal)) {
      seen.push_back("image");
      EXPECT_EQ(d->m_doc, doc);
      // Its images draw the form fields through the view's environment.
      EXPECT_EQ(d->m_form, view->m_document.m_formHandle);
      EXPECT_NE(d->m_form, nullptr);
      EXPECT_EQ(d->m_nCurPage, 1);
      EXPECT_EQ(d->m_nPageCount, 3);
    } else if (auto* m = qobject_cast<CMergeDlg*>(modal)) {
      seen.push_back("merge");
      EXPECT_EQ(m->m_doc, doc);
      EXPECT_EQ(m->m_nPageCount, 3);
      EXPECT_EQ(m->m_strFilePath, pdf);
      EXPECT_EQ(bytesOf(m->m_docFile), opened);
    } else if (auto* sp = qobject_cast<CSplitDlg*>(modal)) {
      seen.push_back("split");
      EXPECT_EQ(sp->m_doc, doc);
      EXPECT_EQ(sp->m_strFilePath, pdf);
      EXPECT_EQ(bytesOf(sp->m_docFile), opened);
    } else if (auto* t = qobject_cast<CExtractTextDlg*>(modal)) {
      seen.push_back("text");
      EXPECT_EQ(t->m_doc, doc);
      EXPECT_EQ(t->m_nCurPage, 1);
      EXPECT_EQ(t->m_nPageCount, 3);
    } else if (auto* p = qobject_cast<CPdfPasswordDlg*>(modal)) {
      seen.push_back("password" + std::to_string(p->m_nMode));
      EXPECT_EQ(p->m_strFilePath, pdf);
      EXPECT_EQ(bytesOf(p->m_docFile), opened);
    } else if (auto* ts = qobject_cast<CDocTimestampDlg*>(modal)) {
      seen.push_back("timestamp");
      EXPECT_EQ(ts->m_docPath, pdf);
      EXPECT_EQ(bytesOf(ts->m_docFile), opened);
    } else {
      seen.push_back("other");
    }
    static_cast<QDialog*>(modal)->reject();
  };
  // A zero-delay timer is queued before each command so it fires once that command's dialog is
  // running.
  for (UINT id : {ID_SAVE_AS_IMAGE, ID_PDF_MERGE, ID_PDF_SPLIT, ID_EXTRACT_TEXT, ID_SET_PASSWORD,
                  ID_REMOVE_PASSWORD, ID_CHANGE_PASSWORD, ID_DOC_TIMESTAMP}) {
    QTimer::singleShot(0, inspect);
    m_frame->OnCommand(id);
  }
  // The order follows the command list, and the password modes come out as set=1, remove=0,
  // change=2.
  EXPECT_EQ(seen, (std::vector<std::string>{"image", "merge", "split", "text", "password1",
                                            "password0", "password2", "timestamp"}));
  // Opening and rejecting every dialog leaves the view on the same document and page.
  EXPECT_EQ(view->m_doc, doc);
  EXPECT_EQ(view->m_nCurPage, 1);
}

}  // namespace
