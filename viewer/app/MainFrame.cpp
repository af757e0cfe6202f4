/*
 * Main window of the viewer. It builds the menu bar, tool bar, activity bar, status bar and a
 * splitter that holds the side panel and the page view. Menus, tool buttons, accelerators and
 * posted WM_COMMAND messages all end in OnCommand. Their enabled, checked and text states are
 * pulled through UpdateCommandUI, which runs a per-command update handler and then applies
 * IsCommandHandled. The frame reads the page view's document state directly, and events from the
 * view and the side panel arrive as posted messages that event and OnWindowMessage dispatch. The
 * client widget calls RecalcLayout on every resize, and the frame places its children by hand.
 */
#include "viewer/app/MainFrame.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimerEvent>
#include <algorithm>

#include "platform/WindowChrome.h"
#include "viewer/app/AboutDlg.h"
#include "viewer/app/ActivityBar.h"
#include "viewer/app/CmdUI.h"
#include "viewer/app/DarkMenuBar.h"
#include "viewer/app/DarkVisualManager.h"
#include "viewer/app/IconGlyphs.h"
#include "viewer/app/ManualDlg.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/OvidexApp.h"
#include "viewer/app/OvidexSplitterWnd.h"
#include "viewer/app/OvidexToolBar.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/PagePrinter.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SidePanel.h"
#include "viewer/app/SigSelectDlg.h"
#include "viewer/app/Themes.h"
#include "viewer/app/ThumbnailModel.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/app/ViewerText.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureEvent.h"
#include "viewer/document/ViewerMessages.h"
#include "viewer/lang/LangFile.h"

namespace {

constexpr int kToolBarHeight = 86;
constexpr int kActivityBarWidth = 44;
// Pane 0 is added as a stretching widget and panes 1 and 2 get these fixed widths. UpdateStatusBar
// may widen pane 1 later to fit its text.
constexpr int kStatusPaneWidths[] = {0, 120, 80};  // pane 0 stretches
constexpr int kStatusPanePadding = 8;              // room beside a pane's text

// Empty when no application object exists; callers that test for an empty text then keep their
// current caption.
QString langString(UINT id) { return AfxGetApp() ? AfxGetApp()->GetLangString(id) : QString(); }

// The extension of the path's last component from its last dot, dot
// included; empty when that component has no dot.
QString extensionOf(const QString& path) {
  // Example: "/a/b.c/report.PDF" gives the name "report.PDF" and the result ".PDF", while
  // "/a/b.c/readme" gives empty, because the dot in the directory is never searched.
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot);
}

// The menu of the frame, in resource order; id 0 is a separator.
struct MenuItem {
  UINT id;
  const char* text;
};
struct Popup {
  const char* title;
  std::initializer_list<MenuItem> items;
};

// Popup order matters: UpdateMenuTexts retitles popups by position, and it finds the Utility and
// Security popups by the command of their first item.
const Popup kMainMenu[] = {
    {"File(&F)",
     {{ID_FILE_OPEN, "Open(&O)...\tCtrl+O"},
      {0, nullptr},
      {ID_FILE_PRINT_PDF, "Print(&P)\tCtrl+P"},
      {0, nullptr},
      {ID_APP_EXIT, "Exit(&X)"}}},
    {"View(&V)",
     {{ID_VIEW_SIDEPANEL, "Side Panel(&P)"},
      {ID_VIEW_FULLSCREEN, "Fullscreen(&F)\tF11"},
      {0, nullptr},
      {ID_ZOOM_IN, "Zoom In(+)\tCtrl++"},
      {ID_ZOOM_OUT, "Zoom Out(-)\tCtrl+-"},
      {ID_FIT_PAGE, "Fit Page(&F)\tCtrl+0"},
      {ID_ACTUAL_SIZE, "Actual Size\tCtrl+1"},
      {0, nullptr},
      {ID_FIRST_PAGE, "First Page\tHome"},
      {ID_PREV_PAGE, "Prev Page\tPageUp"},
      {ID_NEXT_PAGE, "Next Page\tPageDown"},
      {ID_LAST_PAGE, "Last Page\tEnd"},
      {0, nullptr}}},
    {"Theme(&T)",
     {{ID_THEME_DARK, "Dark"},
      {ID_THEME_BLUE, "Blue"},
      {ID_THEME_SILVER, "Silver"},
      {ID_THEME_AQUA, "Aqua"},
      {ID_THEME_VS2010, "VS2010"},
      {ID_THEME_CLASSIC, "Classic"}}},
    {"Security(&S)",
     {{ID_VERIFY_SIGNATURE, "Verify Signature(&V)"},
      {0, nullptr},
      {ID_DOC_TIMESTAMP, "Doc Timestamp(&T)..."},
      {0, nullptr},
      {ID_SET_PASSWORD, "Set PDF Password(&E)..."},
      {ID_REMOVE_PASSWORD, "Remove PDF Password(&R)..."},
      {ID_CHANGE_PASSWORD, "Change PDF Password(&C)..."}}},
    {"Utility(&U)",
     {{ID_SAVE_AS_IMAGE, "Save as Image(&I)..."},
      {0, nullptr},
      {ID_PDF_MERGE, "PDF Merge(&M)..."},
      {ID_PDF_SPLIT, "PDF Split(&S)..."},
      {0, nullptr},
      {ID_EXTRACT_TEXT, "Extract Text(&T)..."}}},
    {"Language(&L)",
     {{ID_LANGUAGE_KOREAN, "Korean"},
      {ID_LANGUAGE_ENGLISH, "English"},
      {ID_LANGUAGE_JAPANESE, "Japanese"}}},
    {"Help(&H)",
     {{ID_HELP_MANUAL, "Manual(&M)\tF1"}, {0, nullptr}, {ID_APP_ABOUT, "About Viewer(&A)"}}},
};

// Text ids of the first six popups by position; the seventh keeps its text.
constexpr UINT kPopupTitleIds[] = {1030, 1034, 1153, 1113, 1045, 1046};

// glyph is the frame's icon code, looked up through IconGlyph. captionId stays on the button so
// ApplyLanguage can retitle it.
struct ToolButton {
  UINT command;  // 0: separator
  UINT glyph;
  UINT captionId;
};

// Zero entries become separators. A glyph code missing from IconGlyphTable is drawn as the code
// itself.
const ToolButton kToolButtons[] = {
    {ID_FILE_OPEN, 0xE8E5, 1020},
    {ID_FILE_PRINT_PDF, 0xE749, 1026},
    {0, 0, 0},
    {ID_ZOOM_IN, 0xE8A3, 1022},
    {ID_ZOOM_OUT, 0xEE49, 1021},
    {ID_FIT_PAGE, 0xE9A6, 1023},
    {ID_ACTUAL_SIZE, 0xE73F, 1027},
    {0, 0, 0},
    {ID_FIRST_PAGE, 0xE892, 1028},
    {ID_PREV_PAGE, 0xE76B, 1024},
    {ID_NEXT_PAGE, 0xE76C, 1025},
    {ID_LAST_PAGE, 0xE893, 1029},
    {0, 0, 0},
    {ID_VERIFY_SIGNATURE, 0xEB95, 1085},
};

struct ActivityItem {
  UINT glyph;
  UINT tipId;
};
// An item's position here is the index OnActivityClick receives and uses as the side panel's tab
// index.
const ActivityItem kActivityItems[] = {{0xE8A9, 1060}, {0xE718, 1061}, {0xEB95, 1062}};
constexpr int kActivityGlyphPixels = 22;

