// The main frame's commands: what each runs, when it is enabled, its keys,
// full screen and the hand-over to the document tools.
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "support/AppFixture.h"
#include "support/FakeVerifier.h"
#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/ActivityBar.h"
#include "viewer/app/DarkMenuBar.h"
#include "viewer/app/DocTimestampDlg.h"
#include "viewer/app/DocTools.h"
#include "viewer/app/OvidexSplitterWnd.h"
#include "viewer/app/OvidexToolBar.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SidePanel.h"
#include "viewer/app/ViewerText.h"
#include "viewer/lang/LangFile.h"

namespace {

using testsupport::MiniPdf;
using viewertest::WhenShown;
using viewertest::WhileShown;

// Drives the main frame through its commands and checks the effects on its menus, tool bar, status
// bar, side panel and view. The FrameCommands fixture builds on FrameFixture's frame. It writes
// small PDFs into m_dir, opens them, and can replace each entry of m_docTools with a lambda that
// records the DocToolHandover into m_runs. Menu states are read only after showPopups emits
// aboutToShow on every popup, and button states only after a kRefreshTimer poll, so tests call
// these before checking enabled, checked or text. kDocTools fixes both which tools are covered and
// the order in which their handovers are expected.
constexpr UINT kDocTools[] = {ID_SAVE_AS_IMAGE,   ID_PDF_MERGE,      ID_PDF_SPLIT,
                              ID_EXTRACT_TEXT,    ID_DOC_TIMESTAMP,  ID_SET_PASSWORD,
                              ID_REMOVE_PASSWORD, ID_CHANGE_PASSWORD};

// One recorded handover: the command id plus the handover fields the recorder copies, kept so
// tests can compare them after the command has returned.
struct ToolRun {
  UINT id;
  FPDF_DOCUMENT doc;
  const CPdfDocument* document;
  int page;
  int count;
  QString path;
  int mode;
};

class FrameCommands : public FrameFixture {
 protected:
  QString write(const QString& name, const std::string& bytes) {
    return viewertest::writeFile(m_dir, name, bytes);
  }

  // Writes a PDF of count blank pages, named after the count, and opens it in the frame. A
  // non-null m_doc shows the open worked. The path is returned so tests can compare it with what
  // the tools receive, and opening the same count twice rewrites the same file.
  QString openPages(int count) {
    const QString path =
        write(QStringLiteral("pages%1.pdf").arg(count),
              MiniPdf::pages(std::vector<std::string>(static_cast<std::size_t>(count), "")));
    m_frame->OpenDocument(path);
    EXPECT_NE(m_frame->m_pView->m_doc, nullptr);
    return path;
  }

  // Puts recording stand-ins in place of every tool.
  void recordTools() {
    for (UINT id : kDocTools) {
      // Captures id per entry so each recorder appends its own command id; the handover fields are
      // copied at call time, so later checks do not depend on the handover outliving the call.
      m_frame->m_docTools[id] = [this, id](CMainFrame&, const DocToolHandover& h) {
        m_runs.push_back({id, h.doc, h.document, h.currentPage, h.pageCount, h.filePath, h.mode});
      };
    }
  }

  // Finds the item in any popup whose data holds id; a miss records a test failure and returns
  // null.
  QAction* action(UINT id) const {
    for (QAction* popup : m_frame->m_wndMenuBar->actions()) {
      for (QAction* item : popup->menu()->actions()) {
        if (item->data().toUInt() == id) return item;
      }
    }
    ADD_FAILURE() << "no menu item " << id;
    return nullptr;
  }

  // Shows every popup's state as the framework would before opening it.
  void showPopups() const {
    for (QAction* popup : m_frame->m_wndMenuBar->actions()) emit popup->menu()->aboutToShow();
  }

  // The tool bar's button of command id, after one poll.
  const COvidexToolBar::Button* button(UINT id) const {
    // Firing the refresh timer by hand makes the buttons take the current command states without
    // waiting for the real poll; a command with no button gives null, which callers treat as
    // menu-only.
    m_frame->m_wndToolBar->OnTimer(COvidexToolBar::kRefreshTimer);
    for (const auto& b : m_frame->m_wndToolBar->m_buttons) {
      if (b.command == id) return &b;
    }
    return nullptr;
  }

