// The frame after opening documents: title, side panel and status bar after
// a successful and a failed open, and the texts after a language change.
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "AppFixture.h"
#include "ViewerTestSupport.h"
#include "support/MiniPdf.h"
#include "viewer/PDFViewWnd.h"
#include "viewer/Resource.h"
#include "viewer/SidePanel.h"
#include "viewer/ThumbnailModel.h"
#include "viewer/ViewerMessages.h"

namespace {

using testsupport::MiniPdf;

// Three pages, one outline entry per page.
std::string ThreePagesWithOutline() {
  // The references in these objects presume numbering from 1 in order of addition: catalog 1, page
  // tree 2, pages 3 to 5, outline root 6 and entries 7 to 9.
  MiniPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  for (int i = 0; i < 3; ++i) pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  pdf.add("<< /Type /Outlines /First 7 0 R >>");
  pdf.add("<< /Title (One) /Parent 6 0 R /Dest [3 0 R /Fit] /Next 8 0 R >>");
  pdf.add("<< /Title (Two) /Parent 6 0 R /Dest [4 0 R /Fit] /Next 9 0 R >>");
  pdf.add("<< /Title (Three) /Parent 6 0 R /Dest [5 0 R /Fit] >>");
  return pdf.build(1);
}

class FrameDocument : public AppFixture {
 protected:
  // Events are processed after init and again after showing and resizing, so pending layout has
  // run before tests read the panel's width for thumbnail sizes.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    makeApp();
    ASSERT_TRUE(m_app->InitInstance());
    QCoreApplication::processEvents();
    m_frame = m_app->m_pMainWnd;
    m_frame->showNormal();
    m_frame->resize(1200, 800);
    QCoreApplication::processEvents();
    m_panel = m_frame->m_pSidePanel;
    m_good = viewertest::writeFile(m_dir, "three.pdf", ThreePagesWithOutline());
  }

  // Nothing in the frame or the panel names or keeps a document.
  void expectNoDocument() {
    EXPECT_TRUE(m_frame->m_strFilePath.isEmpty());
    // The title and pane 0 fall back to language strings 1001 and 1002, while panes 1 and 2 go
    // blank.
    EXPECT_EQ(m_frame->windowTitle(), m_app->GetLangString(1001));
    EXPECT_EQ(m_frame->GetPaneText(0), m_app->GetLangString(1002));
    EXPECT_EQ(m_frame->GetPaneText(1), "");
    EXPECT_EQ(m_frame->GetPaneText(2), "");
    EXPECT_EQ(m_panel->m_doc, nullptr);
    EXPECT_EQ(m_panel->m_thumbImages->rowCount(), 0);
    EXPECT_EQ(m_panel->m_bookmarkTree->topLevelItemCount(), 0);
    EXPECT_TRUE(m_panel->m_sigStates.empty());
    EXPECT_TRUE(m_panel->m_sigItems.empty());
  }

  QTemporaryDir m_dir;
  CMainFrame* m_frame = nullptr;
  CSidePanel* m_panel = nullptr;
  QString m_good;
};

TEST_F(FrameDocument, OpenFillsTitlePanelAndStatusBar) {
  m_frame->OpenDocument(m_good);
  ASSERT_TRUE(m_boxes.empty());
  EXPECT_EQ(m_frame->m_strFilePath, m_good);
  // These expectations assume Korean is the language at start.
  EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Norvale PDF 뷰어 - ") + m_good);
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 1 / 3"));

  EXPECT_EQ(m_panel->m_doc, m_frame->m_pView->m_doc);
  EXPECT_EQ(QSize(m_panel->m_thumbW, m_panel->m_thumbH),
            ThumbnailSizeFor(m_panel->width(), m_panel->ThumbnailScrollBarWidth()));
  EXPECT_EQ(m_panel->m_thumbImages->rowCount(), 3);
  EXPECT_EQ(m_panel->m_bookmarkTree->topLevelItemCount(), 3);
  ASSERT_NE(m_panel->m_noSigLabel, nullptr);
  EXPECT_EQ(m_panel->m_noSigLabel->text(), QStringLiteral("서명이 없습니다."));

  // Pane 2 truncates the zoom: 1.5625 shows 156.
  m_frame->m_pView->m_zoom = 1.5625f;
  m_frame->UpdateStatusBar();
  EXPECT_EQ(m_frame->GetPaneText(2), QStringLiteral("배율: 156%"));

  // A page chosen elsewhere selects its thumbnail.
  PostMessage(m_frame, WM_GOTO_PAGE, 2, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_panel->m_thumbList->currentIndex().row(), 2);
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 3 / 3"));
}