// The accelerator table: these keys run their commands whatever child has
// the focus. Plus and minus count only on the numeric keypad; those two are
// matched by the frame's key filter, as Qt's X11 platform leaves the keypad
// out when it matches shortcuts.
struct Accelerator {
  Qt::KeyboardModifiers modifiers;
  Qt::Key key;
  UINT id;
};
// Entries without the keypad flag become QShortcuts in CreateAccelerators. The keypad entries are
// only matched in KeypadAccelerator.
const Accelerator kAccelerators[] = {
    {Qt::ControlModifier, Qt::Key_O, ID_FILE_OPEN},
    {Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus, ID_ZOOM_IN},
    {Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus, ID_ZOOM_OUT},
    {Qt::ControlModifier, Qt::Key_0, ID_FIT_PAGE},
    {Qt::ControlModifier, Qt::Key_1, ID_ACTUAL_SIZE},
    {Qt::NoModifier, Qt::Key_Left, ID_PREV_PAGE},
    {Qt::NoModifier, Qt::Key_Right, ID_NEXT_PAGE},
    {Qt::NoModifier, Qt::Key_PageUp, ID_PREV_PAGE},
    {Qt::NoModifier, Qt::Key_PageDown, ID_NEXT_PAGE},
    {Qt::NoModifier, Qt::Key_Home, ID_FIRST_PAGE},
    {Qt::NoModifier, Qt::Key_End, ID_LAST_PAGE},
    {Qt::ControlModifier, Qt::Key_P, ID_FILE_PRINT_PDF},
    {Qt::NoModifier, Qt::Key_F11, ID_VIEW_FULLSCREEN},
    {Qt::NoModifier, Qt::Key_F1, ID_HELP_MANUAL},
};

// The command of a keypad accelerator that key is; 0 when none.
UINT KeypadAccelerator(const QKeyEvent* key) {
  // The modifiers must match exactly, so Ctrl+Shift with the keypad plus finds no command.
  if (!key->modifiers().testFlag(Qt::KeypadModifier)) return 0;
  for (const Accelerator& a : kAccelerators) {
    if (a.modifiers == key->modifiers() && a.key == key->key()) return a.id;
  }
  return 0;
}

// Text ids of the zoom, fit and page commands' menu items.
UINT NavigationTextId(UINT id) {
  // Only called for ids from ID_ZOOM_IN to ID_LAST_PAGE, so the default case stands for the one id
  // left over.
  switch (id) {
    case ID_ZOOM_IN:
      return 1037;
    case ID_ZOOM_OUT:
      return 1038;
    case ID_FIT_PAGE:
      return 1039;
    case ID_ACTUAL_SIZE:
      return 1040;
    case ID_FIRST_PAGE:
      return 1041;
    case ID_PREV_PAGE:
      return 1042;
    case ID_NEXT_PAGE:
      return 1043;
    default:
      return 1044;  // ID_LAST_PAGE
  }
}

// The theme commands: the theme each applies and its item's text id.
struct ThemeCommand {
  UINT id;
  const char* name;
  UINT textId;
};
const ThemeCommand kThemeCommands[] = {
    {ID_THEME_DARK, "dark", 1097},     {ID_THEME_BLUE, "blue", 1098},
    {ID_THEME_SILVER, "silver", 1099}, {ID_THEME_AQUA, "aqua", 1110},
    {ID_THEME_VS2010, "vs2010", 1111}, {ID_THEME_CLASSIC, "classic", 1112},
};

// Linear search over the six entries. It returns nullptr for any other id, which is how OnCommand
// and RunUpdateHandler tell theme commands apart.
const ThemeCommand* ThemeCommandOf(UINT id) {
  for (const ThemeCommand& command : kThemeCommands) {
    if (command.id == id) return &command;
  }
  return nullptr;
}

// The system's print dialog with a page range of the document's pages and
// copies; no selection or current page.
bool ShowPrintDialog(QPrinter& printer, int pageCount, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCollateCopies |
                    QAbstractPrintDialog::PrintPageRange);
  // Limits the page range the user can enter to 1 through pageCount.
  dialog.setMinMax(1, pageCount);
  return dialog.exec() == QDialog::Accepted;
}

// What went wrong in a print job, for the user; empty when nothing did.
QString PrintProblem(const PrintOutcome& outcome) {
  if (outcome.stopped) return {};  // the user's own choice
  // A job that never started yields one fixed line. Otherwise an interruption and the incomplete
  // pages may both be reported, one per line; for example, an interrupted job with pages 3 and 7
  // incomplete gives two lines, the second ending in "3, 7".
  if (outcome.notStarted)
    return QStringLiteral("The document could not be printed: the printer did not accept the job.");
  QStringList lines;
  if (outcome.interrupted) lines << QStringLiteral("Printing stopped before the job was complete.");
  if (!outcome.incompletePages.empty()) {
    QStringList pages;
    for (int page : outcome.incompletePages) pages << QString::number(page);
    lines << QStringLiteral("These pages could not be printed completely: ") +
                 pages.join(QStringLiteral(", "));
  }
  return lines.join(u'\n');
}

// Keys that leave full screen before anything else sees them.
bool IsFullScreenExitKey(const QKeyEvent* key) {
  // Only unmodified Escape and F11 count, so Shift+F11 or Ctrl+Escape go through the usual
  // handling.
  return key->modifiers() == Qt::NoModifier &&
         (key->key() == Qt::Key_Escape || key->key() == Qt::Key_F11);
}

// The frame's client area: it holds tool bar, activity bar and splitter,
// places them itself and shows the menu bar's colour between them.
class FrameClient : public QWidget {
 public:
  explicit FrameClient(CMainFrame* frame) : QWidget(frame), m_frame(frame) {}

 protected:
  // Every resize of the client lays out the bars and the splitter again through the frame.
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    m_frame->RecalcLayout();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Falls back to a fixed dark grey until the menu bar exists.
    painter.fillRect(rect(),
                     m_frame->m_wndMenuBar ? m_frame->m_wndMenuBar->m_clrBack : QColor(37, 37, 38));
  }

 private:
  CMainFrame* m_frame;
};

}  // namespace

// m_choosePrinter is the chooser that OnFilePrint calls; by default it shows the system print
// dialog with this window as parent.
CMainFrame::CMainFrame()
    : m_choosePrinter([this](QPrinter& printer, int pageCount) {
        return ShowPrintDialog(printer, pageCount, this);
      }) {
  // With WA_DeleteOnClose, Qt deletes the frame once it closes, so the frame must live on the
  // heap.
  setAttribute(Qt::WA_DeleteOnClose);
  // The bars do not slide into place: each step of such an animation lays
  // the whole window out again (and resizes the thumbnails) while the first
  // page is on its way.
  setAnimated(false);
}

// Clearing the waits also restores the override cursor if this frame still has one set.
CMainFrame::~CMainFrame() { ForgetPropertiesWaiting(); }

bool CMainFrame::Create(const QString& title) {
  setWindowTitle(title);
  // Restoring a maximised frame, or showing it where no window manager
  // maximises it, gives this rectangle rather than the smallest size the
  // bars allow.
  if (const QScreen* display = screen()) setGeometry(DefaultRect(display->availableGeometry()));
  // OnCreateClient must run first: the bars that OnCreate builds are parented to m_client, and the
  // activity bar it configures is created there.
  return OnCreateClient() && OnCreate();
}

QRect CMainFrame::DefaultRect(const QRect& available) {
  // Example: an available area of 1920x1040 at (0,0) gives 1440x780 placed at (240,130).
  const QSize size(available.width() * 3 / 4, available.height() * 3 / 4);
  return QRect(available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                            (available.height() - size.height()) / 2),
               size);
}