  void activate() {
    // Key clicks reach window shortcuts only while the frame is the active window, so key tests
    // wait for activation and stop with a fatal failure if it does not come in time.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame, testsupport::kStateWaitMs));
  }

  // Column 0 of the splitter holds the side panel; a width of zero means it is collapsed.
  int panelWidth() const { return m_frame->m_wndSplitter->GetColumnWidth(0); }
  CPDFViewWnd* view() const { return m_frame->m_pView; }

  std::vector<ToolRun> m_runs;
};

// ---------------------------------------------------------------------------
// Enabled and checked states

// Enabled per state: no document, a document without signatures, one with
// signatures, full screen over a document without signatures.
struct StateRow {
  UINT id;
  // One character per state, indexed by the loop's state number in the order of the comment above;
  // 'E' means enabled and any other character disabled. For example "--E-" enables
  // ID_VERIFY_SIGNATURE only with the signed document, so every string needs four characters.
  const char* enabled;
};
const StateRow kStateTable[] = {
    {ID_FILE_OPEN, "EEEE"},         {ID_FILE_PRINT_PDF, "-EEE"},   {ID_APP_EXIT, "EEEE"},
    {ID_VIEW_SIDEPANEL, "EEEE"},    {ID_VIEW_FULLSCREEN, "EEEE"},  {ID_ZOOM_IN, "-EEE"},
    {ID_ZOOM_OUT, "-EEE"},          {ID_FIT_PAGE, "-EEE"},         {ID_ACTUAL_SIZE, "-EEE"},
    {ID_FIRST_PAGE, "-EEE"},        {ID_PREV_PAGE, "-EEE"},        {ID_NEXT_PAGE, "-EEE"},
    {ID_LAST_PAGE, "-EEE"},         {ID_THEME_DARK, "EEEE"},       {ID_THEME_BLUE, "EEEE"},
    {ID_THEME_SILVER, "EEEE"},      {ID_THEME_AQUA, "EEEE"},       {ID_THEME_VS2010, "EEEE"},
    {ID_THEME_CLASSIC, "EEEE"},     {ID_VERIFY_SIGNATURE, "--E-"}, {ID_DOC_TIMESTAMP, "EEEE"},
    {ID_SET_PASSWORD, "-EEE"},      {ID_REMOVE_PASSWORD, "-EEE"},  {ID_CHANGE_PASSWORD, "-EEE"},
    {ID_SAVE_AS_IMAGE, "-EEE"},     {ID_PDF_MERGE, "-EEE"},        {ID_PDF_SPLIT, "-EEE"},
    {ID_EXTRACT_TEXT, "-EEE"},      {ID_LANGUAGE_KOREAN, "EEEE"},  {ID_LANGUAGE_ENGLISH, "EEEE"},
    {ID_LANGUAGE_JAPANESE, "EEEE"}, {ID_HELP_MANUAL, "EEEE"},      {ID_APP_ABOUT, "EEEE"},
};

TEST_F(FrameCommands, MenuAndToolBarStatesFollowTheDocumentAndTheHandlers) {
  recordTools();
  // Gives the fake verifier three entries and installs it on the view's signature list before any
  // document opens, so the signed file's signatures get verifier results.
  fakeverifier::Reset({{0, 0}, {1, 0}, {2, 0}});
  view()->m_sigList.SetVerifier(fakeverifier::Verifier());
  const char* states[] = {"no document", "unsigned", "signed", "full screen"};
  // States build on each other: each step opens its document over the previous one, and state 3
  // opens a fresh two-page file before switching full screen on, which stays on to the end of the
  // test.
  for (int state = 0; state < 4; ++state) {
    SCOPED_TRACE(states[state]);
    if (state == 1) openPages(2);
    if (state == 2) {
      m_frame->OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/signed/three.pdf"));
      // Listed once the field tree was read, after the first page.
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return !view()->m_sigList.empty(); }, testsupport::kStateWaitMs));
    }
    if (state == 3) {
      openPages(2);
      m_frame->OnCommand(ID_VIEW_FULLSCREEN);
    }
    // Both menu and tool bar are refreshed before reading, so every row sees the state just set
    // up.
    showPopups();
    m_frame->m_wndToolBar->OnTimer(COvidexToolBar::kRefreshTimer);
    for (const StateRow& row : kStateTable) {
      const bool enabled = row.enabled[state] == 'E';
      EXPECT_EQ(action(row.id)->isEnabled(), enabled) << row.id;
      if (const auto* b = button(row.id)) {
        EXPECT_EQ(b->enabled, enabled) << "button " << row.id;
      }
    }
    // The side-panel item is expected checked in all four states, including full screen.
    EXPECT_TRUE(action(ID_VIEW_SIDEPANEL)->isChecked());
    EXPECT_EQ(action(ID_VIEW_FULLSCREEN)->isChecked(), state == 3);
    EXPECT_FALSE(action(ID_LANGUAGE_KOREAN)->isChecked());
  }
}

