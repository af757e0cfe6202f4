// Printing to a PDF file through the frame's Print command, with the print
// dialog replaced or driven: qpdf and pdfinfo count the sheets, pdfinfo reads
// the job's name, pdfimages the resolution of the page images, and
// pdftoppm's picture of a sheet shows which page it is, where the page went
// and its shape.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <climits>

#include "support/AppFixture.h"
#include "support/LargeForm.h"
#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/PDFViewWnd.h"
#include "viewer/app/PagePrinter.h"
#include "viewer/app/Resource.h"

namespace {

using testsupport::MiniPdf;
using viewertest::runTool;

constexpr int kDpi = 150;

// A landscape A4 page: a filled 200-point square in the middle and a
// 20-point mark in each corner.
std::string LandscapeWithSquare() {
  return MiniPdf::pages({"0 0 0 rg 321 197.5 200 200 re f "
                         "0 0 20 20 re f 822 0 20 20 re f 0 575 20 20 re f 822 575 20 20 re f"},
                        842, 595);
}

// The bounding box of the dark pixels of image inside area.
QRect DarkBox(const QImage& image, const QRect& area) {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) >= 100) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class Printing : public FrameFixture {
 protected:
  // The Print command, its dialog answered with an A4 portrait PDF file; the
  // printable area in pixels of 150 dpi (the sheets' pictures) is kept.
  void printTo(const QString& output) {
    m_frame->m_choosePrinter = [this, output](QPrinter& printer, int) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(output);
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setPageOrientation(QPageLayout::Portrait);
      m_paintRect = printer.pageLayout().paintRectPixels(kDpi);
      m_docName = printer.docName();
      return true;
    };
    m_frame->OnCommand(ID_FILE_PRINT_PDF);
  }

  QString open(const QString& name, const std::string& bytes) {
    const QString path = viewertest::writeFile(m_dir, name, bytes);
    m_frame->OpenDocument(path);
    EXPECT_TRUE(m_frame->m_pView->m_doc != nullptr);
    return path;
  }

  QImage sheet(const QString& pdf) {
    const QString prefix = m_dir.filePath(QStringLiteral("sheet"));
    EXPECT_EQ(runTool(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, prefix})
                  .exitCode,
              0);
    return QImage(prefix + QStringLiteral(".png"));
  }

  // The landscape page on the sheet: all of it inside the printable area,
  // as wide as the area, centred, and its square still square.
  void expectFittedAndCentred(const QImage& image) {
    ASSERT_FALSE(image.isNull());
    const QRect page = DarkBox(image, image.rect());
    ASSERT_FALSE(page.isNull());
    const double scale = m_paintRect.width() / 842.0;
    EXPECT_NEAR(page.width(), m_paintRect.width(), 3);
    EXPECT_NEAR(page.height(), 595 * scale, 3);
    EXPECT_NEAR(page.center().x(), m_paintRect.center().x(), 3);
    EXPECT_NEAR(page.center().y(), m_paintRect.center().y(), 3);
    // The square, away from the corner marks.
    const QRect middle(page.left() + page.width() / 4, page.top() + page.height() / 8,
                       page.width() / 2, page.height() * 3 / 4);
    const QRect square = DarkBox(image, middle);
    ASSERT_FALSE(square.isNull());
    EXPECT_NEAR(square.width() / static_cast<double>(square.height()), 1.0, 0.01);
    EXPECT_NEAR(square.width(), 200 * scale, 3);
    EXPECT_NEAR(square.center().x(), page.center().x(), 2);
    EXPECT_NEAR(square.center().y(), page.center().y(), 2);
  }

  QRect m_paintRect;
  QString m_docName;
};

TEST_F(Printing, EveryPageGetsOneSheetUnderTheJobsName) {
  open(QStringLiteral("ten.pdf"),
       MiniPdf::pages(std::vector<std::string>(10, "BT /F1 24 Tf 40 100 Td (page) Tj ET")));
  m_frame->m_pView->GoToPage(4);
  const QString output = m_dir.filePath(QStringLiteral("printed.pdf"));
  printTo(output);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(m_docName, "Ovidex Document");
  EXPECT_EQ(
      runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), output}).out.trimmed(),
      "10");
  const QString info = runTool(QStringLiteral("pdfinfo"), {output}).out;
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Ovidex Document\\n"))))
      << info.toStdString();
}

