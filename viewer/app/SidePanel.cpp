/*
 * Lays out and drives the side panel. A tab control sits above a thumbnail list, an outline tree
 * and a scrollable signature page, and only the active tab's control is visible. The thumbnail
 * model gets a test for which rows lie in the viewport. Each outline item stores its page + 1. The
 * signature page is rebuilt from m_sigStates, copies of the list's records, and only the items
 * near the scroll position exist as widgets; they are remade as the scroll bar moves. Clicks on
 * thumbnails, outline entries and state icons become messages posted to the frame target, and
 * posted messages that reach the panel pass through event to OnWindowMessage.
 */
#include "viewer/app/SidePanel.h"

#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <limits>

#include "viewer/app/SigStatusIcon.h"
#include "viewer/app/ThumbnailModel.h"
#include "viewer/app/ViewerText.h"
#include "viewer/document/Outline.h"
#include "viewer/document/SignatureEvent.h"
#include "viewer/document/SignatureList.h"
#include "viewer/document/ViewerMessages.h"

namespace {

// Inside a signature item: the label's height, the icon's and the hint's
// offsets below the label's top, the hint's height.
constexpr int kItemLeft = 20;
constexpr int kLabelHeight = 20;
constexpr int kIconOffset = 28;
// The hint spans 164 to 204 below the label's top, inside the 228-pixel pitch, which leaves 24
// pixels before the next item.
constexpr int kHintOffset = 164;
constexpr int kHintHeight = 40;
// Texts stay at least 128 pixels wide even when width() - 40 is smaller, i.e. below a panel width
// of 168.
constexpr int kMinTextWidth = 128;
// Holds the none/reading text at the same top (24) the items use.
const QRect kNoSignatureRect(20, 24, 220, 18);
const QColor kThumbBackground(220, 220, 220);

void AddOutlineEntries(const std::vector<OutlineEntry>& entries, QTreeWidget* tree,
                       QTreeWidgetItem* parent) {
  for (const OutlineEntry& entry : entries) {
    // Top-level entries go straight into the tree; nested ones go under their parent item.
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, entry.title);
    // Page + 1; 0 marks an entry without a destination.
    item->setData(0, Qt::UserRole, entry.page >= 0 ? entry.page + 1 : 0);
    if (!entry.kids.empty()) {
      AddOutlineEntries(entry.kids, tree, item);
      // Expanded after the children are added, so the item has children to show.
      item->setExpanded(true);
    }
  }
}

}  // namespace

SignaturePageTexts SignaturePageTextsFor(const QString& language) {
  if (language == QStringLiteral("en")) {
    return {QStringLiteral("No signatures found."), QStringLiteral("Reading signatures..."),
            QStringLiteral("Signature "),
            QStringLiteral("●  Click the icon to verify the signature.")};
  }
  if (language == QStringLiteral("ja")) {
    return {QStringLiteral("署名がありません。"), QStringLiteral("署名を読み込んでいます..."),
            QStringLiteral("署名 "),
            QStringLiteral("●  アイコンをクリックすると署名を検証できます。")};
  }
  return {QStringLiteral("서명이 없습니다."), QStringLiteral("서명을 읽는 중입니다..."),
          QStringLiteral("서명 "),
          QStringLiteral("●  아이콘을 클릭하면 검증 내용을 확인할 수 있습니다.")};
}

QString SignaturePropertiesTitle(const QString& language) {
  if (language == QStringLiteral("en")) return QStringLiteral("Signature Properties");
  if (language == QStringLiteral("ja")) return QStringLiteral("署名のプロパティ");
  return QStringLiteral("서명 속성");
}

// One listed signature: its label, state icon and hint line.
struct CSidePanel::SigItem {
  // Each unique_ptr owns its widget, so clearing m_sigItems deletes the widgets.
  std::unique_ptr<QLabel> label;
  std::unique_ptr<CSigStatusIcon> icon;
  std::unique_ptr<QLabel> hint;
};

