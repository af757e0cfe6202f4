// The frame after opening documents: title, side panel and status bar after
// a successful and a failed open, and the texts after a language change.
#include <QLabel>
#include <QListView>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <QDir>
#include <chrono>

#include "support/AppFixture.h"
#include "support/FakeVerifier.h"
#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SidePanel.h"
#include "viewer/app/SigStatusIcon.h"
#include "viewer/app/ThumbnailModel.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/ViewerMessages.h"
#include "viewer/lang/LangFile.h"

namespace {

using testsupport::MiniPdf;
using viewertest::WhileShown;

// Three pages, one outline entry per page.
std::string ThreePagesWithOutline() {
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

class FrameDocument : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    m_panel = m_frame->m_pSidePanel;
    m_good = viewertest::writeFile(m_dir, "three.pdf", ThreePagesWithOutline());
  }

  // Nothing in the frame or the panel names or keeps a document.
  void expectNoDocument() {
    EXPECT_TRUE(m_frame->m_strFilePath.isEmpty());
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

  // Waits until the panel shows the control of tab (its list, tree or
  // signature page) and none of the others.
  bool waitForTab(int tab) {
    return QTest::qWaitFor(
        [&] {
          QWidget* shown[] = {m_panel->m_thumbList, m_panel->m_bookmarkTree,
                              m_panel->m_sigContainer};
          if (m_panel->m_tabCtrl->currentIndex() != tab) return false;
          for (int i = 0; i < 3; ++i) {
            if (shown[i] != nullptr && shown[i]->isVisible() != (i == tab)) return false;
          }
          return shown[tab] != nullptr;
        },
        testsupport::kStateWaitMs);
  }

  // Waits until the panel lists n signatures, all verified.
  bool waitForStates(std::size_t n) {
    return QTest::qWaitFor(
        [&] {
          const auto& states = m_panel->m_sigStates;
          return states.size() == n &&
                 std::none_of(states.begin(), states.end(),
                              [](const SigStateCopy& s) { return s.pending; });
        },
        testsupport::kStateWaitMs);
  }

  CSidePanel* m_panel = nullptr;
  QString m_good;
};

TEST_F(FrameDocument, OpenFillsTitlePanelAndStatusBar) {
  m_frame->OpenDocument(m_good);
  ASSERT_TRUE(m_boxes.empty());
  EXPECT_EQ(m_frame->m_strFilePath, m_good);
  EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Norvale PDF 뷰어 - ") + m_good);
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 1 / 3"));

  EXPECT_EQ(m_panel->m_doc, m_frame->m_pView->m_doc);
  EXPECT_EQ(QSize(m_panel->m_thumbW, m_panel->m_thumbH),
            ThumbnailSizeFor(m_panel->width(), m_panel->ThumbnailScrollBarWidth()));
  EXPECT_EQ(m_panel->m_thumbImages->rowCount(), 3);
  EXPECT_EQ(m_panel->m_bookmarkTree->topLevelItemCount(), 3);
  ASSERT_NE(m_panel->m_noSigLabel, nullptr);
  EXPECT_EQ(m_panel->m_noSigLabel->text(), QStringLiteral("서명이 없습니다."));

  // The page pane holds any page count of up to seven digits.
  QLabel* pagePane = nullptr;
  for (QLabel* label : m_frame->statusBar()->findChildren<QLabel*>()) {
    if (label->text() == m_frame->GetPaneText(1)) pagePane = label;
  }
  ASSERT_NE(pagePane, nullptr);
  const QString widest = FormatLangText(m_app->GetLangString(1003), {9999999, 9999999});
  EXPECT_GE(pagePane->contentsRect().width(), pagePane->fontMetrics().horizontalAdvance(widest));

  // Pane 2 truncates the zoom: 1.5625 shows 156.
  m_frame->m_pView->m_zoom = 1.5625f;
  m_frame->UpdateStatusBar();
  EXPECT_EQ(m_frame->GetPaneText(2), QStringLiteral("배율: 156%"));

  // A page chosen elsewhere selects its thumbnail.
  PostMessage(m_frame, WM_GOTO_PAGE, 2, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel->m_thumbList->currentIndex().row() == 2; },
                              testsupport::kStateWaitMs));
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 3 / 3"));
}

