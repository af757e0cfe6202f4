#include "viewer/app/PDFViewWnd.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/SecureWipe.h"
#include "platform/WindowChrome.h"
#include "viewer/app/OpenPasswordDlg.h"
#include "viewer/app/StatePictures.h"
#include "viewer/document/PageTransform.h"
#include "viewer/document/SignatureEvent.h"
#include "viewer/document/SignatureWidgets.h"
#include "viewer/document/ViewerMessages.h"

using pagegeom::PointPx;
using pagegeom::SizePx;

namespace {

const QColor kBackground(80, 80, 80);
const QColor kShadow(40, 40, 40);
const QColor kHighlight(51, 130, 255, 100);
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_LCD_TEXT;
constexpr int kDragThreshold = 4;
constexpr double kHitTolerance = 10.0;
// How long the search for signature widgets may hold the UI thread at once,
// and how long it waits for the first paint of a new document to go first.
constexpr auto kWidgetSlice = std::chrono::milliseconds(8);
constexpr int kWidgetSearchDelayMs = 200;
// How often the field tree's read is looked at while it runs.
constexpr int kFieldReadPollMs = 10;
// Largest bitmap (device pixels) rendered for a whole page: 64 MB. Beyond it
// only the part around the visible area is rendered.
constexpr qint64 kMaxRenderPixels = qint64{16} << 20;
constexpr qreal kStatePictureOpacity = 0.5;

QRect ToQRect(const pagegeom::RectPx& r) { return QRect(r.left, r.top, r.width, r.height); }

// Receives the worker's posted messages for one document and hands them to
// the view.
class SignatureEventSink : public QObject {
 public:
  explicit SignatureEventSink(CPDFViewWnd* view) : m_view(view) {}

  bool event(QEvent* e) override {
    if (e->type() != platform::PostedMessageEvent::eventType()) return QObject::event(e);
    return QCoreApplication::sendEvent(m_view, e);
  }

 private:
  CPDFViewWnd* m_view;
};

}  // namespace

CPDFViewWnd::CPDFViewWnd(QWidget* parent) : QAbstractScrollArea(parent) {
  EnsurePdfEngine();
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::ArrowCursor);
  horizontalScrollBar()->setSingleStep(pagegeom::kLineScroll);
  verticalScrollBar()->setSingleStep(pagegeom::kLineScroll);
  platform::ExcludeFromCapture(this);
  // The wheel over the view's own scroll bar acts as over the page.
  verticalScrollBar()->installEventFilter(this);
  m_widgetTimer.setInterval(0);
  connect(&m_widgetTimer, &QTimer::timeout, this, &CPDFViewWnd::FindSignatureWidgetsSlice);
  // Told on the copier's thread; the view draws on its own.
  m_document.SetPageCopyArrived([this] {
    QMetaObject::invokeMethod(
        this, [this] { OnPageCopyArrived(); }, Qt::QueuedConnection);
  });
}

void CPDFViewWnd::OnPageCopyArrived() {
  if (m_doc == nullptr) return;
  // A page drawn with its looks (its copy came before the drawing) stays.
  if (m_bCacheDirty || !m_cacheShowsLooks) {
    m_bCacheDirty = true;
    viewport()->update();
  }
  const PageCopyFault fault = m_document.TakePageCopyFault();
  if (fault == PageCopyFault::None) return;
  m_pageCopyFault = fault;
  emit PageCopyFailed();
}

CPDFViewWnd::~CPDFViewWnd() { CloseDocument(); }

// ---------------------------------------------------------------------------
// Documents

