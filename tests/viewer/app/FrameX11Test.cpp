// The frame on a real X server under a window manager (openbox), with real
// key events from xdotool: what offscreen runs cannot show. Full screen and
// restoring the window leave it fully drawn at the right size, the frame
// opens at a usable size where no window manager maximises it, Ctrl with
// the keypad's plus and minus zooms wherever the focus is, a menu title
// does not stay highlighted once its popup closed, and the frame answers
// clicks once the page of a form of 100,000 signature fields is on screen.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/AnswerBound.h"
#include "support/AppFixture.h"
#include "support/LargeForm.h"
#include "support/MiniPdf.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/DarkMenuBar.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/PageRangeGroup.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SaveImageDlg.h"
#include "viewer/app/SidePanel.h"
#include "viewer/app/ViewerText.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureList.h"

namespace {

using testsupport::MiniPdf;
using viewertest::runTool;

constexpr int kSettleMs = testsupport::kStateWaitMs;

void xdotool(const QStringList& args) {
  ASSERT_EQ(runTool(QStringLiteral("xdotool"), args).exitCode, 0) << args.join(u' ').toStdString();
}

// Moves the pointer to point (global) and clicks the left button there.
void clickAt(QPoint point) {
  xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
           QStringLiteral("click"), QStringLiteral("1")});
}

// The share of area (on the screen) that nothing drew: black, the colour of
// an X window whose contents were never painted. Every fourth pixel counts.
double UndrawnShare(const QRect& area) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QRect inside = area & shot.rect();
  int black = 0, all = 0;
  for (int y = inside.top(); y <= inside.bottom(); y += 4) {
    for (int x = inside.left(); x <= inside.right(); x += 4) {
      ++all;
      if (qGray(shot.pixel(x, y)) < 8) ++black;
    }
  }
  return all == 0 ? 1.0 : black / static_cast<double>(all);
}

class X11Frame : public AppFixture {
 protected:
  CMainFrame& start() {
    makeApp();
    EXPECT_TRUE(m_app->InitInstance());
    CMainFrame& frame = *m_app->m_pMainWnd;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame, testsupport::kStateWaitMs));
    return frame;
  }

  // Waits until the frame has had its size for a while.
  static void settle(CMainFrame& frame) {
    QSize last;
    (void)QTest::qWaitFor(
        [&] {
          const bool still = frame.size() == last;
          last = frame.size();
          return still;
        },
        kSettleMs);
  }

  // Waits until the screen shows all of the frame drawn.
  static bool FullyDrawn(CMainFrame& frame) {
    return QTest::qWaitFor([&] { return UndrawnShare(frame.geometry()) < 0.01; }, kSettleMs);
  }

  static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(X11Frame, FullScreenRoundTripsLeaveTheMaximisedFrameFullyDrawnAndRestoreDownIsTheDefault) {
  CMainFrame& frame = start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isMaximized(); }, kSettleMs));
  settle(frame);
  const QRect maximised = frame.geometry();
  ASSERT_GT(maximised.width(), available().width() * 9 / 10);
  ASSERT_GT(maximised.height(), available().height() * 8 / 10);
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    xdotool({QStringLiteral("key"), QStringLiteral("F11")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.m_bFullScreen; }, kSettleMs));
    settle(frame);
    xdotool({QStringLiteral("key"), round % 2 ? QStringLiteral("F11") : QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.m_bFullScreen; }, kSettleMs));
    // The window manager answers in its own time: wait for the size asked.
    (void)QTest::qWaitFor([&] { return frame.geometry() == maximised; }, kSettleMs);
    EXPECT_TRUE(frame.isMaximized());
    EXPECT_EQ(frame.geometry(), maximised);
    EXPECT_TRUE(FullyDrawn(frame)) << UndrawnShare(frame.geometry());
  }

  // Restore down: the default rectangle, not the smallest size of the bars.
  frame.showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.isMaximized(); }, kSettleMs));
  const QSize restored = CMainFrame::DefaultRect(available()).size();
  (void)QTest::qWaitFor([&] { return frame.size() == restored; }, kSettleMs);
  EXPECT_EQ(frame.size(), restored);
  EXPECT_TRUE(FullyDrawn(frame)) << UndrawnShare(frame.geometry());
}