CSidePanel::CSidePanel(QWidget* parent)
    : QWidget(parent),
      m_tabCtrl(new COvidexTabCtrl(this)),
      m_thumbList(new QListView(this)),
      m_thumbImages(new CThumbnailModel(this)),
      m_bookmarkTree(new QTreeWidget(this)) {
  m_boldFont = font();
  m_boldFont.setWeight(QFont::Bold);
  m_hintFont = font();
  m_hintFont.setWeight(QFont::Normal);
  m_hintFont.setItalic(true);
  // The hint font is 80% of the panel font: 10 pt gives 8 pt, 13 px gives 10 px (integer
  // division), max keeps at least 1 px, and a font with neither size set gets 9 px.
  if (m_hintFont.pointSizeF() > 0) {
    m_hintFont.setPointSizeF(m_hintFont.pointSizeF() * 8 / 10);
  } else if (m_hintFont.pixelSize() > 0) {
    m_hintFont.setPixelSize(std::max(1, m_hintFont.pixelSize() * 8 / 10));
  } else {
    m_hintFont.setPixelSize(9);
  }

  // Captions in tab order; Layout ties index 0 to the thumbnails, 1 to the outline and 2 to the
  // signatures.
  const QString captions[] = {QStringLiteral("미리보기"), QStringLiteral("북마크"),
                              QStringLiteral("전자서명")};
  for (std::size_t i = 0; i < m_tabPages.size(); ++i) {
    m_tabPages[i] = new QWidget(m_tabCtrl);
    m_tabCtrl->addTab(m_tabPages[i], captions[i]);
  }
  m_tabCtrl->SetActiveTab(0);

  m_thumbList->setObjectName(QStringLiteral("thumbnails"));
  m_thumbList->setViewMode(QListView::IconMode);
  m_thumbList->setMovement(QListView::Static);
  m_thumbList->setResizeMode(QListView::Adjust);
  m_thumbList->setUniformItemSizes(true);  // the list never asks every page its size
  m_thumbList->setSpacing(6);
  m_thumbList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_thumbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_thumbList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_thumbList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette thumbPalette = m_thumbList->palette();
  thumbPalette.setColor(QPalette::Base, kThumbBackground);
  thumbPalette.setColor(QPalette::Text, Qt::black);
  m_thumbList->setPalette(thumbPalette);
  m_thumbList->setModel(m_thumbImages);
  // The model passes a row; an invalid rectangle (the row not laid out yet) counts as out of
  // sight.
  m_thumbImages->SetInSightTest([this](int page) {
    const QRect item = m_thumbList->visualRect(m_thumbImages->index(page));
    return item.isValid() && m_thumbList->viewport()->rect().intersects(item);
  });
  connect(m_thumbList, &QListView::clicked, this,
          [this](const QModelIndex& index) { OnThumbnailClick(index.row()); });

  m_bookmarkTree->setObjectName(QStringLiteral("bookmarks"));
  m_bookmarkTree->setHeaderHidden(true);
  m_bookmarkTree->setRootIsDecorated(true);
  m_bookmarkTree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Hidden until Layout shows it for tab 1.
  m_bookmarkTree->hide();
  connect(m_bookmarkTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { OnBookmarkSelChanged(current); });
}

CSidePanel::~CSidePanel() {
  // The items' widgets go while their container still exists.
  m_sigItems.clear();
}

QObject* CSidePanel::FrameTarget() {
  // m_frame is a QPointer, so a deleted frame reads as null and the window fallback applies; a
  // panel that is its own window gets null.
  if (m_frame) return m_frame;
  QWidget* top = window();
  return top != this ? top : nullptr;
}

// ---------------------------------------------------------------------------
// Layout

void CSidePanel::Layout() {
  const int width = this->width();
  const int height = this->height();
  if (width <= 0 || height <= 0) return;
  int tabHeight = m_tabCtrl->TabAreaHeight();
  // A tab area of 4 pixels or less counts as not measured yet; the fallback is at least 24, e.g.
  // height 16 + leading 0 + 10 gives 26.
  if (tabHeight <= 4) {
    tabHeight = std::max(24, fontMetrics().height() + fontMetrics().leading() + 10);
  }
  m_tabCtrl->setGeometry(0, 0, width, tabHeight + 2);
  // The content starts 2 pixels below the tab area; its height is clamped at 0 when the panel is
  // shorter than that.
  const QRect rest(0, tabHeight + 2, width, std::max(0, height - (tabHeight + 2)));
  m_thumbList->setGeometry(rest);
  m_bookmarkTree->setGeometry(rest);
  if (m_sigScroll != nullptr) m_sigScroll->setGeometry(rest);

  // currentIndex -1 (no tab) counts as tab 0.
  const int active = std::max(0, m_tabCtrl->currentIndex());
  m_thumbList->setVisible(active == 0);
  m_bookmarkTree->setVisible(active == 1);
  if (m_sigScroll != nullptr) m_sigScroll->setVisible(active == 2);
  if (active == 2) {
    // Items are remade before placing, since a new size can change which signatures are in sight.
    MakeItemsInSight();
    LayoutSignatureItems();
  }
}