bool CMainFrame::OnCreateClient() {
  m_client = new FrameClient(this);
  setCentralWidget(m_client);
  // The splitter's first column is the side panel and its second is the page view; column 0
  // throughout this file means the panel.
  m_wndSplitter = new COvidexSplitterWnd(m_client);
  m_pSidePanel = new CSidePanel(m_wndSplitter);
  m_pSidePanel->SetFrame(this);
  m_wndSplitter->addWidget(m_pSidePanel);
  m_pView = new CPDFViewWnd(m_wndSplitter);
  m_pView->setObjectName(QStringLiteral("pageView"));
  m_pView->SetFrame(this);
  m_wndSplitter->addWidget(m_pView);
  // Pages the view shows go straight to the thumbnail model. A failed page copy refreshes the
  // status bar, whose pane 0 reports it.
  connect(m_pView, &CPDFViewWnd::PageShown, m_pSidePanel->m_thumbImages,
          &CThumbnailModel::PageShown);
  connect(m_pView, &CPDFViewWnd::PageCopyFailed, this, &CMainFrame::UpdateStatusBar);
  // Copy and the vertical arrows reach the page view whatever has the focus.
  qApp->installEventFilter(this);

  m_wndSplitter->m_nMinFirstColumn = m_nMinPanelWidth;
  m_wndSplitter->SetColumnInfo(0, m_nPanelWidth, m_nMinPanelWidth);
  m_wndSplitter->RecalcLayout();

  // Created here but configured and shown in CreateActivityBar, which therefore must run after
  // this. Index 0 matches the panel's first tab.
  m_wndActivityBar = new CActivityBar(m_client);
  m_wndActivityBar->m_activeIndex = 0;
  // Posted rather than called, so the language texts are applied from the event loop once creation
  // has finished.
  PostMessage(this, WM_APPLY_LANGUAGE, 0, 0);
  return true;
}

bool CMainFrame::OnCreate() {
  COvidexApp* app = AfxGetApp();
  // Falls back to "dark" when no application object exists.
  const QString theme = app ? app->m_strTheme : QStringLiteral("dark");
  // Applied once before the bars exist and again below once they do, because ApplyTheme skips any
  // bar that is still null.
  ApplyTheme(theme);
  CreateMenuBar();
  CreateToolBar();
  CreateActivityBar();
  CreateStatusBar();
  CreateAccelerators();
  ApplyTheme(theme);
  // Schedules a delayed switch to the panel's first tab. OnTimer performs it unless a tab click or
  // an activity click kills the timer first.
  SetTimer(ID_TIMER_STARTUP_TAB, kStartupTabDelayMs);
  // A tab the user picks in the first seconds stays: the start-up choice
  // only stands in for the user's.
  if (m_pSidePanel != nullptr)
    connect(m_pSidePanel->m_tabCtrl->tabBar(), &QTabBar::tabBarClicked, this,
            [this] { KillTimer(ID_TIMER_STARTUP_TAB); });
  return true;
}

void CMainFrame::CreateMenuBar() {
  m_wndMenuBar = new CDarkMenuBar(this);
  for (const Popup& popup : kMainMenu) {
    QMenu* menu = m_wndMenuBar->addMenu(QString::fromUtf8(popup.title));
    for (const MenuItem& item : popup.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromUtf8(item.text));
      const UINT id = item.id;
      // The command id is stored on the action. UpdatePopup and UpdateMenuTexts find items by it,
      // and 0 marks an action with no command.
      action->setData(id);
      // Only the initial state; it is refreshed each time the popup opens.
      action->setEnabled(IsCommandHandled(id));
      connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    // Before each popup shows, every item's state and text are pulled through UpdateCommandUI.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdatePopup(menu); });
  }
  setMenuBar(m_wndMenuBar);
}

void CMainFrame::UpdatePopup(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    // Separators and actions without a command id are skipped.
    if (action->isSeparator() || action->data().toUInt() == 0) continue;
    CMenuCmdUI ui(action);
    UpdateCommandUI(ui);
  }
}

void CMainFrame::CreateAccelerators() {
  for (const Accelerator& a : kAccelerators) {
    // Keypad entries are left to KeypadAccelerator in the key filter.
    if (a.modifiers.testFlag(Qt::KeypadModifier)) continue;
    auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(a.modifiers, a.key)), this);
    const UINT id = a.id;
    connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
  }
}

void CMainFrame::CreateToolBar() {
  m_wndToolBar = new COvidexToolBar(m_client);
  m_wndToolBar->setObjectName(QStringLiteral("toolBar"));
  m_wndToolBar->setProperty("controlId", IDC_TOOLBAR);
  for (const ToolButton& b : kToolButtons) {
    if (b.command == 0) {
      m_wndToolBar->AddSeparator();
      continue;
    }
    // The caption id is kept with the button so ApplyLanguage can retitle it later.
    m_wndToolBar->AddButton(b.command, b.glyph, b.captionId, langString(b.captionId));
  }
  // The tool bar pulls its button states through the frame's UpdateCommandUI.
  m_wndToolBar->SetFrame(this, [this](CCmdUI& ui) { UpdateCommandUI(ui); });
  m_wndToolBar->show();
}

void CMainFrame::CreateActivityBar() {
  m_wndActivityBar->setObjectName(QStringLiteral("activityBar"));
  m_wndActivityBar->setProperty("controlId", IDC_ACTIVITYBAR);
  m_wndActivityBar->SetFrame(this);
  // The font is invalid when the icon font file is missing, and DrawIconGlyph then draws nothing.
  m_wndActivityBar->m_font = IconFont(kActivityGlyphPixels);
  for (const ActivityItem& item : kActivityItems) {
    m_wndActivityBar->AddItem(item.glyph, langString(item.tipId));
  }
  m_wndActivityBar->show();
}

void CMainFrame::CreateStatusBar() {
  m_wndStatusBar = new QStatusBar(this);
  // Pane 0 goes into the stretching area with a factor of 1. The other panes become permanent
  // widgets on the right at their fixed widths.
  for (std::size_t i = 0; i < m_statusPanes.size(); ++i) {
    m_statusPanes[i] = new QLabel(m_wndStatusBar);
    if (kStatusPaneWidths[i] > 0) {
      m_statusPanes[i]->setFixedWidth(kStatusPaneWidths[i]);
      m_wndStatusBar->addPermanentWidget(m_statusPanes[i]);
    } else {
      m_wndStatusBar->addWidget(m_statusPanes[i], 1);
    }
  }
  setStatusBar(m_wndStatusBar);
}

QString CMainFrame::DocumentPath(const QString& given) {
  // A relative path becomes absolute against the current directory, so the title and the doc-tool
  // handover see one form of it; an empty path stays empty.
  return given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
}

bool CMainFrame::OpensAsPdf(const QString& path) {
  // Decided by extension alone, ignoring case: "a.PDF" opens, "a.pdf.bak" does not. The file's
  // content is not looked at here.
  return extensionOf(path).toLower() == QStringLiteral(".pdf");
}

void CMainFrame::OpenDocument(const QString& given) {
  if (m_pView == nullptr || m_pSidePanel == nullptr) return;
  const QString path = DocumentPath(given);
  if (!OpensAsPdf(path)) {
    AfxMessageBox(QStringLiteral("Unsupported file type. Please select a PDF file."),
                  MB_ICONWARNING);
    return;
  }
  // The view closes the open document before it reads the new file and may
  // ask for a password meanwhile: from here on nothing may draw from it.
  ForgetDocumentInPanel();
  // On success OnDocumentOpened records the path and rebuilds the panel. On failure the title and
  // the status bar fall back to showing no document.
  if (OpenInPageView(path)) {
    OnDocumentOpened(path);
  } else {
    // Nothing names the closed document any more.
    m_strFilePath.clear();
    UpdateTitle();
    UpdateStatusBar();
    // A file refused before it was read (too large, not a regular file)
    // says why on a second line.
    const QString reason = m_pView->LastOpenError();
    AfxMessageBox(QStringLiteral("Failed to open the PDF file.") +
                      (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason),
                  MB_ICONERROR);
  }
}