// Without a window manager nothing maximises the frame: it opens at its
// default rectangle and paints all of it after a resize.
TEST_F(X11Frame, WithoutAWindowManagerOpensAtTheDefaultRectangleAndPaintsAfterResizes) {
  const QString check =
      runTool(QStringLiteral("xprop"),
              {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
          .out;
  const QString wmWindow = check.section(u'#', 1).trimmed();
  ASSERT_FALSE(wmWindow.isEmpty()) << check.toStdString();
  ASSERT_EQ(runTool(QStringLiteral("openbox"), {QStringLiteral("--exit")}).exitCode, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), wmWindow}).exitCode != 0;
      },
      kSettleMs));

  CMainFrame& frame = start();
  settle(frame);
  EXPECT_EQ(frame.geometry(), CMainFrame::DefaultRect(available()));
  EXPECT_TRUE(FullyDrawn(frame)) << UndrawnShare(frame.geometry());
  for (const QSize size : {QSize(1500, 1100), QSize(700, 500), QSize(1600, 1200)}) {
    SCOPED_TRACE(size.width());
    xdotool({QStringLiteral("windowsize"), QString::number(frame.winId()),
             QString::number(size.width()), QString::number(size.height())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.size() == size; }, kSettleMs));
    settle(frame);
    EXPECT_TRUE(FullyDrawn(frame)) << UndrawnShare(frame.geometry());
  }
}

TEST_F(X11Frame, CtrlWithTheKeypadsPlusAndMinusZoomsWhereverTheFocusIs) {
  QTemporaryDir dir;
  const QString pdf = viewertest::writeFile(dir, QStringLiteral("one.pdf"), MiniPdf::pages({""}));
  CMainFrame& frame = start();
  frame.OpenDocument(pdf);
  ASSERT_NE(frame.m_pView->m_doc, nullptr);
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));
  CSidePanel& panel = *frame.m_pSidePanel;
  const std::pair<int, QWidget*> focuses[] = {{0, panel.m_thumbList},
                                              {1, panel.m_bookmarkTree},
                                              {2, panel.m_tabCtrl->tabBar()},
                                              {0, frame.m_pView}};
  for (const auto& entry : focuses) {
    QWidget* focus = entry.second;
    SCOPED_TRACE(focus->metaObject()->className());
    panel.m_tabCtrl->SetActiveTab(entry.first);
    QCoreApplication::processEvents();
    focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([focus] { return focus->hasFocus(); }, kSettleMs));
    frame.m_pView->SetZoom(1.0f);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+KP_Add")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.m_pView->m_zoom == 1.25f; }, kSettleMs));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+KP_Subtract")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.m_pView->m_zoom == 1.0f; }, kSettleMs));
    // The main keyboard's minus is no accelerator.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+minus")});
    QTest::qWait(100);
    EXPECT_EQ(frame.m_pView->m_zoom, 1.0f);
  }
}

// While its popup is open the bar sees no mouse moves: picking an item
// below closes the popup with the pointer away from the bar.
TEST_F(X11Frame, MenuTitleIsNotLeftHighlightedWhenItsPopupCloses) {
  CMainFrame& frame = start();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));
  CDarkMenuBar& bar = *frame.m_wndMenuBar;
  QAction* theme = bar.actions().at(2);
  QMenu& popup = *theme->menu();
  const QRect title = bar.actionGeometry(theme);
  clickAt(bar.mapToGlobal(title.center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isVisible(); }, kSettleMs));
  EXPECT_TRUE(bar.IsHot(theme));
  QAction* dark = popup.actions().first();
  clickAt(popup.mapToGlobal(popup.actionGeometry(dark).center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popup.isVisible(); }, kSettleMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.IsHot(theme); }, kSettleMs));
  // The title's area away from its text shows the bar's own colour.
  const QImage shot = bar.grab().toImage();
  EXPECT_EQ(shot.pixelColor(title.left() + 2, 1), bar.m_clrBack);
}