// With a notice, items start at 24 + 96 = 120.
int CSidePanel::ItemsTop() const { return kItemTop + (m_sigNotice != nullptr ? kNoticeHeight : 0); }

void CSidePanel::LayoutSignatureItems() {
  if (m_sigContainer == nullptr) return;
  // width - 40 leaves 20 pixels on each side, matching kItemLeft.
  const int textWidth = std::max(kMinTextWidth, width() - 40);
  if (m_sigNotice != nullptr)
    m_sigNotice->setGeometry(kItemLeft, kItemTop, textWidth, kNoticeHeight);
  // Existing items sit at their place in the full list: m_firstItem 150 puts the first one at 24 +
  // 150 × 228 = 34224.
  int y = ItemsTop() + static_cast<int>(m_firstItem) * kItemPitch;
  for (const auto& item : m_sigItems) {
    item->label->setGeometry(kItemLeft, y, textWidth, kLabelHeight);
    item->icon->move(kItemLeft, y + kIconOffset);
    item->hint->setGeometry(kItemLeft, y + kHintOffset, textWidth, kHintHeight);
    y += kItemPitch;
  }
  // Items that do not fit are reached by scrolling (as far as a widget can
  // be high).
  const qint64 height =
      m_sigStates.empty() ? 0 : ItemsTop() + static_cast<qint64>(m_sigStates.size()) * kItemPitch;
  // Worked in 64 bits: 10000 signatures need 24 + 2,280,000 pixels before the clamp.
  m_sigContainer->setMinimumHeight(static_cast<int>(std::min<qint64>(height, QWIDGETSIZE_MAX)));
}

void CSidePanel::MakeItemsInSight() {
  if (m_sigContainer == nullptr || m_sigStates.empty()) return;
  const int n = static_cast<int>(m_sigStates.size());
  const int top = m_sigScroll->verticalScrollBar()->value();
  const int seen = std::max(0, m_sigScroll->viewport()->height());
  // The visible signature range from the scroll value, e.g. top 1000, viewport 500, items top 24:
  // firstSeen = 976 / 228 = 4 and endSeen = 1476 / 228 + 1 = 7.
  const int firstSeen = std::clamp((top - ItemsTop()) / kItemPitch, 0, n - 1);
  const int endSeen = std::clamp((top + seen - ItemsTop()) / kItemPitch + 1, firstSeen + 1, n);
  const int first = static_cast<int>(m_firstItem);
  // Nothing is remade while the seen range lies inside the existing items, so scrolling within the
  // margin costs nothing.
  if (!m_sigItems.empty() && firstSeen >= first &&
      endSeen <= first + static_cast<int>(m_sigItems.size()))
    return;
  m_sigItems.clear();
  // kItemsAround on each side, clamped: firstSeen 4 and endSeen 7 give items 0 up to min(n, 107).
  m_firstItem = static_cast<std::size_t>(std::max(0, firstSeen - kItemsAround));
  const auto end = static_cast<std::size_t>(std::min(n, endSeen + kItemsAround));
  const SignaturePageTexts texts = SignaturePageTextsFor(m_language);
  for (std::size_t i = m_firstItem; i < end; ++i)
    m_sigItems.push_back(MakeSignatureItem(m_sigStates[i], texts));
  LayoutSignatureItems();
}

int CSidePanel::ThumbnailScrollBarWidth() const {
  return m_thumbList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_thumbList);
}

void CSidePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
  // Layout runs even with no document; thumbnails are only resized once m_doc is set.
  if (m_doc == nullptr || width() <= 0) return;
  const QSize size = ThumbnailSizeFor(width(), ThumbnailScrollBarWidth());
  // The size is stored and the thumbnails rebuilt only when ThumbnailWidthChangeRebuilds accepts
  // the change of width.
  if (!ThumbnailWidthChangeRebuilds(size.width(), m_thumbW)) return;
  m_thumbW = size.width();
  m_thumbH = size.height();
  BuildThumbnails(m_doc);
}

