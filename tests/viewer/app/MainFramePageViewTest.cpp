// The page view inside the main frame: opening through the frame, the status
// bar following the page, and the keys the frame hands to the view.
#include <sys/stat.h>

#include <QClipboard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include "support/AppFixture.h"
#include "support/MiniPdf.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/SidePanel.h"
#include "viewer/document/ViewerMessages.h"
#include "viewer/lang/LangFile.h"

namespace {

using testsupport::MiniPdf;

// Fixture on FrameFixture that writes test PDFs into the fixture's directory and formats the page
// text the status bar is expected to show.
class FramePageView : public FrameFixture {
 protected:
  // Writes bytes to name under m_dir and returns the path. A failed open is recorded as a test
  // failure, but the path is still returned, so the following OpenDocument reports its own
  // failure.
  QString write(const QString& name, const std::string& bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  // Formats language string 1003 with a one-based page and the page count, as pane 1 does;
  // pageText(2, 3) is the text for the second of three pages.
  QString pageText(int page, int count) const {
    return FormatLangText(m_app->GetLangString(1003), {page, count});
  }
};

TEST_F(FramePageView, OpenedDocumentShowsInTheViewAndTheStatusBar) {
  m_frame->OpenDocument(write("three.pdf", MiniPdf::pages({"", "", ""})));
  EXPECT_TRUE(m_boxes.empty());
  CPDFViewWnd* view = m_frame->m_pView;
  ASSERT_NE(view->m_doc, nullptr);
  EXPECT_EQ(m_frame->GetPaneText(1), pageText(1, 3));
  // The zoom pane shows zoom times 100 cut to a whole number by the cast, so 1.5625 would give
  // 156.
  EXPECT_EQ(m_frame->GetPaneText(2), FormatLangText(m_app->GetLangString(1008),
                                                    {static_cast<long long>(view->m_zoom * 100)}));

  // A page turned with a key in the view reaches the status bar, and the
  // report does not undo scrolling done before it arrives.
  view->SetZoom(4.0f);
  // The view needs the focus so that the key event reaches its handler and not the frame.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_PageDown);
  // The scroll happens after the key but before processEvents delivers the page report, so the
  // report must only update the status bar and leave ScrollY at 100.
  view->ScrollBy(100);
  QCoreApplication::processEvents();
  // m_nCurPage counts from zero: 1 is the second page, shown as 2 / 3.
  EXPECT_EQ(view->m_nCurPage, 1);
  EXPECT_EQ(view->ScrollY(), 100);
  EXPECT_EQ(m_frame->GetPaneText(1), pageText(2, 3));

  // A page chosen elsewhere (thumbnails, bookmarks) is shown from its top.
  PostMessage(m_frame, WM_GOTO_PAGE, 2, 0);
  // Delivers the posted WM_GOTO_PAGE; wParam 2 is the zero-based third page.
  QCoreApplication::processEvents();
  EXPECT_EQ(view->m_nCurPage, 2);
  EXPECT_EQ(view->ScrollY(), 0);
  EXPECT_EQ(m_frame->GetPaneText(1), pageText(3, 3));
}

TEST_F(FramePageView, CtrlWheelZoomShowsInTheStatusBar) {
  m_frame->OpenDocument(write("one.pdf", MiniPdf::pages({""})));
  CPDFViewWnd* view = m_frame->m_pView;
  view->SetZoom(1.0f);
  const QPointF at(20, 20);
  // One wheel notch (angle delta 120) with Ctrl held is a zoom step: 1.0 becomes 1.25, and pane 2
  // then shows 125.
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(view->m_zoom, 1.25f);
  EXPECT_EQ(m_frame->GetPaneText(2), FormatLangText(m_app->GetLangString(1008), {125}));
}

TEST_F(FramePageView, RefusedFileSaysWhyAndLeavesTheViewEmpty) {
  m_frame->OpenDocument(write("ok.pdf", MiniPdf::pages({""})));
  const QString fifo = m_dir.filePath("pipe.pdf");
  // mkfifo makes a named pipe, a path that exists but is no regular file, so the open is refused
  // before anything is read from it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  m_boxes.clear();
  m_frame->OpenDocument(fifo);
  ASSERT_EQ(m_boxes.size(), 1u);
  // The refusal text is the general failure message, a newline, then the reason.
  EXPECT_TRUE(m_boxes[0].text.startsWith("Failed to open the PDF file.\n"));
  EXPECT_TRUE(m_boxes[0].text.contains("Not a regular file"));
  EXPECT_EQ(m_frame->m_pView->m_doc, nullptr);
}

TEST_F(FramePageView, CopyAndArrowsReachTheViewWhateverHasTheFocus) {
  m_frame->OpenDocument(
      write("text.pdf", MiniPdf::pages({"BT /F1 20 Tf 20 150 Td (Hello) Tj ET"})));
  CPDFViewWnd* view = m_frame->m_pView;
  view->SetZoom(8.0f);  // far taller than the window
  const pagegeom::PointPx o = view->PageOriginPx();
  // Maps a point in page units to viewport pixels at zoom 8, flipping y against a page 200 units
  // high: (21, 155) becomes (o.x + 168, o.y + 360).
  const auto at = [&](double x, double y) {
    return QPoint(o.x + static_cast<int>(x * 8), o.y + static_cast<int>((200 - y) * 8));
  };
  view->ScrollBy(8 * 40);  // bring the text line into sight
  const pagegeom::PointPx scrolled = view->PageOriginPx();
  // The page origin moves by the scroll, so shift moves every page point by the same amount.
  const QPoint shift(scrolled.x - o.x, scrolled.y - o.y);
  // The drag runs along y 155, inside the 20-unit-high text line drawn from baseline 150, from
  // just right of x 20 to x 60.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(21, 155) + shift);
  QTest::mouseMove(view->viewport(), at(60, 155) + shift);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(60, 155) + shift);
  ASSERT_EQ(view->SelectedText(), "Hello");

  // The side panel's tab control holds the focus, so the frame must forward Ctrl+C and Down to the
  // view rather than the focused widget handling them.
  QWidget* elsewhere = m_frame->m_pSidePanel->m_tabCtrl;
  elsewhere->setFocus();
  QGuiApplication::clipboard()->setText("before");
  QTest::keyClick(elsewhere, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hello");
  const int y = view->ScrollY();
  QTest::keyClick(elsewhere, Qt::Key_Down);
  // One Down key scrolls the view by 40 pixels.
  EXPECT_EQ(view->ScrollY(), y + 40);
}

}  // namespace