bool CMainFrame::OpenInPageView(const QString& path) { return m_pView->OpenFile(path); }

// Drops every reference the side panel holds to the document, along with pending signature waits.
// readingSignatures decides whether the rebuilt signature list shows the reading state.
void CMainFrame::ForgetDocumentInPanel(bool readingSignatures) {
  ForgetPropertiesWaiting();
  m_pSidePanel->ClearPanels();
  m_pSidePanel->m_doc = nullptr;
  m_pSidePanel->m_sigStates.clear();
  m_pSidePanel->m_readerFault = FieldReaderFault::None;
  m_pSidePanel->m_bReadingSignatures = readingSignatures;
  m_pSidePanel->BuildSignatureList();
}

void CMainFrame::OnDocumentOpened(const QString& path) {
  m_strFilePath = path;
  UpdateTitle();
  if (m_pSidePanel != nullptr && m_pView != nullptr) {
    // The signature list fills once the view's list-ready event arrives;
    // until then it says whether the signatures are being read.
    ForgetDocumentInPanel(m_pView->ReadingSignatures());
    FPDF_DOCUMENT doc = m_pView->m_doc;
    m_pSidePanel->m_doc = doc;
    if (doc != nullptr) {
      // The thumbnail size follows the panel's current width minus its scroll bar; a zero width
      // keeps the previous size.
      if (const int width = m_pSidePanel->width(); width > 0) {
        const QSize size = ThumbnailSizeFor(width, m_pSidePanel->ThumbnailScrollBarWidth());
        m_pSidePanel->m_thumbW = size.width();
        m_pSidePanel->m_thumbH = size.height();
      }
      m_pSidePanel->BuildThumbnails(doc);
      // Bookmarks are built only when the document has a top-level outline item.
      if (FPDF_BOOKMARK first = FPDFBookmark_GetFirstChild(doc, nullptr))
        m_pSidePanel->BuildBookmarks(doc, first, nullptr);
      m_pSidePanel->Layout();
    }
  }
  UpdateStatusBar();
}

bool CMainFrame::IsCommandHandled(UINT id) const {
  // A document tool counts as handled only when a runner is registered for its id in m_docTools.
  if (IsDocToolCommand(id)) return m_docTools.count(id) != 0;
  // Relies on the navigation ids running without gaps from ID_ZOOM_IN to ID_LAST_PAGE.
  if (id >= ID_ZOOM_IN && id <= ID_LAST_PAGE) return true;
  if (ThemeCommandOf(id) != nullptr) return true;
  switch (id) {
    case ID_FILE_OPEN:
    case ID_FILE_PRINT_PDF:
    case ID_VERIFY_SIGNATURE:
    case ID_HELP_MANUAL:
    case ID_APP_ABOUT:
    case ID_VIEW_SIDEPANEL:
    case ID_VIEW_FULLSCREEN:
    case ID_APP_EXIT:
    case ID_LANGUAGE_KOREAN:
    case ID_LANGUAGE_ENGLISH:
    case ID_LANGUAGE_JAPANESE:
      return true;
    default:
      return false;
  }
}

// Document tools and themes are handled before the switch; ids that reach the switch without a
// case are ignored.
void CMainFrame::OnCommand(UINT id) {
  if (IsDocToolCommand(id)) {
    OnDocTool(id);
    return;
  }
  if (const ThemeCommand* theme = ThemeCommandOf(id)) {
    ApplyTheme(QString::fromUtf8(theme->name));
    return;
  }
  switch (id) {
    case ID_FILE_OPEN:
      OnFileOpen();
      break;
    case ID_FILE_PRINT_PDF:
      OnFilePrint();
      break;
    case ID_VERIFY_SIGNATURE:
      OnVerifySignature();
      break;
    case ID_HELP_MANUAL:
      OnHelpManual();
      break;
    case ID_APP_ABOUT:
      OnAppAbout();
      break;
    case ID_ZOOM_IN:
      OnZoomIn();
      break;
    case ID_ZOOM_OUT:
      OnZoomOut();
      break;
    case ID_FIT_PAGE:
      OnFitPage();
      break;
    case ID_ACTUAL_SIZE:
      OnActualSize();
      break;
    case ID_PREV_PAGE:
      OnPrevPage();
      break;
    case ID_NEXT_PAGE:
      OnNextPage();
      break;
    case ID_FIRST_PAGE:
      OnFirstPage();
      break;
    case ID_LAST_PAGE:
      OnLastPage();
      break;
    case ID_VIEW_SIDEPANEL:
      OnViewSidePanel();
      break;
    case ID_VIEW_FULLSCREEN:
      OnViewFullscreen();
      break;
    case ID_APP_EXIT:
      // With WA_DeleteOnClose, closing also deletes the frame.
      close();
      break;
    case ID_LANGUAGE_KOREAN:
      OnLanguage(QStringLiteral("ko"));
      break;
    case ID_LANGUAGE_ENGLISH:
      OnLanguage(QStringLiteral("en"));
      break;
    case ID_LANGUAGE_JAPANESE:
      OnLanguage(QStringLiteral("ja"));
      break;
    default:
      break;
  }
}

void CMainFrame::UpdateCommandUI(CCmdUI& ui) const {
  // The update handler runs first and may set the text and the check mark. After it, unhandled
  // commands are always disabled and handled ones without a handler of their own are enabled.
  // Example: a doc-tool id with no registered runner goes through OnUpdateDocTools, which may
  // enable it, and is then disabled here.
  const bool hasUpdateHandler = RunUpdateHandler(ui);
  if (!IsCommandHandled(ui.m_nID)) {
    ui.Enable(false);
  } else if (!hasUpdateHandler) {
    ui.Enable(true);
  }
}

bool CMainFrame::RunUpdateHandler(CCmdUI& ui) const {
  const UINT id = ui.m_nID;
  // The range tests rely on the navigation, doc-tool and security ids each being contiguous.
  if (id >= ID_ZOOM_IN && id <= ID_LAST_PAGE) {
    OnUpdateNavigation(ui);
    return true;
  }
  if (id >= ID_SAVE_AS_IMAGE && id <= ID_EXTRACT_TEXT) {
    OnUpdateDocTools(ui);
    return true;
  }
  if (id >= ID_DOC_TIMESTAMP && id <= ID_CHANGE_PASSWORD) {
    OnUpdateSecurity(ui);
    return true;
  }
  if (ThemeCommandOf(id) != nullptr) {
    OnUpdateTheme(ui);
    return true;
  }
  switch (id) {
    case ID_FILE_OPEN:
      OnUpdateFileOpen(ui);
      return true;
    case ID_FILE_PRINT_PDF:
      OnUpdateFilePrint(ui);
      return true;
    case ID_VIEW_SIDEPANEL:
      OnUpdateViewSidePanel(ui);
      return true;
    case ID_VIEW_FULLSCREEN:
      OnUpdateViewFullscreen(ui);
      return true;
    case ID_APP_EXIT:
    case ID_HELP_MANUAL:
    case ID_APP_ABOUT:
      OnUpdateAppCommands(ui);
      return true;
    case ID_VERIFY_SIGNATURE:
      OnUpdateVerifySignature(ui);
      return true;
    default:
      return false;
  }
}

// Navigation and printing test for pages; the doc tools test HasDocument, the view's open
// document, instead.
bool CMainFrame::HasPages() const { return m_pView != nullptr && m_pView->m_nPageCount > 0; }

void CMainFrame::OnUpdateFileOpen(CCmdUI& ui) const {
  ui.Enable(true);
  ui.SetText(langString(1031));
}

void CMainFrame::OnUpdateFilePrint(CCmdUI& ui) const {
  ui.Enable(HasPages());
  ui.SetText(langString(1032));
}