void CSidePanel::SetTabText(int tab, UINT id, const QString& fallback) {
  const QString text = ViewerText(id);
  m_tabCtrl->setTabText(tab, text.isEmpty() ? fallback : text);
}

// ---------------------------------------------------------------------------
// Thumbnails and outline

void CSidePanel::ClearPanels() {
  m_thumbImages->Clear();
  m_bookmarkTree->clear();
}

void CSidePanel::BuildThumbnails(FPDF_DOCUMENT doc) {
  m_thumbImages->SetDocument(doc, m_thumbW, m_thumbH);
  // The icon size follows the size the model reports, not m_thumbW and m_thumbH directly.
  m_thumbList->setIconSize(m_thumbImages->ImageSize());
  m_thumbList->viewport()->update();
}

void CSidePanel::SelectThumbnail(int page) {
  // Pages out of range are ignored, including every page before any thumbnails exist.
  if (page < 0 || page >= m_thumbImages->rowCount()) return;
  const QModelIndex index = m_thumbImages->index(page);
  m_thumbList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  m_thumbList->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void CSidePanel::BuildBookmarks(FPDF_DOCUMENT doc, FPDF_BOOKMARK first, QTreeWidgetItem* parent) {
  AddOutlineEntries(ReadOutline(doc, first), m_bookmarkTree, parent);
}

void CSidePanel::OnThumbnailClick(int item) {
  // The row is the zero-based page number posted to the frame.
  if (item >= 0) PostMessage(FrameTarget(), WM_GOTO_PAGE, static_cast<WPARAM>(item), 0);
}

void CSidePanel::OnBookmarkSelChanged(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const int pagePlusOne = item->data(0, Qt::UserRole).toInt();
  // 0 marks an entry with no destination; any other value posts the zero-based page.
  if (pagePlusOne != 0)
    PostMessage(FrameTarget(), WM_GOTO_PAGE, static_cast<WPARAM>(pagePlusOne - 1), 0);
}

// ---------------------------------------------------------------------------
// Signatures

void CSidePanel::CreateSignatureContainer() {
  // Created on the first BuildSignatureList and hidden until Layout shows tab 2.
  m_sigScroll = new QScrollArea(this);
  m_sigScroll->setObjectName(QStringLiteral("signatures"));
  m_sigScroll->setFrameShape(QFrame::NoFrame);
  m_sigScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With a resizable widget, the container's minimum height set in LayoutSignatureItems sets the
  // scroll range.
  m_sigScroll->setWidgetResizable(true);
  m_sigScroll->setBackgroundRole(QPalette::Button);
  m_sigScroll->hide();
  m_sigContainer = new QWidget;
  m_sigContainer->setBackgroundRole(QPalette::Button);
  m_sigContainer->setAutoFillBackground(true);
  m_sigScroll->setWidget(m_sigContainer);
  // Each scroll move checks whether the signatures now in sight have items.
  connect(m_sigScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { MakeItemsInSight(); });
}

void CSidePanel::RefreshSignatureStates(const CSignatureList& list, const QString& language) {
  m_sigStates.clear();
  // An empty language falls back to "ko".
  m_language = language.isEmpty() ? QStringLiteral("ko") : language;
  m_readerFault = list.ReaderFault();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SignatureRecord& record = list[i];
    // The worker writes these fields meanwhile: read under the list's mutex.
    const SignatureState state = list.StateOf(i);
    m_sigStates.push_back({record.index, QString::fromStdU16String(record.label), state.result,
                           state.pending, QString::fromStdU16String(state.reasonText)});
  }
  BuildSignatureList();
}

void CSidePanel::RefreshSignatureState(const CSignatureList& list, int index) {
  const int position = list.PositionOf(index);
  // The page lists the records one for one, or it is not this list's yet.
  if (position < 0 || m_sigStates.size() != list.size() ||
      m_sigStates[static_cast<std::size_t>(position)].index != index) {
    RefreshSignatureStates(list, m_language);
    return;
  }
  const auto at = static_cast<std::size_t>(position);
  const SignatureState state = list.StateOf(at);
  SigStateCopy& copy = m_sigStates[at];
  copy.result = state.result;
  copy.pending = state.pending;
  copy.reasonText = QString::fromStdU16String(state.reasonText);
  // An item out of sight is made from the copy when it comes into sight.
  if (at < m_firstItem || at - m_firstItem >= m_sigItems.size()) return;
  CSigStatusIcon* icon = m_sigItems[at - m_firstItem]->icon.get();
  icon->m_result = state.result;
  icon->m_pending = state.pending;
  icon->update();
}