TEST_F(FrameDocument, ThumbnailAndBookmarkClicksTurnTheViewsPage) {
  m_frame->OpenDocument(m_good);
  QListView* list = m_panel->m_thumbList;
  const QRect second = list->visualRect(m_panel->m_thumbImages->index(1));
  // Clicks the centre of the second thumbnail; m_nCurPage is zero-based, so it becomes 1.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  QCoreApplication::processEvents();
  EXPECT_EQ(m_frame->m_pView->m_nCurPage, 1);

  // The bookmark tab is activated first so its tree is shown and has item rectangles to click.
  m_panel->m_tabCtrl->SetActiveTab(1);
  QCoreApplication::processEvents();
  QTreeWidget* tree = m_panel->m_bookmarkTree;
  const QRect third = tree->visualItemRect(tree->topLevelItem(2));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, third.center());
  QCoreApplication::processEvents();
  EXPECT_EQ(m_frame->m_pView->m_nCurPage, 2);
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 3 / 3"));
}

TEST_F(FrameDocument, FailedOpenLeavesNothingOfTheClosedDocument) {
  m_frame->OpenDocument(m_good);
  // One injected signature state means the failed open must also clear the signature list.
  m_panel->m_sigStates = {{0, "", 0, false, ""}};
  m_panel->BuildSignatureList();
  m_frame->OpenDocument(m_dir.filePath("missing.pdf"));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "Failed to open the PDF file.");
  EXPECT_EQ(m_frame->m_pView->m_doc, nullptr);
  expectNoDocument();

  // A file that is no PDF changes nothing.
  m_frame->OpenDocument(m_good);
  // notes.txt does not exist either, so the only difference from missing.pdf is its name.
  m_frame->OpenDocument(m_dir.filePath("notes.txt"));
  EXPECT_EQ(m_frame->m_strFilePath, m_good);
  EXPECT_EQ(m_panel->m_thumbImages->rowCount(), 3);
}

TEST_F(FrameDocument, NoThumbnailIsDrawnFromTheClosedDocumentDuringThePasswordPrompt) {
  const QString locked = m_dir.filePath("locked.pdf");
  // qpdf writes an AES-256 copy that needs the user password "user", so opening it brings up the
  // password prompt.
  ASSERT_EQ(viewertest::runTool("qpdf", {"--encrypt", "user", "owner", "256", "--", m_good, locked})
                .exitCode,
            0);
  m_frame->OpenDocument(m_good);
  ASSERT_EQ(m_panel->m_thumbImages->rowCount(), 3);

  bool prompted = false;
  bool panelEmptyDuringPrompt = false;
  QTimer timer;
  // The timer fires every 5 ms during OpenDocument's modal prompt; on the first dialog it forces a
  // repaint, records whether the panel was already emptied, then presses Escape to cancel.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    // The timer keeps firing, so prompted limits the check to the first dialog seen.
    if (dlg == nullptr || prompted) return;
    prompted = true;
    // The panel repaints while the prompt is up.
    m_panel->m_thumbList->viewport()->repaint();
    panelEmptyDuringPrompt = m_panel->m_doc == nullptr && m_panel->m_thumbImages->rowCount() == 0;
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  timer.start(5);
  m_frame->OpenDocument(locked);
  EXPECT_TRUE(prompted);
  EXPECT_TRUE(panelEmptyDuringPrompt);
  ASSERT_EQ(m_boxes.size(), 1u);
  // Cancelling the prompt is expected to end in one error box and no document.
  EXPECT_EQ(m_boxes[0].type, MB_ICONERROR);
  expectNoDocument();
}

// English drops the path from the title while m_strFilePath keeps it, and retexts the tabs, the
// first signature label and pane 1; Japanese then retexts the label again.
TEST_F(FrameDocument, LanguageChangeRetextsTabsSignaturesAndStatus) {
  m_frame->OpenDocument(m_good);
  m_panel->m_sigStates = {{0, "", 0, false, ""}};
  m_panel->BuildSignatureList();
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(m_frame->windowTitle(), "Norvale PDF Viewer");  // the path is gone
  EXPECT_EQ(m_frame->m_strFilePath, m_good);
  EXPECT_EQ(m_panel->m_tabCtrl->tabText(0), "Thumbnails");
  EXPECT_EQ(m_panel->m_tabCtrl->tabText(1), "Bookmarks");
  EXPECT_EQ(m_panel->m_tabCtrl->tabText(2), "Signatures");
  EXPECT_EQ(m_panel->m_language, "en");
  const auto labels = m_panel->m_sigContainer->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.first()->text(), "Signature 1");
  EXPECT_EQ(m_frame->GetPaneText(1), "Page: 1 / 3");

  m_frame->OnCommand(ID_LANGUAGE_JAPANESE);
  EXPECT_EQ(m_panel->m_sigContainer->findChildren<QLabel*>().first()->text(),
            QStringLiteral("署名 1"));
}

}  // namespace
