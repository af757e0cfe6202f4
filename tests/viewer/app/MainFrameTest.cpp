/*
 * Tests that start the application and check the main frame it builds: language, theme and stored
 * settings at start-up, the command-line file, the layout of tool bar, activity bar and splitter,
 * showing, hiding and switching the side panel, the start-up tab timer, language commands, Qt's
 * own button texts, tool bar caption wrapping and Korean glyphs. StartUp runs start-up for each
 * test, with settings written beforehand where a test needs them. Frame adds a shown, normal-sized
 * 1200 by 800 frame so the geometry tests get fixed numbers. Message boxes land in m_boxes instead
 * of being shown.
 */
#include "viewer/app/MainFrame.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <QToolButton>
#include <algorithm>

#include "support/AppFixture.h"
#include "support/MiniPdf.h"
#include "viewer/app/ActivityBar.h"
#include "viewer/app/DarkMenuBar.h"
#include "viewer/app/OpenPasswordDlg.h"
#include "viewer/app/OvidexSplitterWnd.h"
#include "viewer/app/OvidexToolBar.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SidePanel.h"
#include "viewer/document/ViewerMessages.h"

namespace {

class StartUp : public AppFixture {
 protected:
  // Runs start-up and lets the posted messages arrive.
  CMainFrame& start(std::vector<std::string> args = {}) {
    makeApp(std::move(args));
    EXPECT_TRUE(m_app->InitInstance());
    QCoreApplication::processEvents();
    return *m_app->m_pMainWnd;
  }

  // Menu bar popup titles in their order on the bar.
  static QStringList menuTitles(CMainFrame& frame) {
    QStringList titles;
    for (QAction* a : frame.m_wndMenuBar->actions()) titles << a->text();
    return titles;
  }

  // Tool bar button captions in button order, empty ones included.
  static QStringList toolCaptions(CMainFrame& frame) {
    QStringList captions;
    for (const auto& b : frame.m_wndToolBar->m_buttons) captions << b.caption;
    return captions;
  }
};

// With nothing stored, start-up picks Korean and the dark theme and writes back only the theme;
// readString for Language stays false.
TEST_F(StartUp, WithoutSettingsRunsKoreanAndDarkAndStoresOnlyTheTheme) {
  CMainFrame& frame = start();
  EXPECT_EQ(m_app->m_langCode, "ko");
  EXPECT_EQ(m_app->m_strTheme, "dark");
  EXPECT_EQ(settings().readString("Theme"), "dark");
  EXPECT_FALSE(settings().readString("Language"));
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(frame.isMaximized());
  EXPECT_FALSE(frame.windowIcon().pixmap(32, 32).isNull());
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Norvale PDF 뷰어"));
  EXPECT_EQ(menuTitles(frame), (QStringList{"파일(&F)", "보기(&V)", "테마(&T)", "보안(&S)",
                                            "유틸리티(&U)", "언어(&L)", "Help(&H)"}));
  EXPECT_EQ(toolCaptions(frame).first(), QStringLiteral("열기"));
  EXPECT_EQ(frame.GetPaneText(0), QStringLiteral("준비"));
  EXPECT_EQ(frame.m_pSidePanel->m_tabCtrl->tabText(2), QStringLiteral("전자서명"));
  EXPECT_EQ(frame.m_wndActivityBar->m_items.at(1).tip, QStringLiteral("북마크"));
  EXPECT_TRUE(m_boxes.empty());
}

// Stored values are taken as they are, including a theme name other than dark, and the theme is
// stored back unchanged.
TEST_F(StartUp, StoredLanguageAndThemeAreUsedAsStored) {
  ASSERT_TRUE(settings().writeString("Language", "ja"));
  ASSERT_TRUE(settings().writeString("Theme", "pink"));
  CMainFrame& frame = start();
  EXPECT_EQ(m_app->m_langCode, "ja");
  EXPECT_EQ(m_app->m_strTheme, "pink");
  EXPECT_EQ(settings().readString("Theme"), "pink");
  EXPECT_EQ(menuTitles(frame).first(), QStringLiteral("ファイル(&F)"));
}

// A language code with no language file still becomes the current code, and texts come from the
// built-in set; where that set has no text a string keeps the Korean one (tab 0) or becomes empty
// (the first tool bar caption).
TEST_F(StartUp, LanguageWithoutFileGivesTheBuiltInTexts) {
  ASSERT_TRUE(settings().writeString("Language", "fr"));
  CMainFrame& frame = start();
  EXPECT_EQ(m_app->m_langCode, "fr");
  EXPECT_EQ(frame.windowTitle(), "Norvale PDF Viewer");
  // Only 1113 has a built-in text among the popup titles; it lands on the
  // fourth popup.
  EXPECT_EQ(menuTitles(frame), (QStringList{"File(&F)", "View(&V)", "Theme(&T)", "Utility(&U)",
                                            "Utility(&U)", "Language(&L)", "Help(&H)"}));
  EXPECT_EQ(toolCaptions(frame).first(), "");
  EXPECT_EQ(frame.GetPaneText(0), "Ready");
  EXPECT_EQ(frame.m_pSidePanel->m_tabCtrl->tabText(0), QStringLiteral("미리보기"));
  EXPECT_EQ(frame.m_pSidePanel->m_tabCtrl->tabText(2), "Signature");
  EXPECT_EQ(settings().readString("Language"), "fr");  // start-up writes nothing back
}

// A stored code shaped like a path is not used as a language and start-up falls back to Korean, so
// string 1002 is the Korean ready text.
TEST_F(StartUp, StoredCodeThatIsNoPlainCodeIsKorean) {
  ASSERT_TRUE(settings().writeString("Language", "../../../tmp/evil"));
  start();
  EXPECT_EQ(m_app->m_langCode, "ko");
  EXPECT_EQ(m_app->GetLangString(1002), QStringLiteral("준비"));
}

// Only the first argument is kept as the command-line file; it is refused by its extension, and
// the warning comes after the frame is shown.
TEST_F(StartUp, ArgumentThatIsNoPdfWarnsOverTheShownFrameAndOnlyTheFirstCounts) {
  start({"notes.txt", "other.pdf"});
  EXPECT_EQ(m_app->m_strCmdLineFile, "notes.txt");
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "Unsupported file type. Please select a PDF file.");
  EXPECT_EQ(m_boxes[0].type, MB_ICONWARNING);
  EXPECT_TRUE(m_boxes[0].frameShown);
}