// A form of 100,000 unsigned signature fields, listed one by one or all
// under one parent, one of 100,000 text fields under one parent and one of
// 100,000 filled-in text fields with looks of their own (drawn once the
// form was counted), 500 to a page, without any signature: its page comes
// up, and from then on, while
// the form is read, counted, shown and verified, a real click opens the File
// menu at once. Each form is a test of its own: the sanitizers' reader takes
// minutes on each on a busy machine.
enum class HugeForm { TopLevel, OneParent, TextFields, FilledIn };

class X11HugeForm : public X11Frame, public ::testing::WithParamInterface<HugeForm> {};

TEST_P(X11HugeForm, FrameAnswersOnceThePageOfAHugeFormIsOnScreen) {
  CMainFrame& frame = start();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));
  CDarkMenuBar& bar = *frame.m_wndMenuBar;
  const QPoint file = bar.mapToGlobal(bar.actionGeometry(bar.actions().at(0)).center());
  // How long a click on the File menu takes to open it (-1: never, within the
  // wait for a state).
  const auto menuOpensAfterMs = [&] {
    QElapsedTimer clock;
    clock.start();
    clickAt(file);
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; },
                         testsupport::kStateWaitMs))
      return qint64{-1};
    const qint64 ms = clock.elapsed();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; },
                                testsupport::kStateWaitMs));
    return ms;
  };
  // The engine building such a form whole holds the window for minutes;
  // the bound follows how fast the menu opens on this machine right now,
  // with nothing open.
  testsupport::AnswerBound bound(std::chrono::milliseconds(std::chrono::minutes(2)).count());
  bound.Calibrate(menuOpensAfterMs);
  std::printf("idle: menu open after %lld ms; bound %lld ms\n",
              static_cast<long long>(bound.IdleMs()), static_cast<long long>(bound.Ms()));
  const auto expectMenuOpens = [&](const char* form, int click) {
    const qint64 ms = menuOpensAfterMs();
    std::printf("%s: menu %d open after %lld ms\n", form, click, static_cast<long long>(ms));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, bound.Ms());
  };
  bool shown = false;
  QObject::connect(frame.m_pView, &CPDFViewWnd::PageShown, [&] { shown = true; });
  QTemporaryDir dir;
  struct Form {
    const char* name;
    std::string bytes;
    std::size_t signatures;
  };
  const auto formOf = [](HugeForm which) -> Form {
    switch (which) {
      case HugeForm::TopLevel:
        return {"top-level",
                testsupport::LargeFormDocument(100000, testsupport::FormShape::TopLevel), 100000};
      case HugeForm::OneParent:
        return {"one parent",
                testsupport::LargeFormDocument(100000, testsupport::FormShape::OneParent), 100000};
      case HugeForm::TextFields:
        return {"text fields", testsupport::PagedFormDocument(100000, 500, true, "/Tx"), 0};
      case HugeForm::FilledIn:
        break;
    }
    return {"filled-in text fields", testsupport::FilledFormDocument(100000, 500), 0};
  };
  const Form form = formOf(GetParam());
  SCOPED_TRACE(form.name);
  const QString path = dir.filePath(QString::fromLatin1(form.name) + QStringLiteral(".pdf"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(form.bytes.data(), static_cast<qint64>(form.bytes.size()));
  out.close();

  frame.OpenDocument(path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, testsupport::kStateWaitMs)) << "no page shown";
  // Right after the page, then while the list is being made and verified.
  for (int click = 0; click < 3; ++click) {
    expectMenuOpens(form.name, click);
    QTest::qWait(500);
  }
  // The list of 100,000 (or the count of a form without signatures) comes
  // within minutes even in the sanitizer's build on a machine whose every
  // core is busy; the page is drawn again once the form was counted.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return form.signatures > 0 ? frame.m_pSidePanel->m_sigStates.size() == form.signatures
                                   : frame.m_pView->m_document.SignatureWidgetsFound();
      },
      450000));
  expectMenuOpens(form.name, 3);
  frame.close();
  EXPECT_TRUE(CSignatureList::WaitForAllWorkers(std::chrono::seconds(60)));
}