TEST_F(FrameCommands, ToolsWithoutTheirDialogAreDisabledAndRunNothing) {
  openPages(1);
  showPopups();
  // A tool counts as handled, and its item as enabled, exactly when DocToolRunners has an entry
  // for it.
  const auto runners = DocToolRunners();
  for (UINT id : kDocTools) {
    const bool hasDialog = runners.count(id) != 0;
    EXPECT_EQ(m_frame->IsCommandHandled(id), hasDialog) << id;
    EXPECT_EQ(action(id)->isEnabled(), hasDialog) << id;
  }
  // Every tool has its dialog by now.
  for (UINT id : kDocTools) EXPECT_TRUE(runners.count(id)) << id;
}

TEST_F(FrameCommands, WithoutALanguageFileAlwaysTextsGoEmptyAndOthersStay) {
  // Loading a language with no file: commands whose texts come only from a language file end up
  // with empty texts, while those listed in kept still show their built-in texts.
  m_app->LoadLanguage(QStringLiteral("fr"));
  m_frame->ApplyLanguage();
  showPopups();
  for (UINT id : {ID_FILE_OPEN, ID_FILE_PRINT_PDF, ID_VIEW_SIDEPANEL, ID_VIEW_FULLSCREEN,
                  ID_ZOOM_IN, ID_ZOOM_OUT, ID_FIT_PAGE, ID_ACTUAL_SIZE, ID_FIRST_PAGE, ID_PREV_PAGE,
                  ID_NEXT_PAGE, ID_LAST_PAGE})
    EXPECT_EQ(action(id)->text(), "") << id;
  // Kept texts include the mnemonic and, for the manual, the tab-separated F1 shortcut.
  const std::pair<UINT, const char*> kept[] = {
      {ID_APP_EXIT, "Exit(&X)"},          {ID_HELP_MANUAL, "Manual(&M)\tF1"},
      {ID_APP_ABOUT, "About Viewer(&A)"}, {ID_THEME_DARK, "Dark"},
      {ID_THEME_CLASSIC, "Classic"},      {ID_VERIFY_SIGNATURE, "Verify Signature(&V)"}};
  for (const auto& [id, text] : kept) EXPECT_EQ(action(id)->text(), text) << id;
}

TEST_F(FrameCommands, LanguageFileTextsReachTheItemsWhenShown) {
  // With the fixture's language file the item texts equal GetLangString for their ids once popups
  // are shown; the last check stops an empty string from passing as a match.
  showPopups();
  EXPECT_EQ(action(ID_FILE_OPEN)->text(), m_app->GetLangString(1031));
  EXPECT_EQ(action(ID_LAST_PAGE)->text(), m_app->GetLangString(1044));
  EXPECT_EQ(action(ID_HELP_MANUAL)->text(), m_app->GetLangString(1047));
  EXPECT_FALSE(m_app->GetLangString(1047).isEmpty());
}

// ---------------------------------------------------------------------------
// Zoom and pages