bool CPDFViewWnd::OpenFile(const QString& path) {
  CloseDocument();
  if (!m_document.Open(
          path, [this](bool retry, QByteArray& password) { return AskPassword(retry, password); }))
    return false;
  m_nCurPage = 0;
  // The copier starts on the page's copy while the window gets ready to
  // show it.
  m_document.AskPageCopyAhead(m_nCurPage);
  m_zoom = 1.0f;
  m_scrollX = m_scrollY = 0;
  m_bCacheDirty = true;
  m_bPageShown = false;
  m_bSignaturesStarted = false;
  m_bSignatureListReady = false;
  m_bReadingSignatures = m_document.CollectSignatures(m_langCode.c_str());
  if (m_bReadingSignatures) {
    // The field reader and the page copier, processes of their own, start
    // at once: the form's count, or the copy of the page on screen, decides
    // how its values are drawn. The list, its verification and the search
    // for the widgets (which loads every page) begin once the first page is
    // on screen, or a little later when nothing paints.
    m_document.StartReadingSignatureFields();
    m_bSignaturesStarted = true;
    m_widgetTimer.start(kWidgetSearchDelayMs);
  }

  const SizePx client = ClientSize();
  const QWindow* handle = window()->windowHandle();
  if (window()->isMinimized()) {
    viewport()->update();
  } else if (client.width <= 0 || client.height <= 0 || handle == nullptr || !handle->isExposed()) {
    // A file given at start-up opens before the window is on screen with
    // its final size: the page is fitted to every size it gets until its
    // first paint.
    if (client.width > 0 && client.height > 0) FitPage();
    m_bFitPending = true;
  } else {
    FitPage();
  }
  UpdateScrollBars();
  viewport()->update();
  return true;
}

bool CPDFViewWnd::AskPassword(bool retry, QByteArray& password) {
  COpenPasswordDlg dlg(window());
  dlg.m_bRetry = retry;
  if (dlg.exec() != QDialog::Accepted) return false;
  password = dlg.m_password.toUtf8();
  dlg.WipePassword();
  return true;
}

void CPDFViewWnd::StartSignatureWorker() {
  if (m_sigList.empty() || m_sigList.IsWorkerRunning()) return;
  m_sigEvents = std::make_unique<SignatureEventSink>(this);
  m_sigList.StartWorker(m_sigEvents.get());
}

void CPDFViewWnd::FindSignatureWidgetsSlice() {
  if (!m_bSignaturesStarted) {
    // The first slice starts reading the form's field tree, off this thread.
    m_bSignaturesStarted = true;
    m_document.StartReadingSignatureFields();
  }
  if (!m_bSignatureListReady) {
    const CPdfDocument::FieldsState fields = m_document.PollSignatureFields();
    if (m_document.TakeHeldBackFormFields()) {
      // The form was counted and is small: the page gets its form fields,
      // and a copy that failed meanwhile no longer matters.
      m_bCacheDirty = true;
      viewport()->update();
      if (m_pageCopyFault != PageCopyFault::None) emit PageCopyFailed();
    }
    switch (fields) {
      case CPdfDocument::FieldsState::Reading:
        m_widgetTimer.setInterval(kFieldReadPollMs);
        return;
      case CPdfDocument::FieldsState::NoSignatures:
        // The frame's "being read" gives way to "none".
        m_bReadingSignatures = false;
        m_widgetTimer.stop();
        sigevents::PostListReady(FrameTarget());
        return;
      case CPdfDocument::FieldsState::Ready:
        // The frame shows the still unverified list before any result
        // arrives, and the worker starts.
        m_bReadingSignatures = false;
        m_bSignatureListReady = true;
        sigevents::PostListReady(FrameTarget());
        StartSignatureWorker();
        break;
    }
  }
  m_widgetTimer.setInterval(0);
  if (!m_document.FindSignatureWidgets(kWidgetSlice)) return;
  m_widgetTimer.stop();
  if (HasSignatureOnCurrentPage()) viewport()->update();
}

bool CPDFViewWnd::HasSignatureOnCurrentPage() const {
  for (std::size_t i = 0; i < m_sigList.size(); ++i) {
    if (HasWidgetOnPage(m_sigList[i], m_nCurPage)) return true;
  }
  return false;
}

void CPDFViewWnd::CloseDocument() {
  m_widgetTimer.stop();
  // The signature records go first; a worker still waiting on the network
  // is let go, never waited for. Then the results it had posted are dropped
  // with their receiver, so none reaches the next document.
  m_document.Close();
  m_bReadingSignatures = false;
  m_bFitPending = false;
  m_pageCopyFault = PageCopyFault::None;
  m_pageTransformOf = -1;
  m_sigEvents.reset();
  m_nCurPage = 0;
  m_cacheBitmap = QImage();
  m_cacheSize = {};
  m_cacheRect = QRect();
  ClearSelection();
  viewport()->update();
}