std::string HugeFormName(const ::testing::TestParamInfo<HugeForm>& info) {
  static const char* const kNames[] = {"TopLevel", "OneParent", "TextFields", "FilledIn"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Forms, X11HugeForm,
                         ::testing::Values(HugeForm::TopLevel, HugeForm::OneParent,
                                           HugeForm::TextFields, HugeForm::FilledIn),
                         HugeFormName);

// The value areas of the boxes framed on a sheet: between each pair of
// long dark rows (a frame's top and bottom line), from the frame's left
// edge to a quarter of the sheet's width further.
std::vector<QRect> FramedBoxes(const QImage& sheet) {
  std::vector<std::pair<int, int>> lines;  // row, left end of the run
  for (int y = 0; y < sheet.height(); ++y) {
    int run = 0;
    for (int x = 0; x < sheet.width(); ++x) {
      run = qGray(sheet.pixel(x, y)) < 100 ? run + 1 : 0;
      if (run == sheet.width() / 3) {
        if (lines.empty() || y - lines.back().first > 2) lines.emplace_back(y, x - run + 1);
        break;
      }
    }
  }
  std::vector<QRect> boxes;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    boxes.emplace_back(QPoint(lines[i].second + 4, lines[i].first + 4),
                       QPoint(lines[i].second + sheet.width() / 4, lines[i + 1].first - 2));
  return boxes;
}

// Ctrl+P typed on the server opens the system's print dialog; sent to a PDF
// file from it, a filled-in form (Korean and Japanese values, and one whose
// producer left its look empty, which the form's NeedAppearances redraws on
// screen) prints every value in its box.
TEST_F(X11Frame, PrintDialogSendsTheFormsFilledInValuesToAFile) {
  CMainFrame& frame = start();
  frame.OpenDocument(QStringLiteral(OVIDEX_FIXTURE_DIR "/doctools/libreoffice-form.pdf"));
  ASSERT_NE(frame.m_pView->m_doc, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.m_pView->ReadingSignatures(); }, kSettleMs));
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, testsupport::kStateWaitMs));
  QTemporaryDir dir;
  const QString output = dir.filePath(QStringLiteral("printed.pdf"));
  bool answered = false;
  const viewertest::WhileShown<QPrintDialog> answer([&](QPrintDialog* dialog) {
    if (answered || !dialog->isActiveWindow()) return;
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)"
    dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(output);
    answered = true;
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  });
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+p")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered && QFile::exists(output); }, kSettleMs));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kSettleMs));
  const QString prefix = dir.filePath(QStringLiteral("sheet"));
  ASSERT_EQ(runTool(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), output, prefix})
                .exitCode,
            0);
  const QImage sheet(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(sheet.isNull());
  const std::vector<QRect> boxes = FramedBoxes(sheet);
  ASSERT_EQ(boxes.size(), 3u);
  for (const QRect& box : boxes) {
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) dark += qGray(sheet.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100) << "box at " << box.y();
  }
}

// Asks a widget to repaint every few hundred ms while it lives, and keeps
// the longest a repaint kept it waiting and how many came.
class RepaintProbe : public QObject {
 public:
  explicit RepaintProbe(QWidget& widget) : m_widget(widget) {
    widget.installEventFilter(this);
    m_clock.start();
    QObject::connect(&m_ask, &QTimer::timeout, this, [this] { Ask(); });
    m_ask.start(250);
  }
  ~RepaintProbe() override { m_widget.removeEventFilter(this); }