TEST_F(FrameCommands, PageCommandsStopAtTheEndsAndKeepTheThumbnailInStep) {
  // Three pages give last index 2. Next there stays at 2, and clearing the thumbnail selection
  // first shows the command selects the current row again even when the page does not change.
  openPages(3);
  m_frame->OnCommand(ID_LAST_PAGE);
  EXPECT_EQ(view()->m_nCurPage, 2);
  m_frame->m_pSidePanel->m_thumbList->clearSelection();
  m_frame->OnCommand(ID_NEXT_PAGE);
  EXPECT_EQ(view()->m_nCurPage, 2);
  EXPECT_EQ(m_frame->m_pSidePanel->m_thumbList->currentIndex().row(), 2);
  EXPECT_TRUE(m_frame->m_pSidePanel->m_thumbList->selectionModel()->isRowSelected(2));
  m_frame->OnCommand(ID_PREV_PAGE);
  EXPECT_EQ(view()->m_nCurPage, 1);
  // Index 1 is shown in status pane 1 as page 2 of 3, pages counting from one.
  EXPECT_EQ(m_frame->GetPaneText(1), FormatLangText(m_app->GetLangString(1003), {2, 3}));
  m_frame->OnCommand(ID_FIRST_PAGE);
  EXPECT_EQ(view()->m_nCurPage, 0);
  EXPECT_EQ(m_frame->m_pSidePanel->m_thumbList->currentIndex().row(), 0);
}