void CMainFrame::OnUpdateNavigation(CCmdUI& ui) const {
  ui.Enable(HasPages());
  ui.SetText(langString(NavigationTextId(ui.m_nID)));
}

void CMainFrame::OnUpdateViewSidePanel(CCmdUI& ui) const {
  ui.SetCheck(m_bPanelVisible);
  ui.SetText(langString(1035));
}

void CMainFrame::OnUpdateViewFullscreen(CCmdUI& ui) const {
  ui.SetCheck(m_bFullScreen);
  ui.SetText(langString(1036));
}

void CMainFrame::OnUpdateAppCommands(CCmdUI& ui) const {
  // Exit takes text 1033, Manual 1047 and every other id 1048. An empty lookup keeps the item's
  // current text.
  const UINT textId = ui.m_nID == ID_APP_EXIT ? 1033 : ui.m_nID == ID_HELP_MANUAL ? 1047 : 1048;
  const QString text = langString(textId);
  if (!text.isEmpty()) ui.SetText(text);
}

void CMainFrame::OnUpdateVerifySignature(CCmdUI& ui) const {
  ui.Enable(m_pView != nullptr && !m_pView->m_sigList.empty());
  ui.SetText(langString(1071));
}

void CMainFrame::OnUpdateTheme(CCmdUI& ui) const {
  const ThemeCommand* theme = ThemeCommandOf(ui.m_nID);
  if (theme == nullptr) return;
  const COvidexApp* app = AfxGetApp();
  // Checked only for the theme whose name equals the theme stored in the application.
  ui.SetCheck(app != nullptr && app->m_strTheme == QString::fromUtf8(theme->name));
  const QString text = langString(theme->textId);
  if (!text.isEmpty()) ui.SetText(text);
}

void CMainFrame::OnUpdateDocTools(CCmdUI& ui) const { ui.Enable(HasDocument()); }

void CMainFrame::OnUpdateSecurity(CCmdUI& ui) const {
  // The time-stamp command stays enabled without a document; the other security commands need one
  // open.
  ui.Enable(ui.m_nID == ID_DOC_TIMESTAMP || HasDocument());
}

void CMainFrame::OnFileOpen() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(FileDialogFilters(langString(1004)));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) OpenDocument(chosen.first());
}

void CMainFrame::OnZoomIn() {
  if (m_pView == nullptr) return;
  // SetZoom receives the current zoom times the step.
  m_pView->SetZoom(m_pView->m_zoom * pagegeom::kZoomInStep);
  UpdateStatusBar();
}

void CMainFrame::OnZoomOut() {
  if (m_pView == nullptr) return;
  m_pView->SetZoom(m_pView->m_zoom * pagegeom::kZoomOutStep);
  UpdateStatusBar();
}

void CMainFrame::OnFitPage() {
  if (m_pView == nullptr) return;
  m_pView->FitPage();
  UpdateStatusBar();
}

void CMainFrame::OnActualSize() {
  if (m_pView == nullptr) return;
  // 1.0 is actual size, which the status pane shows as 100.
  m_pView->SetZoom(1.0f);
  UpdateStatusBar();
}

void CMainFrame::OnPrevPage() {
  if (m_pView == nullptr) return;
  // GoToPage receives current minus one as it is. The thumbnail and the status bar then follow
  // m_nCurPage as the view leaves it.
  m_pView->GoToPage(m_pView->m_nCurPage - 1);
  ShowTurnedPage(m_pView->m_nCurPage);
}

void CMainFrame::OnNextPage() {
  if (m_pView == nullptr) return;
  m_pView->GoToPage(m_pView->m_nCurPage + 1);
  ShowTurnedPage(m_pView->m_nCurPage);
}

void CMainFrame::OnLastPage() {
  if (m_pView == nullptr) return;
  m_pView->GoToPage(m_pView->m_nPageCount - 1);
  ShowTurnedPage(m_pView->m_nCurPage);
}

void CMainFrame::OnFirstPage() {
  if (m_pView == nullptr) return;
  m_pView->GoToFirstPage();
  ShowTurnedPage(0);
}

void CMainFrame::ShowTurnedPage(int page) {
  SyncThumbnailSelection(page);
  UpdateStatusBar();
}

void CMainFrame::OnViewSidePanel() {
  if (m_wndSplitter == nullptr || m_pSidePanel == nullptr) return;
  // A zero column width means the panel is hidden. Restoring it also lights the activity item of
  // the tab the panel shows.
  if (m_wndSplitter->GetColumnWidth(0) <= 0) {
    RestorePanel();
    m_wndActivityBar->m_activeIndex = m_pSidePanel->m_tabCtrl->currentIndex();
  } else {
    CollapsePanel();
  }
  m_wndActivityBar->update();
  m_wndSplitter->RecalcLayout();
}

void CMainFrame::OnViewFullscreen() {
  if (m_bFullScreen) {
    LeaveFullScreen();
  } else {
    EnterFullScreen();
  }
  LayoutChildren();
}

void CMainFrame::EnterFullScreen() {
  // The previous state is saved so LeaveFullScreen knows whether to return to a normal window.
  m_wpPrev = windowState();
  for (QWidget* bar :
       {static_cast<QWidget*>(m_wndMenuBar), static_cast<QWidget*>(m_wndToolBar),
        static_cast<QWidget*>(m_wndActivityBar), static_cast<QWidget*>(m_wndStatusBar)}) {
    if (bar != nullptr) bar->hide();
  }
  // The panel only makes room: it is still the one shown afterwards.
  if (m_bPanelVisible) {
    // Saved so leaving full screen restores the same width.
    m_nPanelWidth = m_wndSplitter->GetColumnWidth(0);
    m_wndSplitter->m_bFirstColumnHidden = true;
    m_wndSplitter->SetColumnInfo(0, 0, 0);
    m_wndSplitter->RecalcLayout();
  }
  // Full screen here means a maximised window without bars, not Qt's full-screen state.
  showMaximized();
  m_bFullScreen = true;
}

void CMainFrame::LeaveFullScreen() {
  for (QWidget* bar :
       {static_cast<QWidget*>(m_wndMenuBar), static_cast<QWidget*>(m_wndToolBar),
        static_cast<QWidget*>(m_wndActivityBar), static_cast<QWidget*>(m_wndStatusBar)}) {
    if (bar != nullptr) bar->show();
  }
  if (m_bPanelVisible) {
    m_wndSplitter->m_bFirstColumnHidden = false;
    // The width saved on entering full screen comes back with the usual minimum.
    m_wndSplitter->SetColumnInfo(0, m_nPanelWidth, m_nMinPanelWidth);
    m_wndSplitter->RecalcLayout();
  }
  // Back to the state full screen came from. A maximised frame stays as it
  // is: giving it a geometry as well would race the window manager, which
  // keeps it maximised while Qt would draw at the geometry asked for.
  if (!m_wpPrev.testFlag(Qt::WindowMaximized)) showNormal();
  m_bFullScreen = false;
  // RecalcLayout also posts a repaint of the client area.
  RecalcLayout();
}

bool CMainFrame::HasDocument() const { return m_pView != nullptr && m_pView->m_document.IsOpen(); }

bool CMainFrame::IsDocToolCommand(UINT id) {
  return (id >= ID_SAVE_AS_IMAGE && id <= ID_EXTRACT_TEXT) ||
         (id >= ID_DOC_TIMESTAMP && id <= ID_CHANGE_PASSWORD);
}

void CMainFrame::OnDocTool(UINT id) {
  const auto runner = m_docTools.find(id);
  if (runner == m_docTools.end()) return;
  // The time-stamp dialog itself says that no file is open.
  if (id != ID_DOC_TIMESTAMP && !HasDocument()) return;
  // The runner receives the frame and a handover built now from the view's document, pages and
  // path.
  runner->second(*this, MakeDocToolHandover(id));
}