  // The longest wait, one still open included.
  qint64 LongestMs() const {
    return std::max(m_longest, m_askedAt < 0 ? 0 : m_clock.elapsed() - m_askedAt);
  }
  int Answered() const { return m_answered; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && m_askedAt >= 0) {
      m_longest = std::max(m_longest, m_clock.elapsed() - m_askedAt);
      m_askedAt = -1;
      ++m_answered;
    }
    return false;
  }

 private:
  void Ask() {
    if (m_askedAt >= 0) return;
    m_askedAt = m_clock.elapsed();
    m_widget.update();
  }

  QWidget& m_widget;
  QTimer m_ask;
  QElapsedTimer m_clock;
  qint64 m_askedAt = -1;
  qint64 m_longest = 0;
  int m_answered = 0;
};

// Each page of a PDF file, or each image file, as pixels.
std::vector<QImage> PagesOf(const QString& pdfOrFolder, const QString& prefix) {
  std::vector<QImage> pages;
  QStringList files;
  if (QFileInfo(pdfOrFolder).isDir()) {
    for (const QString& name :
         QDir(pdfOrFolder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
      files << QDir(pdfOrFolder).filePath(name);
  } else {
    EXPECT_EQ(runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"),
                                                   QStringLiteral("-png"), pdfOrFolder, prefix})
                  .exitCode,
              0);
    const QFileInfo stem(prefix);
    for (const QString& name :
         QDir(stem.path())
             .entryList({stem.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
      files << QDir(stem.path()).filePath(name);
  }
  for (const QString& file : files)
    pages.push_back(QImage(file).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// A large form (drawn from its pages' copies) printed, and saved as page
// images, while its page copier stalls (stopped, or asleep: never an
// answer, each ended at the copier's limit). The copier is waited for once
// in a job, with a progress window over the window and the page view
// repainting meanwhile; the rest of the job goes without copies, so the job
// ends within one limit and the pages' own drawing. Every sheet and image
// is the engine's own drawing of its page, as without any copier, and the
// status bar says why.
TEST_F(X11Frame, PrintsAndPageImagesWaitForAStalledCopierOnceWhileTheWindowAnswers) {
  QTemporaryDir dir;
  struct RestoreCopier {
    ~RestoreCopier() { SetPageCopierSetup({}); }
  } restore;
  const auto script = [&](const char* name, const char* body) {
    const QString path =
        viewertest::writeFile(dir, QString::fromLatin1(name), std::string("#!/bin/sh\n") + body);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    return path;
  };
  constexpr std::chrono::milliseconds kLimit{8000};
  // 12 pages of 250 widgets: more fields than the engine's form is built for.
  const QString form = viewertest::writeFile(dir, QStringLiteral("form.pdf"),
                                             testsupport::FilledFormDocument(3000, 250));
  CMainFrame& frame = start();
  CPDFViewWnd& view = *frame.m_pView;
  testsupport::AnswerBound bound(kLimit.count());
  bound.Calibrate(
      [&] { return testsupport::RepaintMs(*view.viewport(), testsupport::kStateWaitMs); });

  // Runs the job on the form opened anew with copier; output: the PDF
  // printed, or the folder of the images.
  struct Job {
    qint64 ms = 0;
    qint64 longestRepaintMs = 0;
    int repaints = 0;
    bool progressShown = false;
  };
  const auto run = [&](bool print, const QString& copier, const QString& output) {
    SetPageCopierSetup({copier, kLimit});
    frame.OpenDocument(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.ReadingSignatures(); }, kSettleMs));
    EXPECT_EQ(view.m_document.DrawableForm(), nullptr);
    Job job;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      const QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal->objectName() == QStringLiteral("ToolProgress"))
        job.progressShown = true;
    });
    look.start(50);
    QElapsedTimer clock;
    if (print) {
      frame.m_choosePrinter = [output](QPrinter& printer, int) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        printer.setPageSize(QPageSize(QPageSize::A6));
        return true;
      };
      const RepaintProbe probe(*view.viewport());
      clock.start();
      frame.OnCommand(ID_FILE_PRINT_PDF);
      job = {clock.elapsed(), probe.LongestMs(), probe.Answered(), job.progressShown};
    } else {
      QDir().mkpath(output);
      CSaveImageDlg images(view.m_doc, view.m_document.DrawableForm(), 0, view.m_nPageCount,
                           &frame);
      images.m_decidedPages = view.m_document.DecidedPages();
      images.show();
      images.m_folder->setText(output);
      images.m_dpi->setCurrentIndex(0);
      images.m_pages->m_all->setChecked(true);
      const RepaintProbe probe(*view.viewport());
      clock.start();
      images.OnOK();
      job = {clock.elapsed(), probe.LongestMs(), probe.Answered(), job.progressShown};
    }
    std::printf("%s, %s: %lld ms; %d repaints, the longest %lld ms (bound %lld ms)\n",
                print ? "print" : "images", qPrintable(QFileInfo(copier).fileName()),
                static_cast<long long>(job.ms), job.repaints,
                static_cast<long long>(job.longestRepaintMs), static_cast<long long>(bound.Ms()));
    return job;
  };

  struct Case {
    const char* name;
    bool print;
    const char* copier;
  } cases[] = {
      {"printed, the copier stopped", true, "kill -STOP $$\n"},
      {"page images, the copier asleep", false, "exec sleep 600\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString stem = dir.filePath(QString::fromLatin1(c.print ? "print" : "images"));
    const QString plainOut =
        stem + (c.print ? QStringLiteral("-plain.pdf") : QStringLiteral("-plain"));
    const QString stalledOut =
        stem + (c.print ? QStringLiteral("-stalled.pdf") : QStringLiteral("-stalled"));
    // Without a copier every page is drawn as the engine draws it at once.
    const Job plain = run(c.print, dir.filePath(QStringLiteral("no-copier")), plainOut);
    const Job stalled = run(c.print, script(c.print ? "stopped" : "asleep", c.copier), stalledOut);
    EXPECT_TRUE(stalled.progressShown);
    EXPECT_GE(stalled.repaints, 3);
    EXPECT_LT(stalled.longestRepaintMs, bound.Ms());
    EXPECT_LT(stalled.ms, kLimit.count() + 2 * plain.ms + testsupport::kAnswerFloorMs);
    EXPECT_EQ(view.PageCopyFaultShown(), PageCopyFault::TimedOut);
    EXPECT_EQ(frame.GetPaneText(0), PageCopyNotice(PageCopyFault::TimedOut));
    const std::vector<QImage> expected = PagesOf(plainOut, stem + QStringLiteral("-plain"));
    const std::vector<QImage> seen = PagesOf(stalledOut, stem + QStringLiteral("-stalled"));
    ASSERT_EQ(expected.size(), 12u);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_TRUE(seen[i] == expected[i]) << "page " << i + 1;
  }
  // Cancel in the progress window ends a job that waits for its copier at
  // once: the page under way is drawn as the engine draws it, no other.
  SetPageCopierSetup({script("asleep-again", "exec sleep 600\n"), kLimit});
  frame.OpenDocument(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.ReadingSignatures(); }, kSettleMs));
  QElapsedTimer sinceCancel;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (sinceCancel.isValid() || modal == nullptr ||
        modal->objectName() != QStringLiteral("ToolProgress"))
      return;
    sinceCancel.start();
    modal->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
  });
  cancel.start(200);
  const QString cancelledOut = dir.filePath(QStringLiteral("cancelled.pdf"));
  frame.m_choosePrinter = [&](QPrinter& printer, int) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(cancelledOut);
    printer.setPageSize(QPageSize(QPageSize::A6));
    return true;
  };
  frame.OnCommand(ID_FILE_PRINT_PDF);
  ASSERT_TRUE(sinceCancel.isValid());
  EXPECT_LT(sinceCancel.elapsed(), bound.Ms());
  EXPECT_EQ(PagesOf(cancelledOut, dir.filePath(QStringLiteral("cancelled"))).size(), 1u);

  // Only the images' "saved" boxes: no job said that it failed.
  for (const RecordedBox& box : m_boxes)
    EXPECT_EQ(box.type, MB_ICONINFORMATION) << qPrintable(box.text);
}

}  // namespace