TEST_F(FrameCommands, ZoomStopsAtItsLimitsAndShowsInTheStatusBar) {
  openPages(1);
  // Zooming in at 8.0 or out at 0.1 must leave the zoom unchanged.
  view()->SetZoom(8.0f);
  m_frame->OnCommand(ID_ZOOM_IN);
  EXPECT_EQ(view()->m_zoom, 8.0f);
  view()->SetZoom(0.1f);
  m_frame->OnCommand(ID_ZOOM_OUT);
  EXPECT_EQ(view()->m_zoom, 0.1f);
  m_frame->OnCommand(ID_ACTUAL_SIZE);
  EXPECT_EQ(view()->m_zoom, 1.0f);
  // From 1.0 one zoom-in step gives 1.25, which pane 2 shows as 125.
  m_frame->OnCommand(ID_ZOOM_IN);
  EXPECT_EQ(view()->m_zoom, 1.25f);
  EXPECT_EQ(m_frame->GetPaneText(2), FormatLangText(m_app->GetLangString(1008), {125}));
  m_frame->OnCommand(ID_FIT_PAGE);
  // Only a change away from 1.25 is checked for fit page, not its value.
  EXPECT_NE(view()->m_zoom, 1.25f);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(FrameCommands, PageKeysTurnExactlyOnePageWhateverHasTheFocus) {
  // Each key starts from index 2 of five pages: Page Up and Left go to 1, Page Down and Right to
  // 3, Home to 0, End to 4. The same results are expected with the bookmark tree focused and with
  // the view focused.
  openPages(5);
  activate();
  // Switching the side panel to tab 1 and processing events lets the bookmark tree be focused; the
  // assert stops the loop if it cannot take focus.
  m_frame->m_pSidePanel->m_tabCtrl->SetActiveTab(1);
  QCoreApplication::processEvents();
  QWidget* tree = m_frame->m_pSidePanel->m_bookmarkTree;
  const std::pair<Qt::Key, int> keys[] = {{Qt::Key_PageUp, 1}, {Qt::Key_PageDown, 3},
                                          {Qt::Key_Left, 1},   {Qt::Key_Right, 3},
                                          {Qt::Key_Home, 0},   {Qt::Key_End, 4}};
  for (QWidget* focus : {tree, static_cast<QWidget*>(view())}) {
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    for (const auto& [key, page] : keys) {
      view()->GoToPage(2);
      QTest::keyClick(focus, key);
      QCoreApplication::processEvents();
      EXPECT_EQ(view()->m_nCurPage, page) << focus->objectName().toStdString() << " " << key;
      EXPECT_EQ(m_frame->GetPaneText(1), FormatLangText(m_app->GetLangString(1003), {page + 1, 5}));
    }
  }
}

// Ctrl with keypad plus or minus steps between 1.0 and 1.25; Ctrl with the main-keyboard plus and
// minus leaves zoom unchanged; Ctrl+0 moves zoom away from 1.0 and Ctrl+1 brings back 1.0. Checked
// with both the tree and the view focused.
TEST_F(FrameCommands, ZoomKeysAreTheKeypadsOnly) {
  openPages(1);
  activate();
  m_frame->m_pSidePanel->m_tabCtrl->SetActiveTab(1);
  QCoreApplication::processEvents();
  for (QWidget* focus : {static_cast<QWidget*>(m_frame->m_pSidePanel->m_bookmarkTree),
                         static_cast<QWidget*>(view())}) {
    focus->setFocus();
    view()->SetZoom(1.0f);
    QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(view()->m_zoom, 1.25f);
    QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(view()->m_zoom, 1.0f);
    QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view()->m_zoom, 1.0f);
    QTest::keyClick(focus, Qt::Key_0, Qt::ControlModifier);
    EXPECT_NE(view()->m_zoom, 1.0f);
    QTest::keyClick(focus, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(view()->m_zoom, 1.0f);
  }
}

TEST_F(FrameCommands, CtrlOOpensTheFileDialogWithTheLanguagesFilter) {
  activate();
  QStringList filters;
  int shown = 0;
  // Each file dialog is rejected as soon as it shows, so the key click returns; shown proves
  // exactly one dialog opened.
  const WhileShown<QFileDialog> chooser([&](QFileDialog* dialog) {
    ++shown;
    filters = dialog->nameFilters();
    dialog->reject();
  });
  QTest::keyClick(m_frame->m_pSidePanel->m_bookmarkTree, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(shown, 1);
  // The dialog's filters must be those FileDialogFilters builds from language string 1004.
  EXPECT_EQ(filters, FileDialogFilters(m_app->GetLangString(1004)));
  EXPECT_TRUE(m_boxes.empty());  // cancelled: nothing opened
}

TEST_F(FrameCommands, OpenCommandOpensTheChosenFile) {
  const QString path = write("chosen.pdf", MiniPdf::pages({"", ""}));
  // The dialog gets the written file selected and is then accepted, so the open command loads it;
  // the frame then holds that path and two pages.
  const WhileShown<QFileDialog> chooser([&](QFileDialog* dialog) {
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  m_frame->OnCommand(ID_FILE_OPEN);
  EXPECT_EQ(m_frame->m_strFilePath, path);
  EXPECT_EQ(view()->m_nPageCount, 2);
}

TEST(FileDialogFilters, TurnsPairsIntoNameFilters) {
  // Inputs are text and pattern pairs split by '|' and ended by '||'. Patterns split by ';' are
  // joined with spaces and added in parentheses after the text, unless the text already ends with
  // that list, as "(*.pdf)" with "*.pdf". "*.*" becomes "*", in the text as well. A trailing text
  // without patterns is dropped. An empty first text gives no filters at all, even with a valid
  // pair after it, as does an empty input.
  const std::pair<const char*, QStringList> cases[] = {
      {"PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||", {"PDF Files (*.pdf)", "All Files (*)"}},
      {"All|*.*;*.pdf||", {"All (* *.pdf)"}},
      {"(*.pdf)|*.pdf||", {"(*.pdf)"}},
      {"PDF|*.pdf;*.PDF||", {"PDF (*.pdf *.PDF)"}},
      {"Docs (*.pdf)|*.pdf;*.fdf||", {"Docs (*.pdf) (*.pdf *.fdf)"}},
      {"PDF (*.pdf)|*.pdf|Broken", {"PDF (*.pdf)"}},
      {"|*.pdf|PDF|*.pdf||", {}},
      {"", {}},
  };
  for (const auto& [text, filters] : cases) EXPECT_EQ(FileDialogFilters(text), filters) << text;
}

// After F11 the focus may move or vanish, so later keys go to the frame's focus widget or, without
// one, to the frame itself. The page staying 0 shows none of these keys turns pages. Run with the
// view and the tab control focused.
TEST_F(FrameCommands, F11AndEscapeSwitchFullScreen) {
  openPages(3);
  activate();
  for (QWidget* focus :
       {static_cast<QWidget*>(view()), static_cast<QWidget*>(m_frame->m_pSidePanel->m_tabCtrl)}) {
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);  // nothing outside full screen
    EXPECT_FALSE(m_frame->m_bFullScreen);
    QTest::keyClick(focus, Qt::Key_F11);
    EXPECT_TRUE(m_frame->m_bFullScreen);
    QTest::keyClick(m_frame->focusWidget() ? m_frame->focusWidget() : m_frame, Qt::Key_F11);
    EXPECT_FALSE(m_frame->m_bFullScreen);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F11);
    QTest::keyClick(m_frame->focusWidget() ? m_frame->focusWidget() : m_frame, Qt::Key_Escape);
    EXPECT_FALSE(m_frame->m_bFullScreen);
  }
  EXPECT_EQ(view()->m_nCurPage, 0);
}

// ---------------------------------------------------------------------------
// Side panel and full screen

TEST_F(FrameCommands, FullScreenRoundTripsKeepThePanelAsItWas) {
  DragSplitter(*m_frame, 70);
  // The dragged panel width of 420 is what both round trips must bring back.
  ASSERT_EQ(panelWidth(), 420);
  const QSize before = m_frame->size();

  m_frame->OnCommand(ID_VIEW_FULLSCREEN);
  EXPECT_TRUE(m_frame->m_bFullScreen);
  EXPECT_TRUE(m_frame->isMaximized());
  for (QWidget* bar :
       {static_cast<QWidget*>(m_frame->m_wndMenuBar), static_cast<QWidget*>(m_frame->m_wndToolBar),
        static_cast<QWidget*>(m_frame->m_wndActivityBar),
        static_cast<QWidget*>(m_frame->m_wndStatusBar)})
    EXPECT_FALSE(bar->isVisible());
  QCoreApplication::processEvents();
  // In full screen column 0 is zero wide while m_bPanelVisible stays true, so leaving can restore
  // the panel; with the bars hidden the splitter fills the whole central widget.
  EXPECT_EQ(panelWidth(), 0);
  EXPECT_TRUE(m_frame->m_bPanelVisible);
  EXPECT_EQ(m_frame->m_wndSplitter->geometry(), m_frame->centralWidget()->rect());
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, 0);

  m_frame->OnCommand(ID_VIEW_FULLSCREEN);
  QCoreApplication::processEvents();
  EXPECT_FALSE(m_frame->m_bFullScreen);
  EXPECT_FALSE(m_frame->isMaximized());
  // Leaving restores the size from before full screen and un-maximises; the tool bar height of 86
  // checks its layout came back with the bar.
  EXPECT_EQ(m_frame->size(), before);
  for (QWidget* bar :
       {static_cast<QWidget*>(m_frame->m_wndMenuBar), static_cast<QWidget*>(m_frame->m_wndToolBar),
        static_cast<QWidget*>(m_frame->m_wndActivityBar),
        static_cast<QWidget*>(m_frame->m_wndStatusBar)})
    EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(panelWidth(), 420);
  EXPECT_EQ(m_frame->m_wndToolBar->geometry().height(), 86);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, 0);

  // Hidden before, hidden after; the side-panel command brings it back.
  m_frame->m_pSidePanel->m_tabCtrl->SetActiveTab(1);
  // Hiding the panel clears the activity bar's selection to -1; showing it again selects index 1,
  // the tab active when it was hidden.
  m_frame->OnCommand(ID_VIEW_SIDEPANEL);
  ASSERT_EQ(panelWidth(), 0);
  EXPECT_FALSE(m_frame->m_bPanelVisible);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, -1);
  // A full round trip while the panel is hidden must keep it hidden.
  m_frame->OnCommand(ID_VIEW_FULLSCREEN);
  m_frame->OnCommand(ID_VIEW_FULLSCREEN);
  QCoreApplication::processEvents();
  EXPECT_EQ(panelWidth(), 0);
  EXPECT_FALSE(m_frame->m_bPanelVisible);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, -1);
  m_frame->OnCommand(ID_VIEW_SIDEPANEL);
  EXPECT_EQ(panelWidth(), 420);
  EXPECT_TRUE(m_frame->m_bPanelVisible);
  EXPECT_EQ(m_frame->m_wndActivityBar->m_activeIndex, 1);
}