TEST_F(FrameDocument, ThumbnailAndBookmarkClicksTurnTheViewsPage) {
  m_frame->OpenDocument(m_good);
  QListView* list = m_panel->m_thumbList;
  const QRect second = list->visualRect(m_panel->m_thumbImages->index(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->m_pView->m_nCurPage == 1; },
                              testsupport::kStateWaitMs));

  m_panel->m_tabCtrl->SetActiveTab(1);
  ASSERT_TRUE(waitForTab(1));
  QTreeWidget* tree = m_panel->m_bookmarkTree;
  const QRect third = tree->visualItemRect(tree->topLevelItem(2));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->m_pView->m_nCurPage == 2; },
                              testsupport::kStateWaitMs));
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 3 / 3"));
}

TEST_F(FrameDocument, FailedOpenLeavesNothingOfTheClosedDocument) {
  m_frame->OpenDocument(m_good);
  m_panel->m_sigStates = {{0, "", 0, false, ""}};
  m_panel->BuildSignatureList();
  m_frame->OpenDocument(m_dir.filePath("missing.pdf"));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "Failed to open the PDF file.");
  EXPECT_EQ(m_frame->m_pView->m_doc, nullptr);
  expectNoDocument();

  // A file that is no PDF changes nothing.
  m_frame->OpenDocument(m_good);
  m_frame->OpenDocument(m_dir.filePath("notes.txt"));
  EXPECT_EQ(m_frame->m_strFilePath, m_good);
  EXPECT_EQ(m_panel->m_thumbImages->rowCount(), 3);
}

TEST_F(FrameDocument, NoThumbnailIsDrawnFromTheClosedDocumentDuringThePasswordPrompt) {
  const QString locked = m_dir.filePath("locked.pdf");
  ASSERT_EQ(viewertest::runTool("qpdf", {"--encrypt", "user", "owner", "256", "--", m_good, locked})
                .exitCode,
            0);
  m_frame->OpenDocument(m_good);
  ASSERT_EQ(m_panel->m_thumbImages->rowCount(), 3);

  bool prompted = false;
  bool panelEmptyDuringPrompt = false;
  const WhileShown<QWidget> escaper([&](QWidget* dlg) {
    if (prompted) return;
    prompted = true;
    // The panel repaints while the prompt is up.
    m_panel->m_thumbList->viewport()->repaint();
    panelEmptyDuringPrompt = m_panel->m_doc == nullptr && m_panel->m_thumbImages->rowCount() == 0;
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  m_frame->OpenDocument(locked);
  EXPECT_TRUE(prompted);
  EXPECT_TRUE(panelEmptyDuringPrompt);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].type, MB_ICONERROR);
  expectNoDocument();
}