TEST_F(StartUp, ExtensionIsComparedInLowerCaseOnTheLastComponent) {
  // The directory name ends in .pdf and the trailing slash makes it a directory, so only the last
  // component's extension may decide; none of these files exist.
  const QString missing = QDir::temp().filePath("no-such-dir.pdf/");
  struct Case {
    std::string path;
    UINT box;
  } cases[] = {
      {QDir(missing).filePath("Report.PDF").toStdString(), MB_ICONERROR},  // opened, then failed
      {QDir(missing).filePath("report.pdf.bak").toStdString(), MB_ICONWARNING},
      {QDir(missing).filePath("README").toStdString(), MB_ICONWARNING},
  };
  CMainFrame& frame = start();
  for (const Case& c : cases) {
    m_boxes.clear();
    frame.OpenDocument(QString::fromStdString(c.path));
    ASSERT_EQ(m_boxes.size(), 1u) << c.path;
    EXPECT_EQ(m_boxes[0].type, c.box) << c.path;
  }
  // After the loop m_boxes holds only the last case's box, the README warning.
  EXPECT_EQ(m_boxes[0].text, "Unsupported file type. Please select a PDF file.");
}

// A .pdf command-line file that does not exist passes the type check and fails at open, with an
// error box after the frame is shown.
TEST_F(StartUp, MissingPdfReportsTheFailedOpen) {
  start({QDir::temp().filePath("ovidex-missing-file.pdf").toStdString()});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "Failed to open the PDF file.");
  EXPECT_EQ(m_boxes[0].type, MB_ICONERROR);
  EXPECT_TRUE(m_boxes[0].frameShown);
}

class Frame : public StartUp {
 protected:
  // Start-up maximizes the frame; showNormal and a fixed size give the layout tests known client
  // dimensions.
  void SetUp() override {
    StartUp::SetUp();
    m_frame = &start();
    m_frame->showNormal();
    m_frame->resize(1200, 800);
    QCoreApplication::processEvents();
  }