// ---------------------------------------------------------------------------
// Geometry

SizePx CPDFViewWnd::ClientSize() const { return {viewport()->width(), viewport()->height()}; }

bool CPDFViewWnd::PageSizePt(double& width, double& height) const {
  width = height = 0;
  if (m_doc == nullptr) return false;
  // Read from the page tree: loading the page would parse its contents,
  // and this is asked several times a paint.
  if (FPDF_GetPageSizeByIndex(m_doc, m_nCurPage, &width, &height)) return true;
  width = height = 0;
  return false;
}

SizePx CPDFViewWnd::GetPageSizePx() const {
  double width = 0;
  double height = 0;
  if (!PageSizePt(width, height)) return {};
  return pagegeom::PagePixelSize(width, height, m_zoom);
}

const pagegeom::PageTransform& CPDFViewWnd::CurrentPageTransform(FPDF_PAGE loaded) {
  if (m_pageTransformOf == m_nCurPage && m_doc != nullptr) return m_pageTransform;
  FPDF_PAGE page = loaded != nullptr ? loaded : FPDF_LoadPage(m_doc, m_nCurPage);
  m_pageTransform = EnginePageTransform(page);
  m_pageTransformOf = page != nullptr ? m_nCurPage : -1;
  if (page != nullptr && page != loaded) FPDF_ClosePage(page);
  return m_pageTransform;
}

PointPx CPDFViewWnd::PageOriginPx() const {
  return pagegeom::PageOrigin(ClientSize(), GetPageSizePx(), m_scrollX, m_scrollY);
}

QObject* CPDFViewWnd::FrameTarget() const {
  if (m_frame) return m_frame;
  QWidget* top = window();
  return top != this ? top : nullptr;
}

// ---------------------------------------------------------------------------
// Navigation and zoom

void CPDFViewWnd::GoToPage(int n) {
  if (m_doc == nullptr || n < 0 || n >= m_nPageCount) return;
  if (n != m_nCurPage) m_bCacheDirty = true;
  m_nCurPage = n;
  m_scrollX = m_scrollY = 0;
  ClearSelection();
  UpdateScrollBars();
  viewport()->update();
}

void CPDFViewWnd::GoToFirstPage() {
  if (m_doc != nullptr && m_nPageCount > 0) GoToPage(0);
}

void CPDFViewWnd::TurnPage(int n) {
  const int before = m_nCurPage;
  GoToPage(n);
  // The frame keeps the page number in the status bar and the thumbnail
  // selection in step; lParam 1 says the view shows the page already.
  if (m_nCurPage != before) PostMessage(FrameTarget(), WM_GOTO_PAGE, m_nCurPage, 1);
}

void CPDFViewWnd::SetZoom(float factor) {
  m_bFitPending = false;  // a zoom asked for after the open stands
  const float zoom = pagegeom::NextZoom(m_zoom, factor);
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  m_bCacheDirty = true;
  UpdateScrollBars();
  viewport()->update();
}

void CPDFViewWnd::FitPage() {
  double width = 0;
  double height = 0;
  if (!PageSizePt(width, height) || width < 1 || height < 1) return;
  const SizePx client = ClientSize();
  SetZoom(std::min(static_cast<float>(client.width) / static_cast<float>(width),
                   static_cast<float>(client.height) / static_cast<float>(height)));
}

void CPDFViewWnd::UpdateScrollBars() {
  const SizePx page = GetPageSizePx();
  const SizePx client = ClientSize();
  m_scrollX = pagegeom::ClampScroll(m_scrollX, page.width, client.width);
  m_scrollY = pagegeom::ClampScroll(m_scrollY, page.height, client.height);
  // Setting a range can show or hide a bar, which resizes the client area
  // and lands here again; the offsets above are already final for this size.
  const int x = m_scrollX;
  const int y = m_scrollY;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setPageStep(std::max(1, client.width));
  v->setPageStep(std::max(1, client.height));
  h->setRange(0, pagegeom::ScrollLimit(page.width, client.width));
  v->setRange(0, pagegeom::ScrollLimit(page.height, client.height));
  h->setValue(x);
  v->setValue(y);
}