TEST_F(FrameDocument, LanguageChangeRetextsTabsSignaturesAndStatus) {
  m_frame->OpenDocument(m_good);
  m_panel->m_sigStates = {{0, "", 0, false, ""}};
  m_panel->BuildSignatureList();
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(m_frame->windowTitle(), "Norvale PDF Viewer - " + m_good);  // the path stays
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

// A form-field reader that never answers: the signature page says that the
// signatures are being read (in the language chosen meanwhile), never that
// there are none, until the reader's time limit ends it; then the engine's
// own list is shown and verified. A reader still running when its document
// closes is ended with it. A form without signatures is read, then has none.
TEST_F(FrameDocument, SignaturesAreBeingReadUntilTheReaderAnswersOrIsEnded) {
  const QString silent =
      viewertest::writeFile(m_dir, "silent-reader", "#!/bin/sh\nexec sleep 600\n");
  QFile(silent).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  struct RestoreReader {
    ~RestoreReader() { SetFieldReaderSetup({}); }
  } restore;
  SetFieldReaderSetup({silent, std::chrono::milliseconds(3000)});
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, -1}});
  m_frame->m_pView->m_sigList.SetVerifier(fakeverifier::Verifier());
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
  const auto shown = [&] {
    return m_panel->m_noSigLabel != nullptr ? m_panel->m_noSigLabel->text() : QString();
  };
  EXPECT_EQ(shown(), QStringLiteral("서명을 읽는 중입니다..."));
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(shown(), QStringLiteral("Reading signatures..."));
  m_frame->OnCommand(ID_LANGUAGE_JAPANESE);
  EXPECT_EQ(shown(), QStringLiteral("署名を読み込んでいます..."));
  // The list comes once the limit ended the reader: the engine's, unnamed,
  // saying so on the tab and in the status bar.
  ASSERT_TRUE(waitForStates(3));
  EXPECT_EQ(m_panel->m_noSigLabel, nullptr);
  const QString notice = QStringLiteral(
      "すべての署名を読み取れませんでした: "
      "フォームフィールドリーダーが制限時間を超えたため終了しました。");
  ASSERT_NE(m_panel->m_sigNotice, nullptr);
  EXPECT_TRUE(m_panel->m_sigNotice->text().startsWith(notice));
  EXPECT_EQ(m_frame->GetPaneText(0), notice);
  EXPECT_TRUE(m_frame->m_pView->m_sigList[0].fieldName.empty());
  EXPECT_EQ(m_panel->m_sigStates[1].result, 1);

  // Another document in its place ends a reader that has no limit in sight
  // (the read counts with the verification workers).
  ASSERT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(30)));
  SetFieldReaderSetup({silent, std::chrono::minutes(10)});
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/two-pages.pdf"));
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return !CSignatureList::WaitForAllWorkers(std::chrono::milliseconds(0)); },
      testsupport::kStateWaitMs));
  m_frame->OpenDocument(m_good);
  EXPECT_EQ(shown(), QStringLiteral("署名がありません。"));
  EXPECT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(30)));

  // A form without signatures, read by the reader beside the program: being
  // read, then none.
  SetFieldReaderSetup({});
  MiniPdf form;
  form.add("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
  form.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  form.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>");
  form.add("<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [10 10 90 30] /P 3 0 R >>");
  m_frame->OpenDocument(viewertest::writeFile(m_dir, "form.pdf", form.build(1)));
  EXPECT_EQ(shown(), QStringLiteral("署名を読み込んでいます..."));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("署名がありません。"); },
                              testsupport::kStateWaitMs));
  EXPECT_FALSE(m_frame->m_pView->ReadingSignatures());
}

// Colour of a state picture's disc, sampled above its sign.
bool ShowsDisc(const QImage& shot, const QWidget* icon, QColor disc) {
  const QPoint at = icon->mapTo(icon->window(), QPoint(64, 20));
  const QColor c = shot.pixelColor(at);
  return std::abs(c.red() - disc.red()) <= 12 && std::abs(c.green() - disc.green()) <= 12 &&
         std::abs(c.blue() - disc.blue()) <= 12;
}

void SaveShot(const QImage& shot, const QString& name) {
  QDir().mkpath(OVIDEX_BINARY_DIR "/screenshots");
  EXPECT_TRUE(shot.save(QStringLiteral(OVIDEX_BINARY_DIR "/screenshots/") + name));
}

TEST_F(FrameDocument, ComposedWindowShowsPageThumbnailsAndSignatureStates) {
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, -1}});
  m_frame->m_pView->m_sigList.SetVerifier(fakeverifier::Verifier());
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
  ASSERT_TRUE(m_boxes.empty());
  // The list-ready event fills the page with pending items; every result
  // event rebuilds it.
  ASSERT_TRUE(waitForStates(3));
  EXPECT_EQ(m_panel->m_sigStates[1].result, 1);

  // The first picture shows empty frames; the thumbnails it asked for are
  // rendered right after it.
  m_frame->grab();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_panel->m_thumbImages->HasPending(); },
                              testsupport::kStateWaitMs));
  const QImage thumbnails = m_frame->grab().toImage();
  SaveShot(thumbnails, "frame-thumbnails.png");
  const QRect first = m_panel->m_thumbList->visualRect(m_panel->m_thumbImages->index(0));
  EXPECT_GT(first.width(), 200);  // a 350-pixel panel: thumbnails about 300 wide
  EXPECT_EQ(m_panel->m_thumbImages->RenderedCount(), 1);

  PostMessage(m_frame, WM_ACTIVITY_CLICK, 2, 0);
  ASSERT_TRUE(waitForTab(2));  // the click, then the tab control's message to the panel
  const QImage signatures = m_frame->grab().toImage();
  SaveShot(signatures, "frame-signatures.png");
  const auto icons = m_panel->m_sigContainer->findChildren<CSigStatusIcon*>();
  ASSERT_EQ(icons.size(), 3);
  EXPECT_TRUE(ShowsDisc(signatures, icons[0], QColor(0x2E, 0x9E, 0x4F)));  // valid
  EXPECT_TRUE(ShowsDisc(signatures, icons[1], QColor(0xD1, 0x34, 0x38)));  // invalid
  EXPECT_TRUE(ShowsDisc(signatures, icons[2], QColor(0xE8, 0xA3, 0x17)));  // undetermined
}