  // Posts a frame message and delivers it at once, so the handler has run before the next check.
  void post(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    PostMessage(m_frame, message, wParam, lParam);
    QCoreApplication::processEvents();
  }

  // Width of splitter column 0, the side panel; 0 while the panel is hidden.
  int panelWidth() const { return m_frame->m_wndSplitter->GetColumnWidth(0); }
  int activeTab() const { return m_frame->m_pSidePanel->m_tabCtrl->currentIndex(); }

  CMainFrame* m_frame = nullptr;
};

// The tool bar takes the top 86 pixels, the activity bar a 44-pixel strip below it, and the
// splitter the rest; the panel starts 350 wide and the client area ends above the status bar.
TEST_F(Frame, LaysOutToolBarActivityBarAndSplitter) {
  const QWidget* client = m_frame->centralWidget();
  const int w = client->width();
  const int h = client->height();
  EXPECT_EQ(m_frame->m_wndToolBar->geometry(), QRect(0, 0, w, 86));
  EXPECT_EQ(m_frame->m_wndActivityBar->geometry(), QRect(0, 86, 44, h - 86));
  EXPECT_EQ(m_frame->m_wndSplitter->geometry(), QRect(44, 86, w - 44, h - 86));
  EXPECT_EQ(panelWidth(), 350);
  EXPECT_GT(m_frame->m_wndMenuBar->height(), 0);
  EXPECT_LT(client->geometry().bottom(), m_frame->m_wndStatusBar->geometry().top());
}

// A drag far past the left edge stops at a panel width of 150, and a later resize keeps that width
// rather than going back to 350.
TEST_F(Frame, DraggingTheSplitterFarLeftKeepsTheMinimumWidth) {
  DragSplitter(*m_frame, -1000);
  EXPECT_EQ(panelWidth(), 150);
  m_frame->resize(1100, 700);  // later layouts keep the dragged width
  QCoreApplication::processEvents();
  EXPECT_EQ(panelWidth(), 150);
}

TEST_F(Frame, ActivityClicksHideShowAndSwitchThePanel) {
  ASSERT_EQ(activeTab(), 0);
  ASSERT_EQ(m_frame->m_wndActivityBar->m_activeIndex, 0);

  post(WM_ACTIVITY_CLICK, 0);  // the active item of a shown panel: hide
  EXPECT_EQ(panelWidth(), 0);
  EXPECT_FALSE(m_frame->m_bPanelVisible);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, -1);

  post(WM_ACTIVITY_CLICK, 1);  // any item of a hidden panel: show on that tab
  EXPECT_EQ(panelWidth(), 350);
  EXPECT_TRUE(m_frame->m_bPanelVisible);
  EXPECT_EQ(activeTab(), 1);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, 1);

  post(WM_ACTIVITY_CLICK, 2);  // another item of a shown panel: switch only
  EXPECT_EQ(panelWidth(), 350);
  EXPECT_EQ(activeTab(), 2);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, 2);
}

// A drag of 70 pixels makes the panel 350 + 70 = 420 wide; hiding and showing it brings back 420,
// not the starting 350.
TEST_F(Frame, PanelComesBackWithTheWidthItHadWhenHidden) {
  DragSplitter(*m_frame, 70);
  ASSERT_EQ(panelWidth(), 420);
  post(WM_ACTIVITY_CLICK, 0);
  ASSERT_EQ(panelWidth(), 0);
  post(WM_ACTIVITY_CLICK, 0);
  EXPECT_EQ(panelWidth(), 420);
}

// The start-up timer makes tab 0 active when it fires and is stopped by its own handler, so it
// fires only once.
TEST_F(Frame, StartupTimerSelectsTheFirstTabOnce) {
  EXPECT_TRUE(m_frame->IsTimerSet(ID_TIMER_STARTUP_TAB));
  m_frame->m_pSidePanel->m_tabCtrl->setCurrentIndex(2);
  m_frame->OnTimer(ID_TIMER_STARTUP_TAB);
  EXPECT_EQ(activeTab(), 0);
  EXPECT_FALSE(m_frame->IsTimerSet(ID_TIMER_STARTUP_TAB));
}