DocToolHandover CMainFrame::MakeDocToolHandover(UINT id) const {
  DocToolHandover handover;
  if (m_pView != nullptr) {
    handover.doc = m_pView->m_doc;
    // document is set only for an open document, while doc is copied in every case.
    if (m_pView->m_document.IsOpen()) handover.document = &m_pView->m_document;
    handover.currentPage = m_pView->m_nCurPage;
    handover.pageCount = m_pView->m_nPageCount;
  }
  handover.filePath = m_strFilePath;
  switch (id) {
    case ID_SET_PASSWORD:
      // mode tells the password tool which action to run: 1 sets, 0 removes and 2 changes. Other
      // commands keep the handover's default.
      handover.mode = 1;
      break;
    case ID_REMOVE_PASSWORD:
      handover.mode = 0;
      break;
    case ID_CHANGE_PASSWORD:
      handover.mode = 2;
      break;
    default:
      break;
  }
  return handover;
}

void CMainFrame::OnLanguage(const QString& code) {
  COvidexApp* app = AfxGetApp();
  if (app == nullptr) return;
  // A language without a file runs with the built-in texts but is not stored.
  if (app->LoadLanguage(code)) {
    app->WriteProfileString(QStringLiteral("Settings"), QStringLiteral("Language"), code);
  }
  // Texts are reapplied even when no language file was loaded.
  ApplyLanguage();
}

void CMainFrame::ApplyTheme(const QString& name) {
  themes::SetDefaultManager(themes::VisualManagerFor(name));
  COvidexApp* app = AfxGetApp();
  if (app != nullptr) app->m_strTheme = name;
  // Every theme except classic asks for a dark title bar.
  platform::SetDarkTitleBar(this, name != QStringLiteral("classic"));
  if (m_wndToolBar != nullptr) m_wndToolBar->SetTheme(name);
  if (m_wndActivityBar != nullptr) {
    m_wndActivityBar->m_colors = themes::ActivityBarColorsFor(name);
    m_wndActivityBar->update();
  }
  if (m_wndMenuBar != nullptr) ApplyMenuBarTheme(name);
  // Every call stores the theme, including both calls made during creation.
  if (app != nullptr)
    app->WriteProfileString(QStringLiteral("Settings"), QStringLiteral("Theme"), name);
  update();
  // The client area between the bars shows the menu bar's colour.
  if (m_client != nullptr) m_client->update();
}

void CMainFrame::ApplyMenuBarTheme(const QString& name) {
  const themes::MenuBarColors colors = themes::MenuBarColorsFor(name);
  m_wndMenuBar->m_clrBack = colors.back;
  m_wndMenuBar->m_clrHot = colors.hot;
  m_wndMenuBar->m_clrText = colors.text;
  m_wndMenuBar->m_clrHotText = colors.hotText;
  m_wndMenuBar->SetMenuPalette(themes::MenuPaletteFor(name));
  m_wndMenuBar->repaint();
  // The application style gets the menu bar colour only when it is the dark visual manager.
  if (auto* manager = qobject_cast<CDarkVisualManager*>(QApplication::style()))
    manager->m_clrMenuBar = colors.back;
}

void CMainFrame::OnFilePrint() {
  if (!HasPages() || m_pView->m_doc == nullptr) return;
  QPrinter printer(QPrinter::PrinterResolution);
  printer.setDocName(QStringLiteral("Ovidex Document"));
  // A missing chooser or a cancelled dialog ends here without printing.
  if (!m_choosePrinter || !m_choosePrinter(printer, m_pView->m_nPageCount)) return;
  // The page count is read again: the dialog ran its own event loop.
  if (!HasPages()) return;
  UsePrintResolution(printer);
  // The page list comes from the printer's settings; an empty list prints nothing.
  const std::vector<int> pages = PrintSequence(printer, m_pView->m_nPageCount);
  if (pages.empty()) return;
  PrintOutcome outcome;
  {
    // The pages' copies are waited for with the window answering, and a
    // copier that fails is waited for once in the job.
    tooldlg::InterfaceJob job(this, 1026);
    const PageCopyJob copies(m_pView->m_document.DecidedPages(),
                             [&job](const auto& ready) { return job.WaitUntil(ready); });
    // The job and copy objects end with this block, before any problem is shown.
    outcome = PrintPages(m_pView->m_document, pages, printer, kMaxPrintBandBytes, &job.Progress());
  }
  const QString problem = PrintProblem(outcome);
  if (!problem.isEmpty()) AfxMessageBox(problem, MB_ICONERROR);
}

void CMainFrame::OnHelpManual() {
  CManualDlg dlg(this);
  dlg.exec();
}

void CMainFrame::OnAppAbout() {
  CAboutDlg dlg(this);
  dlg.exec();
}

int CMainFrame::ChooseSignature() {
  if (m_pView == nullptr || m_pView->m_sigList.empty()) return -1;
  CSigSelectDlg dlg(this);
  dlg.m_pRecords = &m_pView->m_sigList;
  dlg.m_strLang = AfxGetApp() ? AfxGetApp()->m_langCode : QString();
  // Returns -1 when there are no signatures or the choice is cancelled, and otherwise the selected
  // position in the signature list.
  return dlg.exec() == QDialog::Accepted ? dlg.m_nSelected : -1;
}

void CMainFrame::OnVerifySignature() {
  const int chosen = ChooseSignature();
  if (chosen < 0) return;
  RequestSignatureProperties(chosen);
}

void CMainFrame::RequestSignatureProperties(int position) {
  if (m_pView == nullptr) return;
  CSignatureList& list = m_pView->m_sigList;
  if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return;
  const SignatureRecord& record = list[static_cast<std::size_t>(position)];
  // A signature whose byte range was refused is not verified; its properties show the range fault
  // straight away.
  if (record.rangeFault != signedrange::RangeFault::None) {
    ShowSignatureProperties(position);
    return;
  }
  // A second click on a signature that waits starts nothing more.
  if (m_propertiesWaiting.count(record.index) != 0) return;
  // The verification may wait on a CRL server for long: the window must go
  // on painting. Without a worker to report through, it runs here as before.
  if (!list.VerifyInBackground(position)) {
    ShowSignatureProperties(position);
    return;
  }
  // Keyed by the signature's index, not its list position. SignatureVerified receives that index
  // and looks the position up again.
  m_propertiesWaiting.insert(record.index);
  UpdateWaitCursor();
}

void CMainFrame::SignatureVerified(int index) {
  // A wait of a document that has gone was forgotten with it.
  if (m_propertiesWaiting.erase(index) == 0 || m_pView == nullptr) return;
  UpdateWaitCursor();
  ShowSignatureProperties(m_pView->m_sigList.PositionOf(index));
}

void CMainFrame::ForgetPropertiesWaiting() {
  m_propertiesWaiting.clear();
  UpdateWaitCursor();
}