// ---------------------------------------------------------------------------
// Document tools

TEST_F(FrameCommands, ToolsRunOnlyWithADocumentButTheTimeStamp) {
  // With no document only the time stamp tool runs, receiving null handles and an empty path.
  recordTools();
  for (UINT id : kDocTools) m_frame->OnCommand(id);
  ASSERT_EQ(m_runs.size(), 1u);
  EXPECT_EQ(m_runs[0].id, ID_DOC_TIMESTAMP);
  EXPECT_EQ(m_runs[0].doc, nullptr);
  EXPECT_EQ(m_runs[0].document, nullptr);
  EXPECT_EQ(m_runs[0].path, "");

  const QString path = openPages(3);
  view()->GoToPage(2);
  m_runs.clear();
  for (UINT id : kDocTools) m_frame->OnCommand(id);
  ASSERT_EQ(m_runs.size(), std::size(kDocTools));
  // Modes in kDocTools order: -1 for the first five tools, then 1, 0 and 2 for set, remove and
  // change password.
  const int modes[] = {-1, -1, -1, -1, -1, 1, 0, 2};
  for (std::size_t i = 0; i < m_runs.size(); ++i) {
    SCOPED_TRACE(m_runs[i].id);
    EXPECT_EQ(m_runs[i].id, kDocTools[i]);
    // Each handover points at the view's own document objects and carries current page 2 and page
    // count 3.
    EXPECT_EQ(m_runs[i].doc, view()->m_doc);
    EXPECT_EQ(m_runs[i].document, &view()->m_document);
    EXPECT_EQ(m_runs[i].page, 2);
    EXPECT_EQ(m_runs[i].count, 3);
    EXPECT_EQ(m_runs[i].path, path);
    EXPECT_EQ(m_runs[i].mode, modes[i]);
  }
}