void CPDFViewWnd::scrollContentsBy(int, int) {
  OnHScroll(horizontalScrollBar()->value());
  OnVScroll(verticalScrollBar()->value());
}

void CPDFViewWnd::OnVScroll(int position) {
  if (position == m_scrollY) return;
  m_scrollY = position;
  viewport()->update();
}

void CPDFViewWnd::OnHScroll(int position) {
  if (position == m_scrollX) return;
  m_scrollX = position;
  viewport()->update();
}

void CPDFViewWnd::ScrollBy(int delta) {
  const int y =
      pagegeom::ClampScroll(m_scrollY + delta, GetPageSizePx().height, ClientSize().height);
  if (y == m_scrollY) return;
  m_scrollY = y;
  verticalScrollBar()->setValue(y);
  viewport()->update();
}

// ---------------------------------------------------------------------------
// Rendering

QRect CPDFViewWnd::VisiblePagePart(SizePx pagePx) const {
  const SizePx client = ClientSize();
  const PointPx origin = pagegeom::PageOrigin(client, pagePx, m_scrollX, m_scrollY);
  return QRect(0, 0, pagePx.width, pagePx.height)
      .intersected(QRect(-origin.x, -origin.y, client.width, client.height));
}

QRect CPDFViewWnd::RegionToRender(SizePx pagePx, qreal dpr) const {
  const auto devicePixels = [dpr](const QRect& r) {
    return static_cast<qint64>(std::ceil(r.width() * dpr)) *
           static_cast<qint64>(std::ceil(r.height() * dpr));
  };
  const QRect whole(0, 0, pagePx.width, pagePx.height);
  if (devicePixels(whole) <= kMaxRenderPixels) return whole;
  const QRect visible = VisiblePagePart(pagePx);
  const SizePx client = ClientSize();
  // Half a window of margin on every side, so scrolling a little does not
  // render again, unless that alone would be too large.
  const QRect around =
      visible.adjusted(-client.width / 2, -client.height / 2, client.width / 2, client.height / 2)
          .intersected(whole);
  return devicePixels(around) <= kMaxRenderPixels ? around : visible;
}

void CPDFViewWnd::RenderPage() {
  if (m_doc == nullptr) return;
  const SizePx pagePx = GetPageSizePx();
  if (pagePx.width < 1 || pagePx.height < 1) return;
  const qreal dpr = viewport()->devicePixelRatioF();
  const QRect visible = VisiblePagePart(pagePx);
  const bool cacheFits =
      !m_bCacheDirty && !m_cacheBitmap.isNull() && m_cacheSize == pagePx && m_cacheDpr == dpr;
  if (cacheFits && (visible.isEmpty() || m_cacheRect.contains(visible))) return;

  const QRect region = RegionToRender(pagePx, dpr);
  if (region.isEmpty()) return;
  const auto toDevice = [dpr](int logical) { return static_cast<int>(std::lround(logical * dpr)); };
  QImage image(std::max(1, toDevice(region.width())), std::max(1, toDevice(region.height())),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return;
  // BGRA in memory is ARGB32 on this little-endian platform; the page is
  // rendered over opaque white, so the pixels are valid premultiplied ones.
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(image.width(), image.height(), FPDFBitmap_BGRA,
                                           image.bits(), static_cast<int>(image.bytesPerLine()));
  if (bitmap == nullptr) return;
  FPDFBitmap_FillRect(bitmap, 0, 0, image.width(), image.height(), 0xFFFFFFFF);
  m_cacheShowsLooks = false;
  if (FPDF_PAGE page = FPDF_LoadPage(m_doc, m_nCurPage)) {
    CurrentPageTransform(page);
    const PageArea area{-toDevice(region.x()), -toDevice(region.y()), toDevice(pagePx.width),
                        toDevice(pagePx.height)};
    m_document.DrawPage(bitmap, page, m_nCurPage, area, kRenderFlags);
    m_cacheShowsLooks = m_document.LastDrawShowedLooks();
    FPDF_ClosePage(page);
  }
  FPDFBitmap_Destroy(bitmap);
  image.setDevicePixelRatio(dpr);
  m_cacheBitmap = std::move(image);
  m_cacheSize = pagePx;
  m_cacheRect = region;
  m_cacheDpr = dpr;
  m_bCacheDirty = false;
}

void CPDFViewWnd::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), kBackground);
  if (m_doc == nullptr) return;
  PaintPage(painter);
  // The page is on screen: the work that waited for it may begin.
  if (m_widgetTimer.isActive() && m_widgetTimer.interval() != 0) m_widgetTimer.start(0);
  if (!m_bPageShown) {
    m_bPageShown = true;
    m_bFitPending = false;  // from now on a new size is the user's
    emit PageShown();
  }
}