// Tracks whether this frame pushed an override cursor, so each set and restore stay paired however
// often the waits change.
void CMainFrame::UpdateWaitCursor() {
  const bool waiting = !m_propertiesWaiting.empty();
  if (waiting == m_waitCursorShown) return;
  m_waitCursorShown = waiting;
  if (waiting)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ShowSignatureProperties(int position) {
  if (m_pView == nullptr) return;
  const CSignatureList& list = m_pView->m_sigList;
  if (position >= 0 && static_cast<std::size_t>(position) < list.size() &&
      list[static_cast<std::size_t>(position)].rangeFault != signedrange::RangeFault::None) {
    // The bytes its /ByteRange names are not what was signed: the library
    // would only find them altered. Why the range was refused is the verdict.
    // In the interface's language, named as the side panel names it.
    const SignatureRecord& record = list[static_cast<std::size_t>(position)];
    const QString language = AppLanguage();
    const QString fault = QString::fromStdU16String(
        signedrange::RangeFaultText(record.rangeFault, language.toStdU16String()));
    // The text is the panel's label prefix with the one-based signature number, followed by the
    // fault text. GapNotContents is shown as a warning and every other fault as an error.
    MessageBoxW(this,
                SignaturePageTextsFor(language).labelPrefix + QString::number(record.index + 1) +
                    QStringLiteral("\n\n") + fault,
                SignaturePropertiesTitle(language),
                record.rangeFault == signedrange::RangeFault::GapNotContents ? MB_ICONWARNING
                                                                             : MB_ICONERROR);
    return;
  }
  const std::u16string language = AppLanguage().toStdU16String();
  list.ShowDialog(position, static_cast<QWidget*>(this), language.c_str());
}

void CMainFrame::UpdateTitle() {
  // Example: with string 1001 as T and the path /tmp/a.pdf, the title is "T - /tmp/a.pdf".
  setWindowTitle(m_strFilePath.isEmpty()
                     ? langString(1001)
                     : langString(1001) + QStringLiteral(" - ") + m_strFilePath);
}

void CMainFrame::ApplyLanguage() {
  // The open document's path stays in the title: at start-up the language
  // arrives after the command-line file was opened.
  UpdateTitle();
  UpdateMenuTexts();
  if (m_wndToolBar != nullptr) {
    for (std::size_t i = 0; i < m_wndToolBar->m_buttons.size(); ++i) {
      const UINT captionId = m_wndToolBar->m_buttons[i].captionId;
      // Buttons with caption id 0 keep their text.
      if (captionId != 0) m_wndToolBar->SetCaption(i, langString(captionId));
    }
    m_wndToolBar->update();
  }
  if (m_wndActivityBar != nullptr) {
    auto& items = m_wndActivityBar->m_items;
    // Bounded by both lists, so a bar with a different item count never indexes past either of
    // them.
    for (std::size_t i = 0; i < items.size() && i < std::size(kActivityItems); ++i) {
      items[i].tip = langString(kActivityItems[i].tipId);
    }
  }
  if (m_pSidePanel != nullptr) {
    // Each tab gets its text id with a fallback text for when the lookup gives nothing.
    m_pSidePanel->SetTabText(0, 1060, QStringLiteral("미리보기"));
    m_pSidePanel->SetTabText(1, 1061, QStringLiteral("북마크"));
    m_pSidePanel->SetTabText(2, 1062, QStringLiteral("전자서명"));
    m_pSidePanel->Layout();
    m_pSidePanel->m_tabCtrl->update();
    m_pSidePanel->m_language = AppLanguage();
    // The signature page's own texts follow the language.
    if (!m_pSidePanel->m_sigStates.empty() || m_pSidePanel->m_bReadingSignatures ||
        m_pSidePanel->m_readerFault != FieldReaderFault::None)
      m_pSidePanel->BuildSignatureList();
  }
  UpdateStatusBar();
}

void CMainFrame::UpdateMenuTexts() {
  if (m_wndMenuBar == nullptr) return;
  const QList<QAction*> popups = m_wndMenuBar->actions();
  // Popups past the sixth keep their titles, and an empty lookup keeps the current title.
  for (int i = 0; i < popups.size() && i < static_cast<int>(std::size(kPopupTitleIds)); ++i) {
    const QString text = langString(kPopupTitleIds[i]);
    if (!text.isEmpty()) popups[i]->setText(text);
  }
  // Items are found by the command of their popup's first item, as the
  // language files know them.
  const auto retextPopupStartingWith = [&](UINT first,
                                           std::initializer_list<std::pair<UINT, UINT>> texts) {
    for (QAction* popup : popups) {
      QMenu* menu = popup->menu();
      if (menu == nullptr || menu->actions().isEmpty()) continue;
      // A popup is matched by the command stored on its first item. Only the first match is
      // retexted, and the search then stops.
      if (menu->actions().first()->data().toUInt() != first) continue;
      for (QAction* item : menu->actions()) {
        for (const auto& [command, textId] : texts) {
          const QString text = langString(textId);
          if (item->data().toUInt() == command && !text.isEmpty()) item->setText(text);
        }
      }
      return;
    }
  };
  retextPopupStartingWith(ID_SAVE_AS_IMAGE, {{ID_SAVE_AS_IMAGE, 1114},
                                             {ID_PDF_MERGE, 1115},
                                             {ID_PDF_SPLIT, 1116},
                                             {ID_EXTRACT_TEXT, 1117}});
  retextPopupStartingWith(ID_VERIFY_SIGNATURE, {{ID_VERIFY_SIGNATURE, 1071},
                                                {ID_DOC_TIMESTAMP, 1154},
                                                {ID_SET_PASSWORD, 1155},
                                                {ID_REMOVE_PASSWORD, 1156},
                                                {ID_CHANGE_PASSWORD, 1157}});
  m_wndMenuBar->update();
}

void CMainFrame::UpdateStatusBar() {
  if (m_wndStatusBar == nullptr || m_pView == nullptr) return;
  // With no pages, pane 0 shows the idle text and the other panes are cleared. The notice flag is
  // reset so the next document starts without a notice.
  if (m_pView->m_nPageCount <= 0) {
    m_statusPanes[0]->setText(langString(1002));
    m_bStatusNotice = false;
    m_statusPanes[1]->clear();
    m_statusPanes[2]->clear();
    return;
  }
  // Pane 0 says when the signatures were read without the form-field
  // reader, else when the pages are drawn without their copies, and is
  // ready again with the next document.
  QString notice = SignatureReadNotice(m_pView->m_sigList.ReaderFault());
  if (notice.isEmpty()) notice = PageCopyNotice(m_pView->PageCopyFaultShown());
  if (!notice.isEmpty()) {
    m_statusPanes[0]->setText(notice);
  } else if (m_bStatusNotice) {
    m_statusPanes[0]->setText(langString(1002));
  }
  m_bStatusNotice = !notice.isEmpty();
  // Wide enough for any page count of up to seven digits in this language.
  const QString widestPage = FormatLangText(langString(1003), {9999999, 9999999});
  const int pageWidth = m_statusPanes[1]->fontMetrics().horizontalAdvance(widestPage) +
                        2 * m_statusPanes[1]->margin() + kStatusPanePadding;
  m_statusPanes[1]->setFixedWidth(std::max(kStatusPaneWidths[1], pageWidth));
  m_statusPanes[1]->setText(
      FormatLangText(langString(1003), {m_pView->m_nCurPage + 1, m_pView->m_nPageCount}));
  m_statusPanes[2]->setText(
      FormatLangText(langString(1008), {static_cast<long long>(m_pView->m_zoom * 100)}));
}

QString CMainFrame::GetPaneText(int pane) const {
  // Out-of-range or not-yet-created panes give an empty text.
  if (pane < 0 || pane >= static_cast<int>(m_statusPanes.size()) || !m_statusPanes[pane]) {
    return {};
  }
  return m_statusPanes[pane]->text();
}

void CMainFrame::RecalcLayout() {
  LayoutChildren();
  // Posted, so the client repaints from the event loop after this layout. It is skipped while
  // creation has not yet made the menu bar.
  if (m_wndMenuBar != nullptr) PostMessage(this, WM_LAYOUT_CHANGED, 0, 0);
}

void CMainFrame::LayoutChildren() {
  // Menu bar and status bar sit outside the client widget already.
  if (m_client == nullptr) return;
  // Example: a 1000x700 client gives the tool bar 1000x86 at the top, the activity bar 44x614 at
  // (0,86) and the splitter 956x614 at (44,86). In full screen the splitter takes the whole
  // client, and a client not yet sized places nothing.
  int left = 0;
  int top = 0;
  int width = m_client->width();
  int height = m_client->height();
  if (width <= 0 || height <= 0) return;
  if (m_wndToolBar != nullptr && !m_bFullScreen) {
    m_wndToolBar->setGeometry(left, top, width, kToolBarHeight);
    height = std::max(0, height - kToolBarHeight);
    top += kToolBarHeight;
  }
  if (m_wndActivityBar != nullptr && !m_bFullScreen) {
    m_wndActivityBar->setGeometry(left, top, kActivityBarWidth, height);
    width = std::max(0, width - kActivityBarWidth);
    left += kActivityBarWidth;
  }
  if (m_wndSplitter != nullptr) m_wndSplitter->setGeometry(left, top, width, height);
}

bool CMainFrame::event(QEvent* e) {
  // Messages posted with PostMessage arrive as this event type. They are dispatched here and
  // always consumed.
  if (e->type() == platform::PostedMessageEvent::eventType()) {
    auto* m = static_cast<platform::PostedMessageEvent*>(e);
    OnWindowMessage(m->message(), m->wParam(), m->lParam());
    return true;
  }
  return QMainWindow::event(e);
}

LRESULT CMainFrame::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APPLY_LANGUAGE:
      return OnApplyLanguage();
    case WM_LAYOUT_CHANGED:
      return OnLayoutChanged();
    case WM_ACTIVITY_CLICK:
      return OnActivityClick(wParam);
    case WM_GOTO_PAGE:
      return OnGotoPage(wParam, lParam);
    case WM_SIGNATURE_EVENT:
      return OnSignatureEvent(wParam, lParam);
    case WM_COMMAND:
      OnCommand(static_cast<UINT>(wParam));
      return 0;
    default:
      return 0;
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  const auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees every object in the application; only widgets inside this window are handled.
  if (widget == nullptr || widget->window() != this) return QMainWindow::eventFilter(watched, e);
  if (e->type() == QEvent::ShortcutOverride && m_bFullScreen &&
      IsFullScreenExitKey(static_cast<QKeyEvent*>(e))) {
    // Full screen takes these keys as a key press, ahead of the accelerators.
    e->accept();
    return true;
  }
  // A handled key press is swallowed before the widget that has the focus sees it.
  if (e->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent*>(e))) return true;
  return QMainWindow::eventFilter(watched, e);
}