TEST_F(FrameCommands, TimeStampAfterAFailedOpenGetsNoPath) {
  openPages(1);
  recordTools();
  // A failed open after a good one leaves no document: merge does not run, and the time stamp gets
  // an empty path, not the earlier file's.
  m_frame->OpenDocument(m_dir.filePath("missing.pdf"));
  m_frame->OnCommand(ID_DOC_TIMESTAMP);
  m_frame->OnCommand(ID_PDF_MERGE);
  ASSERT_EQ(m_runs.size(), 1u);
  EXPECT_EQ(m_runs[0].id, ID_DOC_TIMESTAMP);
  EXPECT_EQ(m_runs[0].path, "");
}

TEST_F(FrameCommands, TimeStampShowsItsDialogWithThePathAndOpensTheCopyInTheFrame) {
  const QString path = openPages(3);
  const QString copy = write("copy.pdf", MiniPdf::pages({""}));
  bool shown = false;
  // The dialog must open with the frame's path and values 0, 0 and 3; calling its m_openDocument
  // hook with the copy loads the copy in the frame before the dialog is cancelled.
  WhenShown<CDocTimestampDlg>([&](CDocTimestampDlg* dialog) {
    shown = true;
    EXPECT_EQ(dialog->m_docPath, path);
    EXPECT_EQ(dialog->m_algorithm, 0);
    EXPECT_EQ(dialog->m_stampPage, 0);
    EXPECT_EQ(dialog->m_stampPos, 3);
    ASSERT_TRUE(dialog->m_openDocument);
    dialog->m_openDocument(copy);
    dialog->OnCancel();
  });
  m_frame->OnCommand(ID_DOC_TIMESTAMP);
  EXPECT_TRUE(shown);
  EXPECT_EQ(m_frame->m_strFilePath, copy);
  EXPECT_EQ(view()->m_nPageCount, 1);
}

TEST_F(FrameCommands, ToolBarClickRunsItsCommand) {
  openPages(3);
  // The bar's poll may have disabled the button before the document opened.
  m_frame->m_wndToolBar->OnTimer(COvidexToolBar::kRefreshTimer);
  const auto* next = button(ID_NEXT_PAGE);
  ASSERT_NE(next, nullptr);
  // Clicks the button's centre in tool bar coordinates; Next moves from index 0 to 1, shown as
  // page 2 of 3.
  QTest::mouseClick(m_frame->m_wndToolBar, Qt::LeftButton, {}, next->rect.center());
  QCoreApplication::processEvents();
  EXPECT_EQ(view()->m_nCurPage, 1);
  EXPECT_EQ(m_frame->GetPaneText(1), FormatLangText(m_app->GetLangString(1003), {2, 3}));
}

}  // namespace
