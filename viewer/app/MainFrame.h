// The program's only top-level window: menu bar, tool bar, activity bar, the
// splitter with side panel and page view, and the status bar. It is the hub
// of the posted messages between the viewer's windows.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "platform/PostMessage.h"
#include "viewer/app/DocTools.h"

class QKeyEvent;
class QLabel;
class QMenu;
class QPrinter;
class CCmdUI;
class QStatusBar;
class CActivityBar;
class CDarkMenuBar;
class COvidexSplitterWnd;
class COvidexToolBar;
class CPDFViewWnd;
class CSidePanel;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  CMainFrame();
  ~CMainFrame() override;

  // Creates the client area and the bars and gives the frame its default
  // rectangle; the texts follow once the posted WM_APPLY_LANGUAGE arrives.
  bool Create(const QString& title);
  // The frame's normal (not maximised) geometry on a screen with that
  // available area: three quarters of it each way, centred.
  static QRect DefaultRect(const QRect& available);

  // The path a document given as given opens at: absolute (the tools derive
  // folders and names from it, and the current folder may change while it
  // is open).
  static QString DocumentPath(const QString& given);
  // Whether path names a file of the kind the viewer opens.
  static bool OpensAsPdf(const QString& path);
  // Opens a PDF file in the page view in place of the open document; all
  // feedback goes to message boxes. A relative path is taken from the current
  // folder and kept absolute.
  void OpenDocument(const QString& path);
  void OnDocumentOpened(const QString& path);

  void OnCommand(UINT id);
  bool IsCommandHandled(UINT id) const;
  // Runs the update handler of command ui.m_nID (for menu items before their
  // popup shows, for tool-bar buttons at every poll); a command that nothing
  // handles ends disabled.
  void UpdateCommandUI(CCmdUI& ui) const;

  void ApplyTheme(const QString& name);
  // Runs the signature-selection dialog over the open document's
  // signatures: the chosen record's position, or -1 when cancelled or there
  // is none.
  int ChooseSignature();
  // Asks for the properties of the record at that position: a refused
  // /ByteRange says why at once; otherwise the signature is verified off the
  // UI thread under a wait cursor, and its dialog comes when that is done
  // (SignatureVerified). A signature already waiting is not asked again.
  void RequestSignatureProperties(int position);
  // The verification library's properties dialog for the record at that
  // position of the open document's signature list, in the app's language.
  void ShowSignatureProperties(int position);
  // The signatures (by index) whose properties wait for their verification.
  const std::set<int>& PropertiesWaiting() const { return m_propertiesWaiting; }
  void ApplyLanguage();
  // The application title, and " - " and the open document's path if any.
  void UpdateTitle();
  void UpdateMenuTexts();
  void UpdateStatusBar();
  // Marks the page's thumbnail selected and scrolls it into view.
  void SyncThumbnailSelection(int page);
  void LayoutChildren();
  void RecalcLayout();

  void OnTimer(UINT id);
  bool IsTimerSet(UINT id) const;
  QString GetPaneText(int pane) const;

  CDarkMenuBar* m_wndMenuBar = nullptr;
  COvidexToolBar* m_wndToolBar = nullptr;
  CActivityBar* m_wndActivityBar = nullptr;
  QStatusBar* m_wndStatusBar = nullptr;
  COvidexSplitterWnd* m_wndSplitter = nullptr;
  CSidePanel* m_pSidePanel = nullptr;
  CPDFViewWnd* m_pView = nullptr;
  QString m_strFilePath;
  bool m_bPanelVisible = true;
  int m_nPanelWidth = 350;
  int m_nMinPanelWidth = 150;
  bool m_bFullScreen = false;
  // The frame's window state saved when full screen starts. Its normal
  // geometry stays with the window system, which restores it itself.
  Qt::WindowStates m_wpPrev;
  // The document tools by command: the program's own (DocToolRunners), or
  // stand-ins a test puts in.
  std::map<UINT, DocToolRunner> m_docTools = DocToolRunners();
  // Lets the user pick the printer, pages and copies of a print job for a
  // document of that many pages; false when cancelled. The system's print
  // dialog, or a stand-in a test puts in.
  std::function<bool(QPrinter&, int pageCount)> m_choosePrinter;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool OnCreateClient();
  bool OnCreate();
  void CreateMenuBar();
  void CreateToolBar();
  void CreateActivityBar();
  void CreateStatusBar();

  LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnApplyLanguage();
  LRESULT OnLayoutChanged();
  LRESULT OnActivityClick(WPARAM item);
  LRESULT OnGotoPage(WPARAM page, LPARAM alreadyShown);
  LRESULT OnSignatureEvent(WPARAM wParam, LPARAM lParam);
  bool PreTranslateKey(const QKeyEvent* key);

  void CreateAccelerators();
  void UpdatePopup(QMenu* menu);
  // False when command ui.m_nID has no update handler.
  bool RunUpdateHandler(CCmdUI& ui) const;
  void OnUpdateFileOpen(CCmdUI& ui) const;
  void OnUpdateFilePrint(CCmdUI& ui) const;
  void OnUpdateNavigation(CCmdUI& ui) const;
  void OnUpdateViewSidePanel(CCmdUI& ui) const;
  void OnUpdateViewFullscreen(CCmdUI& ui) const;
  void OnUpdateAppCommands(CCmdUI& ui) const;
  void OnUpdateVerifySignature(CCmdUI& ui) const;
  void OnUpdateDocTools(CCmdUI& ui) const;
  void OnUpdateSecurity(CCmdUI& ui) const;
  void OnUpdateTheme(CCmdUI& ui) const;
  // The page view exists and has pages.
  bool HasPages() const;

  void OnFileOpen();
  void OnFilePrint();
  void OnHelpManual();
  void OnAppAbout();
  void OnVerifySignature();
  void ApplyMenuBarTheme(const QString& name);
  void OnZoomIn();
  void OnZoomOut();
  void OnFitPage();
  void OnActualSize();
  void OnPrevPage();
  void OnNextPage();
  void OnFirstPage();
  void OnLastPage();
  // After a page command: the thumbnail of page and the status bar follow.
  void ShowTurnedPage(int page);
  void OnViewSidePanel();
  void OnViewFullscreen();
  void EnterFullScreen();
  void LeaveFullScreen();

  void CollapsePanel();
  void RestorePanel();
  void OnLanguage(const QString& code);
  // The page view exists and holds an open document.
  bool HasDocument() const;
  static bool IsDocToolCommand(UINT id);
  // Runs the tool of command id with the open document's state, when the
  // command's condition holds (the time-stamp tool runs without a document).
  void OnDocTool(UINT id);
  DocToolHandover MakeDocToolHandover(UINT id) const;

  bool OpenInPageView(const QString& path);
  // Empties the side panel: no document handle, thumbnails, outline or
  // signature states are left in it; its signature page says the
  // signatures are being read, or that there are none.
  void ForgetDocumentInPanel(bool readingSignatures = false);
  // A verification for the properties of signature index ended.
  void SignatureVerified(int index);
  // Forgets every wait for properties (the document goes) and the wait
  // cursor with them.
  void ForgetPropertiesWaiting();
  void UpdateWaitCursor();
  // The application's language code, "ko" when it has none.
  QString AppLanguage() const;

  void SetTimer(UINT id, int milliseconds);
  void KillTimer(UINT id);

  QWidget* m_client = nullptr;
  std::array<QLabel*, 3> m_statusPanes{};
  // Pane 0 shows the notice of signatures read without the field reader.
  bool m_bStatusNotice = false;
  std::map<int, UINT> m_timers;  // Qt's timer id -> ours
  std::set<int> m_propertiesWaiting;
  bool m_waitCursorShown = false;
};