// A tab the user picks while the start-up timer runs stays: the timer that
// would make tab 0 active no longer comes.
TEST_F(Frame, TabPickedOnTheActivityBarBeforeTheStartupTimerStays) {
  // A click on the activity bar stops the start-up timer, so the tab it picks is not replaced by
  // tab 0 later.
  ASSERT_TRUE(m_frame->IsTimerSet(ID_TIMER_STARTUP_TAB));
  post(WM_ACTIVITY_CLICK, 2);
  EXPECT_EQ(activeTab(), 2);
  EXPECT_FALSE(m_frame->IsTimerSet(ID_TIMER_STARTUP_TAB));
}

// A mouse click on the tab bar also stops the start-up timer.
TEST_F(Frame, TabClickedBeforeTheStartupTimerStays) {
  ASSERT_TRUE(m_frame->IsTimerSet(ID_TIMER_STARTUP_TAB));
  QTabBar* tabs = m_frame->m_pSidePanel->m_tabCtrl->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(activeTab(), 1);
  EXPECT_FALSE(m_frame->IsTimerSet(ID_TIMER_STARTUP_TAB));
}

// Each language command loads the language, stores its code and retexts the title, menus and
// status bar.
TEST_F(Frame, LanguageCommandsStoreOnlyLanguagesThatLoaded) {
  m_frame->OnCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(settings().readString("Language"), "en");
  EXPECT_EQ(m_frame->windowTitle(), "Norvale PDF Viewer");
  // The menu at index 3 is the Security popup.
  EXPECT_EQ(m_frame->m_wndMenuBar->actions().at(3)->text(), "Security(&S)");
  EXPECT_EQ(m_frame->GetPaneText(0), "Ready");

  m_frame->OnCommand(ID_LANGUAGE_JAPANESE);
  EXPECT_EQ(settings().readString("Language"), "ja");
  // The menu at index 4 is the Utility popup; its first item is checked in Japanese.
  QMenu* utility = m_frame->m_wndMenuBar->actions().at(4)->menu();
  EXPECT_EQ(utility->actions().first()->text(), QStringLiteral("画像として保存(&I)..."));
}

TEST_F(Frame, ApplyingTheLanguageKeepsThePathInTheTitle) {
  // As at start-up: the command-line file opens before the posted language.
  m_frame->OnDocumentOpened("/tmp/a.pdf");
  EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Norvale PDF 뷰어 - /tmp/a.pdf"));
  // Applying the language rebuilds the title, and it still ends with the open path.
  post(WM_APPLY_LANGUAGE, 0);
  EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Norvale PDF 뷰어 - /tmp/a.pdf"));
}

// Qt's own texts (standard buttons of message boxes and of the program's
// dialogs, Qt's dialogs) switch with the language; a language without a
// file keeps them untranslated, as its texts are the built-in ones.
TEST_F(Frame, QtsOwnTextsFollowTheLanguage) {
  // Each case names a code and the texts expected on the standard OK and Cancel buttons; Korean
  // comes last again to show that switching back translates them again.
  struct Case {
    const char* code;
    const char* ok;
    const char* cancel;
  } cases[] = {{"ko", "확인", "취소"},
               {"ja", "OK", "キャンセル"},
               {"en", "OK", "Cancel"},
               {"fr", "OK", "Cancel"},
               {"ko", "확인", "취소"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (QString::fromUtf8(c.code) == "fr") {
      // French has no language command, so it is loaded directly; its buttons stay untranslated.
      m_app->LoadLanguage(QStringLiteral("fr"));
    } else {
      m_frame->OnCommand(c.code == std::string("ko")   ? ID_LANGUAGE_KOREAN
                         : c.code == std::string("ja") ? ID_LANGUAGE_JAPANESE
                                                       : ID_LANGUAGE_ENGLISH);
    }
    // A dialog built after the switch, so its button box is created with the current translation.
    COpenPasswordDlg password(m_frame);
    const auto* buttons = password.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QString::fromUtf8(c.ok));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    // A plain QMessageBox checks Qt's own standard buttons apart from the program's dialogs.
    QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel));
  }
}

