// The page view: shows one page of the open document at a time. It owns the
// document object (file, engine handles, page count, signatures) and keeps
// what belongs to showing it: page, zoom, render cache and selection. All
// engine calls happen on the UI thread.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "platform/PostMessage.h"
#include "viewer/app/StatePictures.h"
#include "viewer/document/PageGeometry.h"
#include "viewer/document/PdfDocument.h"

class QKeyEvent;
class QPainter;

class CPDFViewWnd : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CPDFViewWnd(QWidget* parent = nullptr);
  ~CPDFViewWnd() override;

  // Where the view posts its messages (the main frame). Without one it
  // posts to its top-level window when that is not the view itself.
  void SetFrame(QObject* frame) { m_frame = frame; }

  // Opens the file, replacing any open document (asks for a password when
  // the file needs one). True when a document is open afterwards.
  bool OpenFile(const QString& path);
  // Releases the open document; harmless when none is open.
  void CloseDocument();
  // Why the last OpenFile refused the file before the engine saw it (too
  // large, not a regular file); empty otherwise.
  QString LastOpenError() const { return m_document.LastOpenError(); }
  // Whether the open document's signatures are still being read: it has a
  // form whose field tree was neither read nor given up yet. The list-ready
  // event ends it, with or without signatures.
  bool ReadingSignatures() const { return m_bReadingSignatures; }

 signals:
  // The first paint of a newly opened document is done: work that must not
  // hold back the page (thumbnails, say) may begin.
  void PageShown();
  // A page was shown without its copy for the first time in this document
  // (PageCopyFault says why), or such a page is now drawn by the engine's
  // form: the frame's status bar tells.
  void PageCopyFailed();

 public:
  // Why the open document's pages are drawn without their copies (None:
  // they are not, the engine's form drawing them once the form was counted
  // small, however its copies fared meanwhile).
  PageCopyFault PageCopyFaultShown() const {
    return m_document.DrawableForm() != nullptr ? PageCopyFault::None : m_pageCopyFault;
  }

  void GoToPage(int n);
  void GoToFirstPage();
  void SetZoom(float factor);
  void FitPage();
  pagegeom::SizePx GetPageSizePx() const;
  void RenderPage();
  void UpdateScrollBars();
  void ScrollBy(int delta);
  void CopySelection();
  // Copy (Ctrl+C) and the vertical arrows while the page is taller than the
  // window; true when the key was used. Runs before the view's other keys and
  // for the frame's windows whatever has the focus.
  bool PreTranslateMessage(const QKeyEvent* key);
  void UpdateSelection();

  bool HasSelection() const { return m_bHasSelection; }
  const QString& SelectedText() const { return m_selText; }
  const std::vector<pagegeom::PageRect>& SelectionRects() const { return m_selRects; }
  int ScrollX() const { return m_scrollX; }
  int ScrollY() const { return m_scrollY; }
  // Origin of the current page in the client area.
  pagegeom::PointPx PageOriginPx() const;

  // A signature event: "list ready" or "result for i" from the worker.
  // Repaints what it changes and tells the frame, which re-reads the records.
  LRESULT OnSignatureEvent(WPARAM wParam, LPARAM lParam);

  // The open document. The names below are the document's, reachable from
  // the view as before: the engine's document, page count and signatures.
  CPdfDocument m_document;
  FPDF_DOCUMENT const& m_doc = m_document.m_doc;
  const int& m_nPageCount = m_document.m_nPageCount;
  CSignatureList& m_sigList = m_document.m_sigList;

  // Read (and, for the actual-size command, m_zoom written) by the frame.
  int m_nCurPage = 0;
  float m_zoom = 1.0f;
  bool m_bCacheDirty = true;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  bool AskPassword(bool retry, QByteArray& password);
  // One slice of the search for the signatures' widgets, between paints.
  void FindSignatureWidgetsSlice();
  bool HasSignatureOnCurrentPage() const;
  void ClearSelection();
  void OnVScroll(int position);
  void OnHScroll(int position);
  // Turns to page n after a key or wheel, and tells the frame.
  void TurnPage(int n);
  // Zooms by step after a key or wheel, and tells the frame.
  void ZoomBy(float step);
  bool PageSizePt(double& width, double& height) const;
  // How the current page's space lies on the drawn page; read once per page
  // (from a page already loaded, when there is one).
  const pagegeom::PageTransform& CurrentPageTransform(FPDF_PAGE loaded = nullptr);
  pagegeom::SizePx ClientSize() const;
  // The part of the page (in page pixels) that lies in the client area.
  QRect VisiblePagePart(pagegeom::SizePx pagePx) const;
  // What to render: the whole page, or around the visible part when the
  // whole page would be an enormous bitmap.
  QRect RegionToRender(pagegeom::SizePx pagePx, qreal dpr) const;
  // Draws the page, its shadow, the selection and the state pictures.
  void PaintPage(QPainter& painter);
  void DrawSelection(QPainter& painter, pagegeom::PointPx origin, pagegeom::SizePx drawn,
                     const pagegeom::PageTransform& page);
  // Where the signature-state pictures go over their widgets; drawn once the
  // document's signature list exists.
  void DrawSignatureOverlays(QPainter& painter, pagegeom::PointPx origin, pagegeom::SizePx drawn,
                             const pagegeom::PageTransform& page);
  QObject* FrameTarget() const;
  void StartSignatureWorker();
  void LoadStatePictures();
  // A page copy came or failed (CPdfDocument::SetPageCopyArrived): the page
  // is drawn again, and a failure told once.
  void OnPageCopyArrived();

  std::u16string m_langCode = u"ko";
  QTimer m_widgetTimer;
  // Receives the worker's events for the open document only: it goes with
  // the document, and Qt drops what was still queued for it.
  std::unique_ptr<QObject> m_sigEvents;
  std::array<CStatePicture, 4> m_statePictures;
  bool m_bPicturesLoaded = false;
  bool m_bPageShown = false;  // since the document opened
  PageCopyFault m_pageCopyFault = PageCopyFault::None;
  bool m_bSignaturesStarted = false;   // the field tree's read started
  bool m_bSignatureListReady = false;  // list announced, worker started
  bool m_bReadingSignatures = false;
  // Opened while the view had no size yet (before its window was first
  // shown): fitted once it has one.
  bool m_bFitPending = false;
  pagegeom::PageTransform m_pageTransform;
  int m_pageTransformOf = -1;  // the page it belongs to; -1: none
  QPointer<QObject> m_frame;

  int m_scrollX = 0;
  int m_scrollY = 0;
  bool m_syncingBars = false;

  // The render cache: the part m_cacheRect (page pixels) of the current page
  // rendered at page pixel size m_cacheSize and device ratio m_cacheDpr.
  QImage m_cacheBitmap;
  pagegeom::SizePx m_cacheSize;
  QRect m_cacheRect;
  qreal m_cacheDpr = 1.0;
  // Whether the cache shows the page's annotations as decided (a copy that
  // comes later changes nothing of it).
  bool m_cacheShowsLooks = false;

  bool m_bSelecting = false;
  bool m_bHasSelection = false;
  QPoint m_ptAnchor;
  QPoint m_ptCurrent;
  QString m_selText;
  std::vector<pagegeom::PageRect> m_selRects;
};