void CPDFViewWnd::PaintPage(QPainter& painter) {
  RenderPage();
  if (m_cacheBitmap.isNull()) return;
  const PointPx origin = pagegeom::PageOrigin(ClientSize(), m_cacheSize, m_scrollX, m_scrollY);
  painter.fillRect(QRect(origin.x + pagegeom::kShadowOffset, origin.y + pagegeom::kShadowOffset,
                         m_cacheSize.width, m_cacheSize.height),
                   kShadow);
  painter.drawImage(QPoint(origin.x + m_cacheRect.x(), origin.y + m_cacheRect.y()), m_cacheBitmap);
  double width = 0;
  double height = 0;
  if (!PageSizePt(width, height) || width <= 0 || height <= 0) return;
  const pagegeom::PageTransform& page = CurrentPageTransform();
  if (m_bSelecting || m_bHasSelection) DrawSelection(painter, origin, m_cacheSize, page);
  DrawSignatureOverlays(painter, origin, m_cacheSize, page);
}

void CPDFViewWnd::DrawSelection(QPainter& painter, PointPx origin, SizePx drawn,
                                const pagegeom::PageTransform& page) {
  for (const pagegeom::PageRect& r : m_selRects) {
    const QRect pixels = ToQRect(pagegeom::PageRectToClient(r, origin, drawn, page));
    if (pixels.isEmpty()) continue;
    painter.fillRect(pixels, kHighlight);
  }
}

void CPDFViewWnd::LoadStatePictures() {
  static constexpr int kIds[] = {IDB_SIG_VALID, IDB_SIG_INVALID, IDB_SIG_UNKNOWN, IDB_SIG_PENDING};
  for (std::size_t i = 0; i < m_statePictures.size(); ++i)
    m_statePictures[i] = CStatePicture(kIds[i]);
  m_bPicturesLoaded = true;
}

void CPDFViewWnd::DrawSignatureOverlays(QPainter& painter, PointPx origin, SizePx drawn,
                                        const pagegeom::PageTransform& page) {
  if (m_sigList.empty()) return;
  if (!m_bPicturesLoaded) LoadStatePictures();
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(kStatePictureOpacity);
  for (std::size_t i = 0; i < m_sigList.size(); ++i) {
    const SignatureRecord& record = m_sigList[i];
    if (!HasWidgetOnPage(record, m_nCurPage)) continue;
    const CStatePicture& picture = m_statePictures[static_cast<std::size_t>(
        StatePictureId(m_sigList.StateOf(i)) - IDB_SIG_VALID)];
    if (picture.IsNull()) continue;
    // A field with several widgets shows its state on each.
    for (const WidgetPlace& widget : record.widgets) {
      if (widget.page != m_nCurPage || !IsDrawable(widget.rect)) continue;
      const pagegeom::SquarePx square =
          pagegeom::StatePictureSquare(widget.rect, origin, drawn, page);
      // Made at the device pixels it covers, as the page is: one made at the
      // logical size would be scaled up, blurred, on a HiDPI screen.
      painter.drawImage(QRect(square.x, square.y, square.side, square.side),
                        picture.Image(qRound(square.side * viewport()->devicePixelRatioF())));
    }
  }
  painter.restore();
}