// What the print dialog is told: pages from and to, copies, collation and
// order; output to a PDF file.
struct DialogChoice {
  int from, to, copies;
  bool collate, reverse;
  std::vector<int> sheets;  // the page each sheet shows, in order
};

// Fills in the system's print dialog as a user would and prints.
void Answer(QPrintDialog* dialog, const QString& output, const DialogChoice& choice) {
  auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
  ASSERT_NE(printers, nullptr);
  printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)"
  dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(output);
  auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
  ASSERT_TRUE(range->isEnabled());
  range->click();
  dialog->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(choice.to);
  dialog->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(choice.from);
  dialog->findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(choice.copies);
  dialog->findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(choice.collate);
  dialog->findChild<QCheckBox*>(QStringLiteral("reverse"))->setChecked(choice.reverse);
  dialog->accept();
}

// A page that shows its number n: a 20-point square above a bar n squares
// long (the sheets are page images, so no text would survive).
std::string NumberedPage(int n) {
  return "0 0 0 rg 10 150 20 20 re f 10 10 " + std::to_string(20 * n) + " 20 re f";
}

// The number each sheet of pdf shows (NumberedPage), in order.
std::vector<int> SheetNumbers(const QString& pdf, const QString& prefix) {
  std::vector<int> numbers;
  const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}).out;
  const int sheets =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
  for (int sheet = 1; sheet <= sheets; ++sheet) {
    const QString page = QString::number(sheet);
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-f"), page,
             QStringLiteral("-l"), page, QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
             prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    const int half = image.height() / 2;
    const QRect square = DarkBox(image, QRect(0, 0, image.width(), half));
    const QRect bar = DarkBox(image, QRect(0, half, image.width(), image.height() - half));
    numbers.push_back(square.isEmpty() ? 0 : qRound(bar.width() / double(square.width())));
  }
  return numbers;
}

// The horizontal and vertical resolution of every image pdfimages lists.
std::vector<std::pair<int, int>> ImageResolutions(const QString& pdf) {
  std::vector<std::pair<int, int>> resolutions;
  const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                .out.split(u'\n', Qt::SkipEmptyParts);
  // Two header lines; x-ppi and y-ppi are the 13th and 14th columns.
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList columns = lines[i].simplified().split(u' ');
    if (columns.size() >= 14) resolutions.emplace_back(columns[12].toInt(), columns[13].toInt());
  }
  return resolutions;
}

TEST_F(Printing, TheDialogsPagesCopiesAndOrderArePrintedAtPrintResolution) {
  std::vector<std::string> contents;
  for (int page = 1; page <= 5; ++page) contents.push_back(NumberedPage(page));
  open(QStringLiteral("five.pdf"), MiniPdf::pages(contents));
  const DialogChoice choices[] = {
      {2, 3, 1, true, false, {2, 3}},
      {2, 3, 2, true, false, {2, 3, 2, 3}},
      {2, 4, 2, false, true, {4, 4, 3, 3, 2, 2}},
  };
  int run = 0;
  for (const DialogChoice& choice : choices) {
    const QString output = m_dir.filePath(QStringLiteral("range%1.pdf").arg(++run));
    SCOPED_TRACE(run);
    viewertest::WhenShown<QPrintDialog>(
        [&](QPrintDialog* dialog) { Answer(dialog, output, choice); });
    m_frame->OnCommand(ID_FILE_PRINT_PDF);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(SheetNumbers(output, m_dir.filePath(QStringLiteral("sheet"))), choice.sheets);
    const auto resolutions = ImageResolutions(output);
    EXPECT_EQ(resolutions.size(), choice.sheets.size());
    for (const auto& [x, y] : resolutions) {
      EXPECT_GE(x, kMinPrintDpi);
      EXPECT_GE(y, kMinPrintDpi);
    }
  }
}