bool CMainFrame::PreTranslateKey(const QKeyEvent* key) {
  if (m_bFullScreen && IsFullScreenExitKey(key)) {
    OnViewFullscreen();
    return true;
  }
  if (const UINT id = KeypadAccelerator(key)) {
    OnCommand(id);
    return true;
  }
  if (m_pView == nullptr) return false;
  // The page view handles the key first; when it does not, Up and Down are still swallowed.
  if (m_pView->PreTranslateMessage(key)) return true;
  // The vertical arrows stay the page view's even when the page fits.
  return key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
}

LRESULT CMainFrame::OnGotoPage(WPARAM page, LPARAM alreadyShown) {
  if (m_pView == nullptr) return 0;
  // The page view reports pages it turned itself: turning again would throw
  // away scrolling done since.
  if (alreadyShown != 1) m_pView->GoToPage(static_cast<int>(page));
  SyncThumbnailSelection(static_cast<int>(page));
  UpdateStatusBar();
  return 0;
}

void CMainFrame::SyncThumbnailSelection(int page) {
  if (m_pSidePanel != nullptr) m_pSidePanel->SelectThumbnail(page);
}

LRESULT CMainFrame::OnSignatureEvent(WPARAM wParam, LPARAM lParam) {
  if (m_pView == nullptr || m_pSidePanel == nullptr) return 0;
  const SignatureEvent e = sigevents::Decode(wParam, lParam);
  switch (e.kind) {
    case SignatureEventKind::ListReady:
      // The panel's reading flag is taken from the view again before the states are refreshed.
      m_pSidePanel->m_bReadingSignatures = m_pView->ReadingSignatures();
      m_pSidePanel->RefreshSignatureStates(m_pView->m_sigList, AppLanguage());
      UpdateStatusBar();  // a list read without the field reader says so there too
      break;
    case SignatureEventKind::Result:
      // Only that signature's item changes: rebuilding every item for each
      // result would grow with the square of the signature count.
      m_pSidePanel->RefreshSignatureState(m_pView->m_sigList, e.index);
      break;
    case SignatureEventKind::IconClicked:
      RequestSignatureProperties(m_pView->m_sigList.PositionOf(e.index));
      break;
    case SignatureEventKind::Verified:
      SignatureVerified(e.index);
      break;
  }
  return 0;
}

QString CMainFrame::AppLanguage() const {
  const QString code = AfxGetApp() ? AfxGetApp()->m_langCode : QString();
  return code.isEmpty() ? QStringLiteral("ko") : code;
}

LRESULT CMainFrame::OnApplyLanguage() {
  ApplyLanguage();
  update();
  return 0;
}

LRESULT CMainFrame::OnLayoutChanged() {
  if (m_client != nullptr) m_client->update();
  return 0;
}

void CMainFrame::CollapsePanel() {
  m_nPanelWidth = m_wndSplitter->GetColumnWidth(0);
  m_wndSplitter->m_bFirstColumnHidden = true;
  m_wndSplitter->SetColumnInfo(0, 0, 0);
  m_bPanelVisible = false;
  m_wndActivityBar->m_activeIndex = -1;
}

void CMainFrame::RestorePanel() {
  m_wndSplitter->m_bFirstColumnHidden = false;
  m_wndSplitter->SetColumnInfo(0, m_nPanelWidth, m_nMinPanelWidth);
  m_bPanelVisible = true;
}

LRESULT CMainFrame::OnActivityClick(WPARAM item) {
  if (m_pSidePanel == nullptr) return 0;
  const int index = static_cast<int>(item);
  KillTimer(ID_TIMER_STARTUP_TAB);  // the user's choice of tab stands
  const int width = m_wndSplitter->GetColumnWidth(0);
  // Clicking the item of the tab already shown hides the panel. Any other click shows the panel if
  // it is hidden and switches to that tab.
  if (width > 0 && index == m_pSidePanel->m_tabCtrl->currentIndex()) {
    CollapsePanel();
  } else {
    if (width == 0) RestorePanel();
    m_pSidePanel->m_tabCtrl->setCurrentIndex(index);
    m_wndActivityBar->m_activeIndex = index;
  }
  m_wndActivityBar->update();
  m_wndSplitter->RecalcLayout();
  return 0;
}

void CMainFrame::SetTimer(UINT id, int milliseconds) {
  // Setting an id again replaces its previous timer, so each id has at most one Qt timer at a
  // time.
  KillTimer(id);
  // m_timers maps Qt's timer id to the frame's own id.
  m_timers[startTimer(milliseconds)] = id;
}

void CMainFrame::KillTimer(UINT id) {
  // Only the first entry with that id is removed; SetTimer ensures there is never more than one.
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->second == id) {
      killTimer(it->first);
      m_timers.erase(it);
      return;
    }
  }
}

bool CMainFrame::IsTimerSet(UINT id) const {
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [id](const auto& entry) { return entry.second == id; });
}

void CMainFrame::timerEvent(QTimerEvent* e) {
  auto it = m_timers.find(e->timerId());
  // Timer ids not found in m_timers are passed on to the base class.
  if (it == m_timers.end()) {
    QMainWindow::timerEvent(e);
    return;
  }
  OnTimer(it->second);
}

void CMainFrame::OnTimer(UINT id) {
  if (id != ID_TIMER_STARTUP_TAB) return;
  // Qt timers repeat, so the start-up timer is killed on its first firing and the tab switch
  // happens once.
  KillTimer(id);
  if (m_pSidePanel != nullptr) m_pSidePanel->m_tabCtrl->setCurrentIndex(0);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  UpdateStatusBar();
}