LRESULT CPDFViewWnd::OnSignatureEvent(WPARAM wParam, LPARAM lParam) {
  const SignatureEvent e = sigevents::Decode(wParam, lParam);
  switch (e.kind) {
    case SignatureEventKind::Result: {
      // The state pictures are drawn over the cached page, not into it: a
      // result repaints only when its widget is on the page shown.
      const int position = m_sigList.PositionOf(e.index);
      if (position >= 0 &&
          HasWidgetOnPage(m_sigList[static_cast<std::size_t>(position)], m_nCurPage))
        viewport()->update();
      // The frame re-reads the record; the code itself is not passed on.
      sigevents::PostResult(FrameTarget(), e.index, 0);
      break;
    }
    case SignatureEventKind::Verified:  // for the frame's properties dialog
      sigevents::PostVerified(FrameTarget(), e.index);
      break;
    case SignatureEventKind::ListReady:    // the view announces the list itself
    case SignatureEventKind::IconClicked:  // the side panel's, for the frame
      break;
  }
  return 0;
}

void CPDFViewWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const SizePx client = ClientSize();
  if (m_bFitPending && client.width > 0 && client.height > 0 && !window()->isMinimized()) {
    FitPage();
    m_bFitPending = true;  // until the page is first on screen
  }
  UpdateScrollBars();
  m_bCacheDirty = true;
  viewport()->update();
}

// ---------------------------------------------------------------------------
// Wheel and keys

bool CPDFViewWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void CPDFViewWnd::ZoomBy(float step) {
  const float before = m_zoom;
  SetZoom(m_zoom * step);
  // The frame shows the zoom in its status bar, as after its own commands;
  // lParam 1: the view shows the page already.
  if (m_zoom != before) PostMessage(FrameTarget(), WM_GOTO_PAGE, m_nCurPage, 1);
}

void CPDFViewWnd::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int delta = event->angleDelta().y();
  if (delta == 0) return;  // a sideways wheel
  const SizePx page = GetPageSizePx();
  const pagegeom::WheelAction action = pagegeom::DecideWheel(
      event->modifiers().testFlag(Qt::ControlModifier), delta, m_scrollY,
      pagegeom::ScrollLimit(page.height, ClientSize().height), m_nCurPage, m_nPageCount);
  switch (action) {
    case pagegeom::WheelAction::ZoomIn:
      ZoomBy(pagegeom::kZoomInStep);
      break;
    case pagegeom::WheelAction::ZoomOut:
      ZoomBy(pagegeom::kZoomOutStep);
      break;
    case pagegeom::WheelAction::ScrollUp:
      ScrollBy(-pagegeom::kWheelScroll);
      break;
    case pagegeom::WheelAction::ScrollDown:
      ScrollBy(pagegeom::kWheelScroll);
      break;
    case pagegeom::WheelAction::PreviousPage:
      TurnPage(m_nCurPage - 1);
      break;
    case pagegeom::WheelAction::NextPage:
      TurnPage(m_nCurPage + 1);
      break;
    case pagegeom::WheelAction::None:
      break;
  }
}

namespace {

bool IsCopyKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_C && key->modifiers().testFlag(Qt::ControlModifier);
}

bool IsVerticalArrow(const QKeyEvent* key) {
  return key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
}

}  // namespace

bool CPDFViewWnd::event(QEvent* event) {
  if (event->type() == platform::PostedMessageEvent::eventType()) {
    const auto* m = static_cast<platform::PostedMessageEvent*>(event);
    if (m->message() == WM_SIGNATURE_EVENT) OnSignatureEvent(m->wParam(), m->lParam());
    return true;
  }
  // Copy and the vertical arrows belong to the view even where the frame
  // binds them to commands of its own.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsCopyKey(key) || IsVerticalArrow(key)) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

bool CPDFViewWnd::PreTranslateMessage(const QKeyEvent* key) {
  if (IsCopyKey(key)) {
    CopySelection();
    return true;
  }
  if (IsVerticalArrow(key) && GetPageSizePx().height > ClientSize().height) {
    ScrollBy(key->key() == Qt::Key_Up ? -pagegeom::kArrowKeyScroll : pagegeom::kArrowKeyScroll);
    return true;
  }
  return false;
}

void CPDFViewWnd::keyPressEvent(QKeyEvent* event) {
  if (PreTranslateMessage(event)) return;
  const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Left:
      TurnPage(m_nCurPage - 1);
      return;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
      TurnPage(m_nCurPage + 1);
      return;
    case Qt::Key_End:
      TurnPage(m_nPageCount - 1);
      return;
    case Qt::Key_Home:
      TurnPage(0);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      return;  // the page fits: nothing to scroll
    case Qt::Key_Plus:
      if (keypad) {
        ZoomBy(pagegeom::kZoomInStep);
        return;
      }
      break;
    case Qt::Key_Minus:
      if (keypad) {
        ZoomBy(pagegeom::kZoomOutStep);
        return;
      }
      break;
    default:
      break;
  }
  // Not the view's: let the frame see it.
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Text selection

namespace {

bool BeyondDragThreshold(const QPoint& a, const QPoint& b) {
  return std::abs(a.x() - b.x()) > kDragThreshold || std::abs(a.y() - b.y()) > kDragThreshold;
}

}  // namespace

void CPDFViewWnd::ClearSelection() {
  m_bSelecting = false;
  m_bHasSelection = false;
  m_selText.clear();
  m_selRects.clear();
}

void CPDFViewWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  ClearSelection();
  m_bSelecting = true;
  m_ptAnchor = m_ptCurrent = event->position().toPoint();
  viewport()->update();
  event->accept();
}

void CPDFViewWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!m_bSelecting) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  m_ptCurrent = event->position().toPoint();
  if (BeyondDragThreshold(m_ptCurrent, m_ptAnchor)) {
    UpdateSelection();
    m_bHasSelection = !m_selText.isEmpty();
  }
  viewport()->update();
  event->accept();
}

void CPDFViewWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_bSelecting || event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  m_bSelecting = false;
  m_ptCurrent = event->position().toPoint();
  if (BeyondDragThreshold(m_ptCurrent, m_ptAnchor)) {
    UpdateSelection();
    m_bHasSelection = !m_selText.isEmpty();
  } else {
    m_bHasSelection = false;  // a click clears the selection
  }
  viewport()->update();
  event->accept();
}

void CPDFViewWnd::UpdateSelection() {
  m_selText.clear();
  m_selRects.clear();
  if (m_doc == nullptr) return;
  const SizePx pagePx = GetPageSizePx();
  if (pagePx.width < 1 || pagePx.height < 1) return;
  const PointPx origin = pagegeom::PageOrigin(ClientSize(), pagePx, m_scrollX, m_scrollY);

  FPDF_PAGE page = FPDF_LoadPage(m_doc, m_nCurPage);
  if (page == nullptr) return;
  const pagegeom::PageTransform transform = CurrentPageTransform(page);
  FPDF_TEXTPAGE text = FPDFText_LoadPage(page);
  if (text == nullptr) {
    FPDF_ClosePage(page);
    return;
  }
  const int count = FPDFText_CountChars(text);
  if (count > 0) {
    const auto charAt = [&](const QPoint& p) {
      const pagegeom::PagePoint pt =
          pagegeom::ClientToPage({p.x(), p.y()}, origin, pagePx, transform);
      return FPDFText_GetCharIndexAtPos(text, pt.x, pt.y, kHitTolerance, kHitTolerance);
    };
    // Beside the text, a drag starts at the page's first character and ends
    // at its last one.
    int anchor = charAt(m_ptAnchor);
    int current = charAt(m_ptCurrent);
    anchor = anchor < 0 ? 0 : std::min(anchor, count - 1);
    current = current < 0 ? count - 1 : std::min(current, count - 1);
    const int first = std::min(anchor, current);
    const int n = std::max(anchor, current) - first + 1;

    // Characters outside the BMP come back as surrogate pairs.
    std::vector<unsigned short> buffer(2 * static_cast<std::size_t>(n) + 1, 0);
    FPDFText_GetText(text, first, n, buffer.data());
    buffer.back() = 0;
    m_selText = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));

    std::vector<pagegeom::PageRect> rects;
    const int rectCount = std::max(0, FPDFText_CountRects(text, first, n));
    for (int i = 0; i < rectCount; ++i) {
      pagegeom::PageRect r;
      if (FPDFText_GetRect(text, i, &r.left, &r.top, &r.right, &r.bottom)) rects.push_back(r);
    }
    m_selRects = pagegeom::MergeIntoLines(rects);
  }
  FPDFText_ClosePage(text);
  FPDF_ClosePage(page);
}

void CPDFViewWnd::CopySelection() {
  if (!m_bHasSelection || m_selText.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_selText);
}