std::unique_ptr<CSidePanel::SigItem> CSidePanel::MakeSignatureItem(
    const SigStateCopy& state, const SignaturePageTexts& texts) {
  auto item = std::make_unique<SigItem>();
  // The label shows index + 1, e.g. index 0 gives "Signature 1" in English.
  item->label = std::make_unique<QLabel>(texts.labelPrefix + QString::number(state.index + 1),
                                         m_sigContainer);
  item->label->setFont(m_boldFont);
  // Icon id 2000 + index; OnSignatureIconClick subtracts it back.
  item->icon = std::make_unique<CSigStatusIcon>(kFirstIconId + state.index, this, m_sigContainer);
  item->icon->m_result = state.result;
  item->icon->m_pending = state.pending;
  item->hint = std::make_unique<QLabel>(texts.hint, m_sigContainer);
  item->hint->setTextFormat(Qt::PlainText);
  item->hint->setFont(m_hintFont);
  item->hint->setWordWrap(true);
  item->hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  for (QWidget* w :
       {static_cast<QWidget*>(item->label.get()), static_cast<QWidget*>(item->icon.get()),
        static_cast<QWidget*>(item->hint.get())}) {
    // Widgets added to a container already on screen stay hidden until shown.
    w->show();
  }
  item->icon->update();
  return item;
}

void CSidePanel::BuildSignatureList() {
  // Old items go before new ones are made, and the range starts again from 0.
  m_sigItems.clear();
  m_firstItem = 0;
  if (m_sigContainer == nullptr) {
    CreateSignatureContainer();
  } else {
    // The old labels are deleted here and always nulled below, so only the branch chosen next
    // leaves one.
    delete m_noSigLabel;
    delete m_sigNotice;
  }
  m_noSigLabel = nullptr;
  m_sigNotice = nullptr;
  // A list made without the form-field reader says so, and what it holds,
  // in place of "none" too.
  const QString notice = SignatureReadNotice(m_readerFault);
  // A notice takes the place of the none/reading label; any signatures read still get items below
  // it.
  if (!notice.isEmpty()) {
    m_sigNotice =
        new QLabel(notice + QStringLiteral("\n") + SignatureReadNoticeDetail(!m_sigStates.empty()),
                   m_sigContainer);
    m_sigNotice->setTextFormat(Qt::PlainText);
    m_sigNotice->setWordWrap(true);
    m_sigNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sigNotice->show();
  } else if (m_sigStates.empty()) {
    const SignaturePageTexts texts = SignaturePageTextsFor(m_language);
    m_noSigLabel =
        new QLabel(m_bReadingSignatures ? texts.reading : texts.noSignatures, m_sigContainer);
    m_noSigLabel->setGeometry(kNoSignatureRect);
    m_noSigLabel->show();
  }
  MakeItemsInSight();
  Layout();
}

void CSidePanel::OnSignatureIconClick(int id) {
  // Converts the icon id back to the signature index, e.g. 2003 gives 3.
  sigevents::PostIconClicked(FrameTarget(), id - kFirstIconId);
}

// ---------------------------------------------------------------------------
// Messages

bool CSidePanel::event(QEvent* e) {
  // Posted messages are handled and consumed here; every other event goes to QWidget.
  if (e->type() == platform::PostedMessageEvent::eventType()) {
    const auto* m = static_cast<platform::PostedMessageEvent*>(e);
    OnWindowMessage(m->message(), m->wParam(), m->lParam());
    return true;
  }
  return QWidget::event(e);
}

LRESULT CSidePanel::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_SIDEPANEL_TAB_CHANGED:
      Layout();
      return 0;
    case WM_COMMAND:
      // Only ids from 2000 up to the largest int count as icons; the upper bound keeps the cast to
      // int from wrapping.
      if (wParam >= static_cast<WPARAM>(kFirstIconId) &&
          wParam <= static_cast<WPARAM>(std::numeric_limits<int>::max()))
        OnSignatureIconClick(static_cast<int>(wParam));
      return 0;
    default:
      return 0;
  }
}