TEST_F(FrameDocument, EachResultUpdatesOnlyItsOwnItem) {
  fakeverifier::Reset({{0, 0}, {1, 1}, {2, -1}});
  fakeverifier::SetGate(false);
  m_frame->m_pView->m_sigList.SetVerifier(fakeverifier::Verifier());
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return m_panel->m_sigStates.size() == 3; }, testsupport::kStateWaitMs));
  const auto before = m_panel->m_sigContainer->findChildren<CSigStatusIcon*>();
  ASSERT_EQ(before.size(), 3);
  fakeverifier::SetGate(true);
  ASSERT_TRUE(waitForStates(3));
  // The items of the list-ready event stay; each result went into its own.
  EXPECT_EQ(m_panel->m_sigContainer->findChildren<CSigStatusIcon*>(), before);
  const int expected[] = {0, 1, -1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(before[i]->m_result, expected[i]) << i;
    EXPECT_FALSE(before[i]->m_pending) << i;
    EXPECT_EQ(m_panel->m_sigStates[static_cast<std::size_t>(i)].result, expected[i]) << i;
  }
  EXPECT_EQ(m_panel->m_sigStates[1].reasonText, "reason of 1");
}

TEST_F(FrameDocument, IconClickDoesNotRebuildTheList) {
  fakeverifier::Reset({{0, 0}, {1, 0}});
  m_frame->m_pView->m_sigList.SetVerifier(fakeverifier::Verifier());
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/two-pages.pdf"));
  ASSERT_TRUE(waitForStates(2));
  m_panel->m_tabCtrl->SetActiveTab(2);
  ASSERT_TRUE(waitForTab(2));
  const auto icons = m_panel->m_sigContainer->findChildren<CSigStatusIcon*>();
  ASSERT_EQ(icons.size(), 2);
  // A click asks for the signature's properties; it is no state change, so
  // the list is not rebuilt for it.
  QTest::mouseClick(icons[1], Qt::LeftButton, {}, QPoint(64, 64));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return !fakeverifier::Dialogs().empty(); }, testsupport::kStateWaitMs));
  EXPECT_EQ(m_panel->m_sigContainer->findChildren<CSigStatusIcon*>().at(1), icons[1]);
}

TEST_F(FrameDocument, IconOpensTheLibrarysPropertiesDialogInTheAppLanguage) {
  m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/timestamped.pdf"));
  ASSERT_TRUE(waitForStates(1));
  m_panel->m_tabCtrl->SetActiveTab(2);
  ASSERT_TRUE(waitForTab(2));
  const auto icons = m_panel->m_sigContainer->findChildren<CSigStatusIcon*>();
  ASSERT_EQ(icons.size(), 1);
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    m_app->m_langCode = QString::fromLatin1(language);
    QString title, type;
    QWidget* owner = nullptr;
    const WhileShown<QWidget> closer(
        [&](QWidget* dialog) {
          if (dialog->objectName() != "203") return;
          title = dialog->windowTitle();
          type = dialog->findChild<QLabel*>("2311")->text();
          owner = dialog->parentWidget();
          dialog->close();
        },
        10);
    QTest::mouseClick(icons[0], Qt::LeftButton, {}, QPoint(64, 64));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, testsupport::kStateWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; },
                                testsupport::kStateWaitMs));
    EXPECT_EQ(owner, static_cast<QWidget*>(m_frame));
    if (QString::fromLatin1(language) == "ja") {
      EXPECT_EQ(title, QStringLiteral("署名プロパティ"));
      EXPECT_EQ(type, QStringLiteral("文書タイムスタンプ"));
    } else {
      EXPECT_EQ(title, "Signature Properties");
      EXPECT_EQ(type, "Document Timestamp");
    }
  }
}

}  // namespace