// Captions too wide for one line wrap onto a second whole line in every
// language, under the glyph; none is cut with an ellipsis.
TEST_F(Frame, ToolBarCaptionsWrapOntoTwoLinesInEveryLanguage) {
  // For each language, the captions expected to need a second line; every other caption must fit
  // on one.
  const std::pair<UINT, QStringList> languages[] = {
      {ID_LANGUAGE_KOREAN, {QStringLiteral("페이지 맞춤")}},
      {ID_LANGUAGE_ENGLISH, {QStringLiteral("Zoom Out"), QStringLiteral("Actual Size")}},
      {ID_LANGUAGE_JAPANESE, {QStringLiteral("ページに合わせる"), QStringLiteral("実際のサイズ")}},
  };
  for (const auto& [language, wrapped] : languages) {
    m_frame->OnCommand(language);
    SCOPED_TRACE(m_app->m_langCode.toStdString());
    QStringList twoLines;
    for (const COvidexToolBar::Button& b : m_frame->m_wndToolBar->m_buttons) {
      if (b.caption.isEmpty()) continue;
      SCOPED_TRACE(b.caption.toStdString());
      const QStringList lines = m_frame->m_wndToolBar->CaptionLines(b);
      const QRect box = m_frame->m_wndToolBar->CaptionRect(b);
      // Joined lines with spaces removed must equal the caption with spaces removed, so wrapping
      // loses no characters and adds no ellipsis.
      EXPECT_EQ(lines.join(QString()).remove(u' '), QString(b.caption).remove(u' '));
      EXPECT_LE(lines.size(), 2);
      if (lines.size() == 2) twoLines << b.caption;
      EXPECT_TRUE(b.rect.contains(box));
      // The caption starts at least 2 + 24 pixels below the button's top, under the glyph.
      EXPECT_GE(box.top(), b.rect.top() + 2 + 24);  // below the glyph
    }
    EXPECT_EQ(twoLines, wrapped);
  }
}

// Whether every Hangul character of text has a glyph in the font Qt draws
// Korean text of widget with.
bool HasHangulGlyphs(const QWidget* widget, const QString& text) {
  // The font Qt resolves for Korean text from the widget's font; an invalid one counts as missing
  // glyphs.
  const QRawFont raw = QRawFont::fromFont(widget->font(), QFontDatabase::Korean);
  if (!raw.isValid()) return false;
  bool any = false;
  for (const QChar c : text) {
    if (c.script() != QChar::Script_Hangul) continue;
    any = true;
    if (!raw.supportsCharacter(c)) return false;
  }
  // Text without any Hangul gives false, so a check cannot pass on text that holds no Korean.
  return any;
}

// The Korean texts of the frame have glyphs (not boxes); the frame with an
// open page also goes to build/<config>/screenshots/ for a look.
TEST_F(Frame, RendersWithKoreanTexts) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("hello.pdf");
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A one-page 612 by 792 document with a single text line, written before the file is closed at
    // the end of the block.
    file.write(
        testsupport::MiniPdf::pages({"BT /F1 24 Tf 72 500 Td (Hello, Ovidex) Tj ET"}, 612, 792)
            .c_str());
  }
  m_frame->OpenDocument(pdf);
  ASSERT_TRUE(m_boxes.empty());
  EXPECT_EQ(m_frame->GetPaneText(1), QStringLiteral("페이지: 1 / 1"));
  EXPECT_TRUE(m_frame->GetPaneText(2).startsWith(QStringLiteral("배율: ")));
  // The page pane is found as the status bar label whose text equals pane 1.
  const auto panes = m_frame->m_wndStatusBar->findChildren<QLabel*>();
  const auto pane = std::find_if(panes.begin(), panes.end(), [&](const QLabel* label) {
    return label->text() == m_frame->GetPaneText(1);
  });
  ASSERT_NE(pane, panes.end());
  EXPECT_TRUE(HasHangulGlyphs(*pane, (*pane)->text()));
  const QTabWidget* tabs = m_frame->m_pSidePanel->m_tabCtrl;
  EXPECT_TRUE(HasHangulGlyphs(tabs, QStringLiteral("미리보기 북마크 전자서명")));

  const QPixmap shot = m_frame->grab();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(OVIDEX_BINARY_DIR "/screenshots");
  // The screenshot is kept for a look only; nothing in it is compared.
  EXPECT_TRUE(shot.save(OVIDEX_BINARY_DIR "/screenshots/frame-ko.png"));
}

}  // namespace
