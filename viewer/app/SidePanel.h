// The side panel, left of the page view: a tab control over the page
// thumbnails, the document outline and the list of the document's
// signatures with a state picture for each. Clicks ask the frame (by posted
// messages) to show a page or a signature's properties.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "pdfium_api.h"
#include "platform/PostMessage.h"
#include "viewer/app/OvidexTabCtrl.h"
#include "viewer/document/SignatureFields.h"

class QLabel;
class QListView;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class CSigStatusIcon;
class CSignatureList;
class CThumbnailModel;

// The side panel's copy of one signature's state.
struct SigStateCopy {
  int index = 0;
  QString label;
  int result = -1;
  bool pending = true;
  QString reasonText;
};

// The signature page's own texts (not from the language files), by language
// code: "en", "ja", anything else Korean.
struct SignaturePageTexts {
  QString noSignatures;
  QString reading;      // while the document's signatures are being read
  QString labelPrefix;  // followed by the signature's index + 1
  QString hint;
};
SignaturePageTexts SignaturePageTextsFor(const QString& language);
// The title of a box about one signature's properties.
QString SignaturePropertiesTitle(const QString& language);

class CSidePanel : public QWidget {
  Q_OBJECT

 public:
  // The first id of the state icons: signature index i has icon id 2000 + i,
  // and every icon is routed, however many signatures the page lists.
  static constexpr int kFirstIconId = 2000;
  // Signature items: the first one's top and the distance between them.
  static constexpr int kItemTop = 24;
  static constexpr int kItemPitch = 228;
  // The room a notice above the items takes (SignatureReadNotice).
  static constexpr int kNoticeHeight = 96;
  // Items exist for the signatures in sight and this many on either side:
  // a form of thousands of signature fields must not make thousands of
  // widgets at once.
  static constexpr int kItemsAround = 100;

  explicit CSidePanel(QWidget* parent = nullptr);
  ~CSidePanel() override;

  // Where clicks are posted (the main frame); without one, the top-level
  // window when that is not the panel itself.
  void SetFrame(QObject* frame) { m_frame = frame; }

  // Positions and shows the controls of the active tab.
  void Layout();
  // Forgets the thumbnails and the outline.
  void ClearPanels();
  // Lists the pages of doc as thumbnails of m_thumbW by m_thumbH; each is
  // rendered when it first comes into sight.
  void BuildThumbnails(FPDF_DOCUMENT doc);
  // Adds the outline entry first, its siblings and their children under
  // parent (null: the top level).
  void BuildBookmarks(FPDF_DOCUMENT doc, FPDF_BOOKMARK first, QTreeWidgetItem* parent);
  // Copies the state of every record of list, and whether it was made
  // without the form-field reader, and rebuilds the signature page in
  // language (empty: "ko").
  void RefreshSignatureStates(const CSignatureList& list, const QString& language);
  // Copies the state of the record with signature index index into its
  // item, which shows it as a rebuild would; rebuilds the whole page when it
  // does not list the records of list one for one.
  void RefreshSignatureState(const CSignatureList& list, int index);
  // Rebuilds the signature page from m_sigStates.
  void BuildSignatureList();
  // Tab tab gets the text of id, or fallback when that text is empty.
  void SetTabText(int tab, UINT id, const QString& fallback);
  // Marks the page's thumbnail selected and scrolls it fully into view.
  void SelectThumbnail(int page);

  // The scroll bar width the thumbnail size leaves room for.
  int ThumbnailScrollBarWidth() const;

  COvidexTabCtrl* m_tabCtrl;
  QListView* m_thumbList;
  CThumbnailModel* m_thumbImages;
  QTreeWidget* m_bookmarkTree;
  std::array<QWidget*, 3> m_tabPages{};
  QScrollArea* m_sigScroll = nullptr;  // shows m_sigContainer
  QWidget* m_sigContainer = nullptr;   // created on first use
  QLabel* m_noSigLabel = nullptr;
  // Above the items: that not all signatures could be read, and why.
  QLabel* m_sigNotice = nullptr;
  struct SigItem;
  // The items of m_sigStates[m_firstItem], m_sigStates[m_firstItem + 1], ...
  std::vector<std::unique_ptr<SigItem>> m_sigItems;
  std::size_t m_firstItem = 0;
  std::vector<SigStateCopy> m_sigStates;
  // The document's signatures are still being read: an empty page says so
  // rather than that there are none. Set by the main frame.
  bool m_bReadingSignatures = false;
  // Why the listed signatures were read without the form-field reader;
  // None when they were read with it. Copied from the list.
  FieldReaderFault m_readerFault = FieldReaderFault::None;
  QString m_language;
  QFont m_boldFont;
  QFont m_hintFont;
  FPDF_DOCUMENT m_doc = nullptr;
  int m_thumbW = 80;
  int m_thumbH = 113;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnThumbnailClick(int item);
  void OnBookmarkSelChanged(QTreeWidgetItem* item);
  void OnSignatureIconClick(int id);
  void CreateSignatureContainer();
  void LayoutSignatureItems();
  // The first item's top: below the notice when there is one.
  int ItemsTop() const;
  // Makes the items of the signatures in sight when they do not exist yet.
  void MakeItemsInSight();
  std::unique_ptr<SigItem> MakeSignatureItem(const SigStateCopy& state,
                                             const SignaturePageTexts& texts);
  QObject* FrameTarget();

  QPointer<QObject> m_frame;
};