TEST(PrintSequence, FollowsRangeOrderAndCopiesThePrinterDoesNotMake) {
  viewertest::app();
  struct Case {
    QPrinter::PrintRange range;
    int from, to;
    bool reverse;
    int copies;
    bool collate;
    std::vector<int> pages;  // 0-based
  } cases[] = {
      {QPrinter::AllPages, 0, 0, false, 1, true, {0, 1, 2, 3, 4}},
      {QPrinter::PageRange, 2, 3, false, 1, true, {1, 2}},
      {QPrinter::PageRange, 4, 9, false, 1, true, {3, 4}},
      {QPrinter::PageRange, 7, 9, false, 1, true, {}},
      {QPrinter::AllPages, 0, 0, true, 1, true, {4, 3, 2, 1, 0}},
      {QPrinter::PageRange, 1, 2, false, 3, true, {0, 1, 0, 1, 0, 1}},
      {QPrinter::PageRange, 1, 2, true, 2, false, {1, 1, 0, 0}},
      {QPrinter::Selection, 0, 0, false, 1, true, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    ASSERT_FALSE(printer.supportsMultipleCopies());
    printer.setPrintRange(c.range);
    printer.setFromTo(c.from, c.to);
    printer.setPageOrder(c.reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    printer.setCopyCount(c.copies);
    printer.setCollateCopies(c.collate);
    EXPECT_EQ(PrintSequence(printer, 5), c.pages) << c.from << "-" << c.to << " x" << c.copies;
  }
}

TEST_F(Printing, LandscapePageOnPortraitPaperKeepsItsShapeAndIsCentred) {
  open(QStringLiteral("landscape.pdf"), LandscapeWithSquare());
  const QString output = m_dir.filePath(QStringLiteral("landscape-printed.pdf"));
  printTo(output);
  EXPECT_TRUE(m_boxes.empty());
  expectFittedAndCentred(sheet(output));
}

TEST_F(Printing, PagesPrintedInManyBandsJoinWithoutSeams) {
  open(QStringLiteral("landscape.pdf"), LandscapeWithSquare());
  const QString output = m_dir.filePath(QStringLiteral("banded.pdf"));
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(output);
  printer.setResolution(kDpi);
  printer.setPageSize(QPageSize(QPageSize::A4));
  m_paintRect = printer.pageLayout().paintRectPixels(kDpi);
  // About 13 rows a band: the square spans dozens of them.
  const PrintOutcome outcome =
      PrintPages(m_frame->m_pView->m_document, {0}, printer, 13 * 4 * m_paintRect.width());
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(PrintBandRows(m_paintRect.width(), 13 * 4 * m_paintRect.width()), 13);
  expectFittedAndCentred(sheet(output));
}

TEST_F(Printing, OutputThatCannotBeWrittenIsReported) {
  open(QStringLiteral("one.pdf"), MiniPdf::pages({""}));
  printTo(m_dir.filePath(QStringLiteral("no-such-folder/printed.pdf")));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(m_boxes[0].text.contains(QStringLiteral("could not be printed")));
  EXPECT_EQ(m_boxes[0].type, MB_ICONERROR);
}

TEST_F(Printing, WithoutADocumentNothingIsAsked) {
  bool asked = false;
  m_frame->m_choosePrinter = [&asked](QPrinter&, int) { return asked = true; };
  m_frame->OnCommand(ID_FILE_PRINT_PDF);
  EXPECT_FALSE(asked);
}

// A widget's rectangle on its page, in points, and whether it is printed.
struct PrintedWidget {
  double left, bottom, right, top;
  bool printed;
  // A signature's widget: the page view draws its state picture over the
  // middle square, which is left out of the comparison.
  bool statePicture = false;
};

// The mean colour of each 4-point cell of a widget, as image shows the page
// drawn at pagePx (whose top left is origin) for a page of pagePt points.
std::vector<QColor> WidgetCells(const QImage& image, QPoint origin, QSizeF pagePx, QSizeF pagePt,
                                const PrintedWidget& w) {
  constexpr double kCell = 4;
  const double sx = pagePx.width() / pagePt.width();
  const double sy = pagePx.height() / pagePt.height();
  const double side = std::min(w.right - w.left, w.top - w.bottom);
  const double skipLeft = (w.left + w.right - side) / 2;
  std::vector<QColor> cells;
  for (double y = w.bottom; y + kCell <= w.top; y += kCell) {
    for (double x = w.left; x + kCell <= w.right; x += kCell) {
      if (w.statePicture && x + kCell > skipLeft && x < skipLeft + side) continue;
      const QRect pixels(QPoint(origin.x() + qRound(x * sx),
                                origin.y() + qRound((pagePt.height() - y - kCell) * sy)),
                         QPoint(origin.x() + qRound((x + kCell) * sx) - 1,
                                origin.y() + qRound((pagePt.height() - y) * sy) - 1));
      long r = 0, g = 0, b = 0, n = 0;
      for (int py = pixels.top(); py <= pixels.bottom(); ++py)
        for (int px = pixels.left(); px <= pixels.right(); ++px, ++n) {
          const QRgb c = image.pixel(px, py);
          r += qRed(c);
          g += qGreen(c);
          b += qBlue(c);
        }
      cells.push_back(n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n)));
    }
  }
  return cells;
}

bool Blank(const std::vector<QColor>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const QColor& c) {
    return c.red() > 245 && c.green() > 245 && c.blue() > 245;
  });
}

// Filled-in forms (Korean and Japanese values drawn by their producer, a
// ticked box; 3,000 fields, too many for the engine's form), a visibly
// signed page and a widget without the Print flag,
// printed to a PDF file: on pdftoppm's picture of the sheet each printed
// widget looks as the page view draws it, and the widget without the flag
// is not there, though the view shows it.
TEST_F(Printing, EachWidgetIsPrintedAsThePageViewDrawsItUnlessNotForPrinting) {
  const testsupport::FilledBox first = testsupport::FilledFormBox(0, 30);
  const testsupport::FilledBox last = testsupport::FilledFormBox(29, 30);
  const struct {
    const char* file;
    std::vector<PrintedWidget> widgets;
  } cases[] = {
      // Too large for the engine's form: drawn and printed with the looks
      // the fields carry.
      {"filled-3000.pdf",
       {{double(first.left), double(first.bottom), first.left + 90.0, double(first.top), true},
        {double(last.left), double(last.bottom), last.left + 90.0, double(last.top), true}}},
      {"doctools/libreoffice-form.pdf", {{100, 150, 280, 174, true}, {100, 110, 280, 134, true}}},
      {"doctools/form.pdf", {{20, 110, 280, 150, true}, {20, 40, 50, 70, true}}},
      {"signed/visible-signature.pdf", {{100, 500, 300, 600, true, true}}},
      {"doctools/print-flags-form.pdf", {{100, 150, 280, 174, true}, {100, 110, 280, 134, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString generated = QString::fromUtf8(c.file);
    m_frame->OpenDocument(
        generated == QStringLiteral("filled-3000.pdf")
            ? viewertest::writeFile(m_dir, generated, testsupport::FilledFormDocument(3000, 30))
            : QStringLiteral(OVIDEX_FIXTURE_DIR "/") + generated);
    CPDFViewWnd& view = *m_frame->m_pView;
    ASSERT_NE(view.m_doc, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !view.ReadingSignatures(); }, testsupport::kStateWaitMs));
    // A page drawn without the engine's form shows its values once its copy
    // came from the page copier.
    if (view.m_document.DrawableForm() == nullptr && view.m_document.DecidedPages() != nullptr) {
      ASSERT_TRUE(view.m_document.AwaitPageCopy(0, DrawnFor::Screen));
      view.m_bCacheDirty = true;
    }
    double width = 0, height = 0;
    ASSERT_TRUE(FPDF_GetPageSizeByIndex(view.m_doc, 0, &width, &height));
    const QSizeF points(width, height);
    const QImage screen = view.viewport()->grab().toImage();
    const pagegeom::PointPx origin = view.PageOriginPx();
    const pagegeom::SizePx shown = view.GetPageSizePx();

    const QString output = m_dir.filePath(QStringLiteral("widgets.pdf"));
    printTo(output);
    EXPECT_TRUE(m_boxes.empty());
    const QImage printed = sheet(output);
    ASSERT_FALSE(printed.isNull());
    const QRect onSheet = FitPageRect(points, m_paintRect);
    for (const PrintedWidget& w : c.widgets) {
      SCOPED_TRACE(QStringLiteral("widget at %1, %2").arg(w.left).arg(w.bottom).toStdString());
      const auto seen = WidgetCells(screen, QPoint(origin.x, origin.y),
                                    QSizeF(shown.width, shown.height), points, w);
      const auto paper = WidgetCells(printed, onSheet.topLeft(), onSheet.size(), points, w);
      ASSERT_EQ(seen.size(), paper.size());
      EXPECT_FALSE(Blank(seen));
      if (!w.printed) {
        EXPECT_TRUE(Blank(paper));
        continue;
      }
      // Cells of ink on screen must be inked alike on paper, blank ones
      // blank; edges of lines fall on other pixels at the two scales.
      const auto darkest = [](const QColor& cell) {
        return std::min({cell.red(), cell.green(), cell.blue()});
      };
      int inked = 0, differing = 0;
      for (std::size_t i = 0; i < seen.size(); ++i) {
        const int d = std::max({std::abs(seen[i].red() - paper[i].red()),
                                std::abs(seen[i].green() - paper[i].green()),
                                std::abs(seen[i].blue() - paper[i].blue())});
        const bool ink = darkest(seen[i]) < 200;
        inked += ink ? 1 : 0;
        if (d > 96 || (ink && darkest(paper[i]) >= 230) ||
            (darkest(seen[i]) > 245 && darkest(paper[i]) < 200))
          ++differing;
      }
      EXPECT_GT(inked, 0);
      EXPECT_LE(differing, inked / 10) << "of " << inked << " inked cells";
    }
  }
}

// A password PDFBox drew in clear into a LibreOffice form without
// NeedAppearances (scripts/make-doctool-fixtures.py) is masked on screen
// and on paper: each password widget's cells on the view and on the
// printed sheet are the same for a copy with other secrets of the same
// lengths, where poppler's pictures of the two inputs differ there.
TEST_F(Printing, APasswordDrawnInClearIsMaskedOnScreenAndOnPaper) {
  const PrintedWidget passwords[] = {{100, 140, 280, 164, true}, {100, 90, 280, 114, true}};
  struct Drawn {
    std::vector<std::vector<QColor>> screen, paper, poppler;
  };
  const auto drawn = [&](const char* name) {
    Drawn d;
    const QString file = QStringLiteral(OVIDEX_FIXTURE_DIR "/doctools/") + name;
    m_frame->OpenDocument(file);
    CPDFViewWnd& view = *m_frame->m_pView;
    EXPECT_NE(view.m_doc, nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !view.ReadingSignatures(); }, testsupport::kStateWaitMs));
    const QSizeF points(300, 200);
    const QImage screen = view.viewport()->grab().toImage();
    const pagegeom::PointPx origin = view.PageOriginPx();
    const pagegeom::SizePx shown = view.GetPageSizePx();
    const QString output = m_dir.filePath(QStringLiteral("pin.pdf"));
    printTo(output);
    const QImage printed = sheet(output);
    const QRect onSheet = FitPageRect(points, m_paintRect);
    const QImage input = sheet(file);
    for (const PrintedWidget& w : passwords) {
      d.screen.push_back(WidgetCells(screen, QPoint(origin.x, origin.y),
                                     QSizeF(shown.width, shown.height), points, w));
      d.paper.push_back(WidgetCells(printed, onSheet.topLeft(), onSheet.size(), points, w));
      d.poppler.push_back(WidgetCells(input, QPoint(0, 0), input.size(), points, w));
    }
    return d;
  };
  // Cells whose colours lie far apart.
  const auto differing = [](const std::vector<QColor>& a, const std::vector<QColor>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (std::max({std::abs(a[i].red() - b[i].red()), std::abs(a[i].green() - b[i].green()),
                    std::abs(a[i].blue() - b[i].blue())}) > 48)
        ++count;
    return count;
  };
  // In every look state, and as PDFBox itself fills a LibreOffice form.
  for (const auto& [withSecret, withOther] :
       {std::pair("pdfbox-pin-form.pdf", "pdfbox-pin-other.pdf"),
        std::pair("pdfbox-real-pin.pdf", "pdfbox-real-other.pdf")}) {
    SCOPED_TRACE(withSecret);
    const Drawn secret = drawn(withSecret);
    const Drawn other = drawn(withOther);
    for (std::size_t i = 0; i < std::size(passwords); ++i) {
      SCOPED_TRACE(i == 0 ? "pin" : "code");
      EXPECT_GT(differing(secret.poppler[i], other.poppler[i]), 5);
      EXPECT_FALSE(Blank(secret.screen[i]));  // masks are drawn
      EXPECT_EQ(differing(secret.screen[i], other.screen[i]), 0);
      EXPECT_FALSE(Blank(secret.paper[i]));
      EXPECT_EQ(differing(secret.paper[i], other.paper[i]), 0);
    }
  }
}

TEST(FitPageRect, KeepsTheShapeAndCentres) {
  const QRect area(10, 20, 1000, 1400);
  EXPECT_EQ(FitPageRect({842, 595}, area), QRect(10, 366, 1000, 707));
  EXPECT_EQ(FitPageRect({595, 842}, area), QRect(15, 20, 989, 1400));
  EXPECT_EQ(FitPageRect({100, 100}, area), QRect(10, 220, 1000, 1000));
  EXPECT_TRUE(FitPageRect({0, 100}, area).isNull());
  EXPECT_TRUE(FitPageRect({100, 100}, QRect()).isNull());
}

}  // namespace
