// Each annotation shown as the engine's form shows it, on every path that
// draws a page without the form: the flat copy of the page view (large
// forms, a reader missing or still counting), paper, and page images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChainForm.h"
#include "support/DocToolsTestSupport.h"
#include "support/QtFiles.h"
#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/PageImageTool.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/PageExcerpt.h"
#include "viewer/document/PdfDocument.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/WidgetDrawing.h"

namespace {

constexpr double kScale = 2.0;

QString Fixture(const char* name) { return QStringLiteral(OVIDEX_FIXTURE_DIR "/") + name; }

// A drawing of one page at kScale on white, as an image.
QImage Drawn(FPDF_DOCUMENT doc, int index, const std::function<void(FPDF_BITMAP, PageArea)>& draw) {
  double width = 0, height = 0;
  FPDF_GetPageSizeByIndex(doc, index, &width, &height);
  const int w = static_cast<int>(width * kScale);
  const int h = static_cast<int>(height * kScale);
  QImage image(w, h, QImage::Format_RGB32);
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, image.bits(),
                                           static_cast<int>(image.bytesPerLine()));
  FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
  draw(bitmap, PageArea{0, 0, w, h});
  FPDFBitmap_Destroy(bitmap);
  return image;
}

// The page as the document draws it once its copy came, where it is drawn
// from one.
QImage EngineDrawing(CPdfDocument& doc, int index, DrawnFor purpose) {
  if (doc.DrawableForm() == nullptr && doc.DecidedPages() != nullptr)
    doc.AwaitPageCopy(index, purpose);
  return Drawn(doc.m_doc, index, [&](FPDF_BITMAP bitmap, PageArea area) {
    FPDF_PAGE page = FPDF_LoadPage(doc.m_doc, index);
    const int flags = FPDF_ANNOT | (purpose == DrawnFor::Paper ? FPDF_PRINTING : 0);
    doc.DrawPage(bitmap, page, index, area, flags);
    FPDF_ClosePage(page);
  });
}

QImage FlatDrawing(FPDF_DOCUMENT doc, int index, DrawnFor purpose, CDecidedPages* decided) {
  const std::unique_ptr<CFlatPage> flat = CFlatPage::Make(index, purpose, decided);
  if (flat == nullptr) return {};
  return Drawn(doc, index, [&](FPDF_BITMAP bitmap, PageArea area) {
    flat->Draw(bitmap, area, FPDF_ANNOT | (purpose == DrawnFor::Paper ? FPDF_PRINTING : 0));
  });
}

// image with the page rectangle (in points) of page index whitened.
QImage Whitened(QImage image, FPDF_DOCUMENT doc, int index, double left, double bottom,
                double right, double top) {
  FPDF_PAGE page = FPDF_LoadPage(doc, index);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  FPDF_PageToDevice(page, 0, 0, image.width(), image.height(), 0, left, bottom, &x1, &y1);
  FPDF_PageToDevice(page, 0, 0, image.width(), image.height(), 0, right, top, &x2, &y2);
  FPDF_ClosePage(page);
  for (int y = std::min(y1, y2) - 2; y <= std::max(y1, y2) + 2; ++y)
    for (int x = std::min(x1, x2) - 2; x <= std::max(x1, x2) + 2; ++x)
      if (image.valid(x, y)) image.setPixel(x, y, qRgb(255, 255, 255));
  return image;
}

int Darkest(const QColor& c) { return std::min({c.red(), c.green(), c.blue()}); }

// The 4 x 4 pixel cells where a and b differ: ink against none, or colours
// far apart (text edges fall alike in both, as both come from one engine).
int DifferingCells(const QImage& a, const QImage& b, int* inked = nullptr) {
  int differing = 0, ink = 0;
  for (int y = 0; y + 4 <= a.height(); y += 4)
    for (int x = 0; x + 4 <= a.width(); x += 4) {
      int ra = 0, ga = 0, ba = 0, rb = 0, gb = 0, bb = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
          const QColor ca = a.pixelColor(x + dx, y + dy);
          const QColor cb = b.pixelColor(x + dx, y + dy);
          ra += ca.red(), ga += ca.green(), ba += ca.blue();
          rb += cb.red(), gb += cb.green(), bb += cb.blue();
        }
      const QColor ca(ra / 16, ga / 16, ba / 16), cb(rb / 16, gb / 16, bb / 16);
      if (Darkest(ca) < 230) ++ink;
      if (std::max({std::abs(ra - rb), std::abs(ga - gb), std::abs(ba - bb)}) / 16 > 48)
        ++differing;
    }
  if (inked != nullptr) *inked = ink;
  return differing;
}

int InkedCells(const QImage& image) {
  int inked = 0;
  DifferingCells(image, image, &inked);
  return inked;
}

// Whether the page rectangle's right half (clear of the word) has ink.
bool Inked(const QImage& image, double pageHeight, double left, double bottom) {
  int ink = 0;
  for (int y = static_cast<int>((pageHeight - bottom - 25) * kScale);
       y < static_cast<int>((pageHeight - bottom - 5) * kScale); ++y)
    for (int x = static_cast<int>((left + 65) * kScale); x < static_cast<int>((left + 85) * kScale);
         ++x)
      if (Darkest(image.pixelColor(x, y)) < 230) ++ink;
  return ink > 20;
}

// file with `from` (a pattern) replaced by `to` (of the same length, so
// that every offset holds) written to out; empty unless file holds one
// match.
QString Rewritten(const QString& file, const QString& from, const QString& to, const QString& out) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromLatin1(in.readAll());
  const QRegularExpression pattern(from);
  auto matches = pattern.globalMatch(text);
  if (!matches.hasNext()) return {};
  const QRegularExpressionMatch match = matches.next();
  if (matches.hasNext() || match.capturedLength() != to.size()) return {};
  text.replace(match.capturedStart(), match.capturedLength(), to);
  return doctoolstest::WriteFile(out, text.toLatin1().toStdString());
}

// file with its page tree's /Count one more than its leaves, in place: the
// engine trusts /Count, qpdf counts the leaves (qpdf --check passes it).
QString CountOffByOne(const QString& file, const QString& out) {
  const int pages = doctoolstest::PdfinfoPages(file);
  return Rewritten(file, QStringLiteral("/Count %1(?!\\d)").arg(pages),
                   QStringLiteral("/Count %1").arg(pages + 1), out);
}

// file as a form that relies on NeedAppearances.
QString NeedingAppearances(const QString& file, const QString& out) {
  return Rewritten(file, QStringLiteral("/NeedAppearances false"),
                   QStringLiteral("/NeedAppearances true "), out);
}

// file rewritten by qpdf with one more kid of the page tree's root, a node
// whose /Kids is no array, and a /Count one more: qpdf reads it, but the
// engine numbers such a node by the order pages are asked for, so only the
// engine can copy its pages.
QString NumberedByTheEngineAlone(const QString& file, const QString& out) {
  const QString qdf = out + QStringLiteral(".qdf");
  if (doctoolstest::RunTool(
          QStringLiteral("qpdf"),
          {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), file, qdf})
          .exitCode != 0)
    return {};
  QFile in(qdf);
  if (!in.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromLatin1(in.readAll());
  const auto size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(text);
  const auto root =
      QRegularExpression(QStringLiteral("  /Count (\\d+)\\n  /Kids \\[\\n")).match(text);
  if (!size.hasMatch() || !root.hasMatch()) return {};
  const QString node = size.captured(1);
  text.insert(text.indexOf(QStringLiteral("\nxref\n")) + 1,
              node + QStringLiteral(" 0 obj\n<< /Type /Pages /Kids 0 /Count 1 >>\nendobj\n"));
  text.replace(root.capturedStart(), root.capturedLength(),
               QStringLiteral("  /Count %1\n  /Kids [\n    %2 0 R\n")
                   .arg(root.captured(1).toInt() + 1)
                   .arg(node));
  doctoolstest::WriteFile(qdf, text.toLatin1().toStdString());
  QProcess fix;
  fix.setStandardOutputFile(out);
  fix.start(QStringLiteral("fix-qdf"), {qdf});
  return fix.waitForFinished(120000) && fix.exitCode() == 0 ? out : QString();
}

class WidgetShowing : public ::testing::Test {
 protected:
  // These tests judge what a copy shows, not how soon it comes: the copier
  // beside the program, with time enough for the sanitizers' build on a
  // machine whose every core is busy.
  static PageCopierSetup Unhurried() { return {{}, std::chrono::minutes(5)}; }

  void SetUp() override { SetPageCopierSetup(Unhurried()); }
  void TearDown() override {
    SetFieldReaderSetup({});
    SetPageCopierSetup({});
  }

  // Opens file with its form counted, so that the engine's form draws it.
  void OpenCounted(CPdfDocument& doc, const QString& file) {
    ASSERT_TRUE(doc.Open(file));
    doc.CollectSignatures(u"en");
    doc.ReadSignatureFields();
    ASSERT_NE(doc.DrawableForm(), nullptr);
  }
};

// The grid of widget cases (scripts/make-doctool-fixtures.py): what shows on
// screen and on paper, cell by cell, through the engine's form and through
// the page copier's copy of the page.
TEST_F(WidgetShowing, EachAnnotationIsShownAsTheEnginesFormShowsItOnScreenAndPaper) {
  CPdfDocument doc;
  OpenCounted(doc, Fixture("doctools/widget-grid.pdf"));
  CDecidedPages decided(doc.OpenedFile(), {}, doc.m_nPageCount);
  // Cells of page 1 (left, bottom in points) and where each shows.
  struct Cell {
    const char* what;
    double left, bottom;
    bool screen, paper;
  } cells[] = {
      {"Print", 5, 265, true, true},
      {"NoView Print", 105, 265, false, true},
      {"NoView", 205, 265, false, false},
      {"no flag", 5, 225, true, false},
      {"Hidden Print", 105, 225, false, false},
      {"Square NoView Print", 105, 185, false, true},
      {"Square Print", 205, 185, true, true},
  };
  for (const DrawnFor purpose : {DrawnFor::Screen, DrawnFor::Paper}) {
    const bool paper = purpose == DrawnFor::Paper;
    SCOPED_TRACE(paper ? "paper" : "screen");
    for (int index = 0; index < 2; ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      // A box whose state was never set is off on every path; the engine's
      // form draws an off box of its own making there, the others the
      // producer's off look: those cells are compared below.
      QImage engine = EngineDrawing(doc, index, purpose);
      const auto unsetWhitened = [&](QImage image) {
        if (index == 0)
          return Whitened(Whitened(image, doc.m_doc, 0, 205, 225, 295, 255), doc.m_doc, 0, 205, 145,
                          295, 175);
        return Whitened(image, doc.m_doc, 1, 105, 125, 195, 155);
      };
      {
        const QImage flat = FlatDrawing(doc.m_doc, index, purpose, &decided);
        ASSERT_FALSE(flat.isNull());
        int inked = 0;
        EXPECT_EQ(DifferingCells(unsetWhitened(engine), unsetWhitened(flat), &inked), 0);
        EXPECT_GT(inked, 100);
        if (index != 0) continue;
        for (const Cell& c : cells) {
          SCOPED_TRACE(c.what);
          EXPECT_EQ(Inked(engine, 300, c.left, c.bottom), paper ? c.paper : c.screen);
          EXPECT_EQ(Inked(flat, 300, c.left, c.bottom), paper ? c.paper : c.screen);
        }
      }
    }
  }
  // A box whose state is not set is off (its look not filled), as is the
  // radio kid without one; the ticked box and the chosen kid are on.
  const QImage flat = FlatDrawing(doc.m_doc, 0, DrawnFor::Screen, &decided);
  const QImage engine = EngineDrawing(doc, 0, DrawnFor::Screen);
  for (const QImage* image : {&flat, &engine}) {
    const auto on = [&](double left, double bottom) {
      return Darkest(image->pixelColor(static_cast<int>((left + 10) * kScale),
                                       static_cast<int>((300 - bottom - 15) * kScale))) < 230;
    };
    EXPECT_FALSE(on(205, 225));  // unset
    EXPECT_TRUE(on(5, 185));     // ticked
    EXPECT_FALSE(on(5, 145));    // kid /AS /Off
    EXPECT_TRUE(on(105, 145));   // kid /AS /B
    EXPECT_FALSE(on(205, 145));  // kid without /AS
  }
}

// A real LibreOffice form, which leaves every value's look empty and sets
// NeedAppearances: the page drawn without the engine's form (the reader
// missing, as for a form above the engine's bound) and its page image show
// each value as the engine's form draws it.
TEST_F(WidgetShowing, LibreOfficeValuesShowWithoutTheEnginesForm) {
  const QString file = Fixture("doctools/libreoffice-choices-form.pdf");
  CPdfDocument counted;
  OpenCounted(counted, file);
  const QImage engine = EngineDrawing(counted, 0, DrawnFor::Screen);

  QTemporaryDir dir;
  SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
  CPdfDocument uncounted;
  ASSERT_TRUE(uncounted.Open(file));
  uncounted.CollectSignatures(u"en");
  uncounted.ReadSignatureFields();
  ASSERT_EQ(uncounted.DrawableForm(), nullptr);
  // The look maker lays values out as poppler does, not as the engine's
  // form: the values' ink is compared, not their pixels. Each value's box
  // (its frame drawn alike on both) holds as much ink as the form draws.
  const QImage flat = EngineDrawing(uncounted, 0, DrawnFor::Screen);
  const int formInk = InkedCells(engine);
  EXPECT_GE(InkedCells(flat), formInk * 8 / 10) << formInk;
  EXPECT_LE(InkedCells(flat), formInk * 12 / 10) << formInk;
  // Without the page copier the page is drawn as the engine draws it, with
  // the empty looks, and says why once.
  SetPageCopierSetup({dir.filePath(QStringLiteral("no-copier")), {}});
  CPdfDocument noCopier;
  ASSERT_TRUE(noCopier.Open(file));
  EXPECT_FALSE(noCopier.AwaitPageCopy(0, DrawnFor::Screen));
  EXPECT_LT(InkedCells(EngineDrawing(noCopier, 0, DrawnFor::Screen)), formInk * 7 / 10);
  EXPECT_EQ(noCopier.TakePageCopyFault(), PageCopyFault::NotRun);
  EXPECT_EQ(noCopier.TakePageCopyFault(), PageCopyFault::None);
  SetPageCopierSetup(Unhurried());
  // Paper shows the values as well.
  const int paperInk = InkedCells(EngineDrawing(counted, 0, DrawnFor::Paper));
  EXPECT_GE(InkedCells(EngineDrawing(uncounted, 0, DrawnFor::Paper)), paperInk * 8 / 10);

  // The same page 240 times (qpdf keeps the form, renaming the fields):
  // 2,640 fields, more than the engine's form is built for.
  SetFieldReaderSetup({});
  QStringList args{file, QStringLiteral("--pages")};
  for (int i = 0; i < 240; ++i) args << file << QStringLiteral("1");
  const QString large = dir.filePath(QStringLiteral("large.pdf"));
  args << QStringLiteral("--") << large;
  ASSERT_EQ(doctoolstest::RunTool(QStringLiteral("qpdf"), args).exitCode, 0);
  CPdfDocument largeForm;
  ASSERT_TRUE(largeForm.Open(large));
  largeForm.CollectSignatures(u"en");
  largeForm.ReadSignatureFields();
  ASSERT_EQ(largeForm.DrawableForm(), nullptr);
  for (int index : {0, 239}) {
    const int ink = InkedCells(EngineDrawing(largeForm, index, DrawnFor::Screen));
    EXPECT_GE(ink, formInk * 8 / 10) << index;
    EXPECT_LE(ink, formInk * 12 / 10) << index;
  }
  // Where qpdf's page list is not the engine's (the tree's /Count one more,
  // small with the reader missing and large with it present; a tree only
  // the engine can number, its copy the engine's own), every value shows on
  // screen and on paper all the same.
  const struct {
    const char* name;
    QString file;
    bool reader;
    int last;
  } numberings[] = {
      {"small, /Count one more", CountOffByOne(file, dir.filePath(QStringLiteral("off.pdf"))),
       false, 0},
      {"large, /Count one more",
       CountOffByOne(large, dir.filePath(QStringLiteral("large-off.pdf"))), true, 239},
      {"numbered by the engine alone",
       NumberedByTheEngineAlone(file, dir.filePath(QStringLiteral("engine.pdf"))), false, 0}};
  for (const auto& numbering : numberings) {
    SCOPED_TRACE(numbering.name);
    ASSERT_FALSE(numbering.file.isEmpty());
    if (!numbering.reader) SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
    CPdfDocument doc;
    ASSERT_TRUE(doc.Open(numbering.file));
    doc.CollectSignatures(u"en");
    doc.ReadSignatureFields();
    SetFieldReaderSetup({});
    ASSERT_EQ(doc.DrawableForm(), nullptr);
    for (int index : {0, numbering.last}) {
      const int ink = InkedCells(EngineDrawing(doc, index, DrawnFor::Screen));
      EXPECT_GE(ink, formInk * 8 / 10) << index;
      EXPECT_LE(ink, formInk * 12 / 10) << index;
      EXPECT_GE(InkedCells(EngineDrawing(doc, index, DrawnFor::Paper)), paperInk * 8 / 10) << index;
    }
  }

  QString error;
  // Rewritten with object streams, as qpdf and pdfTeX write files, the flag
  // sits in a compressed object, out of reach of any byte search: read with
  // the reader missing, each value shows on screen, on paper and in the
  // page image all the same.
  const QString packed = dir.filePath(QStringLiteral("packed.pdf"));
  ASSERT_EQ(doctoolstest::RunTool(QStringLiteral("qpdf"),
                                  {QStringLiteral("--object-streams=generate"), large, packed})
                .exitCode,
            0);
  {
    QFile bytes(packed);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    ASSERT_FALSE(bytes.readAll().contains("/NeedAppearances"));
  }
  SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
  CPdfDocument packedForm;
  ASSERT_TRUE(packedForm.Open(packed));
  packedForm.CollectSignatures(u"en");
  packedForm.ReadSignatureFields();
  ASSERT_EQ(packedForm.DrawableForm(), nullptr);
  for (int index : {0, 239}) {
    const int ink = InkedCells(EngineDrawing(packedForm, index, DrawnFor::Screen));
    EXPECT_GE(ink, formInk * 8 / 10) << index;
    EXPECT_LE(ink, formInk * 12 / 10) << index;
    EXPECT_GE(InkedCells(EngineDrawing(packedForm, index, DrawnFor::Paper)), paperInk * 8 / 10)
        << index;
  }
  const QString packedImage = dir.filePath(QStringLiteral("packed.png"));
  ASSERT_TRUE(WritePageImage({packedForm.m_doc, nullptr, packedForm.DecidedPages()}, 239,
                             packedImage, QStringLiteral("PNG"), 144, error))
      << error.toStdString();
  EXPECT_EQ(DifferingCells(EngineDrawing(packedForm, 239, DrawnFor::Screen),
                           QImage(packedImage).convertToFormat(QImage::Format_RGB32)),
            0);
  SetFieldReaderSetup({});

  // The page image, drawn at 144 dpi (kScale) without the engine's form.
  const QString out = dir.filePath(QStringLiteral("page.png"));
  ASSERT_TRUE(WritePageImage({uncounted.m_doc, nullptr, uncounted.DecidedPages()}, 0, out,
                             QStringLiteral("PNG"), 144, error))
      << error.toStdString();
  const QImage image = QImage(out).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), engine.size());
  EXPECT_EQ(DifferingCells(flat, image), 0);
  // poppler, which honours NeedAppearances, inks as much (its page may be
  // a pixel larger: it rounds up).
  ASSERT_EQ(doctoolstest::RunTool(
                QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), file, dir.filePath(QStringLiteral("poppler"))})
                .exitCode,
            0);
  const QImage poppler =
      QImage(dir.filePath(QStringLiteral("poppler.png"))).convertToFormat(QImage::Format_RGB32);
  EXPECT_GE(InkedCells(image), InkedCells(poppler) * 8 / 10) << InkedCells(poppler);
  EXPECT_LE(InkedCells(image), InkedCells(poppler) * 12 / 10) << InkedCells(poppler);
}

// hyperref's form as pdflatex writes it (scripts/make-doctool-fixtures.py:
// 2,600 text fields over 11 pages, none with a look, NeedAppearances in an
// object stream): the engine alone draws no widget at all; drawn from the
// page copy, with the field reader missing or present, each value shows on
// screen, on paper and in the page image as poppler, which makes the looks
// such a form asks for, draws it.
TEST_F(WidgetShowing, HyperrefValuesShowWithoutTheEnginesForm) {
  const QString file = Fixture("doctools/hyperref-large-form.pdf");
  {
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    ASSERT_FALSE(bytes.readAll().contains("/NeedAppearances"));
  }
  QTemporaryDir dir;
  const auto poppler = [&](int index) {
    const QString page = QString::number(index + 1);
    EXPECT_EQ(doctoolstest::RunTool(
                  QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                   QStringLiteral("-f"), page, QStringLiteral("-l"), page,
                   QStringLiteral("-singlefile"), file, dir.filePath(QStringLiteral("poppler"))})
                  .exitCode,
              0);
    return QImage(dir.filePath(QStringLiteral("poppler.png")))
        .convertToFormat(QImage::Format_RGB32);
  };
  const QImage firstByPoppler = poppler(0);
  const int popplerInk = InkedCells(firstByPoppler);
  ASSERT_GT(popplerInk, 2000);

  // Without the page copier the page is the engine's own drawing: blank
  // where the values are.
  SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
  SetPageCopierSetup({dir.filePath(QStringLiteral("no-copier")), {}});
  CPdfDocument noCopier;
  ASSERT_TRUE(noCopier.Open(file));
  EXPECT_FALSE(noCopier.AwaitPageCopy(0, DrawnFor::Screen));
  EXPECT_LT(InkedCells(EngineDrawing(noCopier, 0, DrawnFor::Screen)), popplerInk / 10);
  SetPageCopierSetup(Unhurried());

  for (const bool readerMissing : {true, false}) {
    SCOPED_TRACE(readerMissing ? "reader missing" : "reader present");
    SetFieldReaderSetup({});
    if (readerMissing) SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
    CPdfDocument doc;
    ASSERT_TRUE(doc.Open(file));
    doc.CollectSignatures(u"en");
    doc.ReadSignatureFields();
    ASSERT_EQ(doc.DrawableForm(), nullptr);
    for (const int index : {0, 10}) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const QImage byPoppler = index == 0 ? firstByPoppler : poppler(index);
      const int ink = InkedCells(byPoppler);
      const QImage screen = EngineDrawing(doc, index, DrawnFor::Screen);
      EXPECT_GE(InkedCells(screen), ink * 8 / 10) << ink;
      EXPECT_LE(InkedCells(screen), ink * 12 / 10) << ink;
      const int paper = InkedCells(EngineDrawing(doc, index, DrawnFor::Paper));
      EXPECT_GE(paper, ink * 8 / 10) << ink;
      EXPECT_LE(paper, ink * 12 / 10) << ink;
      // Cell by cell, the values fall where poppler puts them: the two
      // round the page's size apart, so edges differ in under a tenth of
      // the inked cells, where frames without their values would differ in
      // about half.
      EXPECT_LT(DifferingCells(screen, byPoppler), ink / 5) << ink;

      QString error;
      const QString image = dir.filePath(QStringLiteral("page.png"));
      ASSERT_TRUE(WritePageImage({doc.m_doc, nullptr, doc.DecidedPages()}, index, image,
                                 QStringLiteral("PNG"), 144, error))
          << error.toStdString();
      EXPECT_EQ(DifferingCells(screen, QImage(image).convertToFormat(QImage::Format_RGB32)), 0);
    }
  }
}

// A form that relies on NeedAppearances reads the same on the page drawn
// without the engine's form, on screen and on paper, as in a merge that
// makes its looks: a stale look is redrawn on both (the producer's
// "Value C 0" for "Server filled", whose font names its encoding), a
// password is masked on both.
TEST_F(WidgetShowing, PageWithoutTheEnginesFormReadsAsMerged) {
  struct Case {
    const char* form;
    QStringList texts;
    QStringList absent;
  } cases[] = {
      {"pdfbox-filled-form.pdf", {"Serverfilled", "Hello"}, {"ValueC0", "Secret42pw"}},
      {"pdftk-filled-form.pdf", {"Filledbypdftk", "Large", "Banana"}, {}},
      {"mixed-script-form.pdf", {"한국简体说", "ひらがな简体说"}, {}},
      {"stale-look-form.pdf", {"NEWVALUE", "Keptvalue"}, {"OLDVALUE"}},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const QString file = Fixture("doctools/") + c.form;
    CPdfDocument doc;
    ASSERT_TRUE(doc.Open(file));
    const QString merged = dir.filePath(QStringLiteral("merged.pdf"));
    QString error;
    ASSERT_TRUE(MergeDocuments({doc.m_doc,
                                doc.m_nPageCount,
                                file,
                                {Fixture("doctools/form.pdf")},
                                MergePosition::After,
                                0,
                                merged},
                               error))
        << error.toStdString();
    const QString mergedText = doctoolstest::PageText(merged, 1);
    CDecidedPages decided(doc.OpenedFile(), {}, doc.m_nPageCount);
    for (DrawnFor purpose : {DrawnFor::Screen, DrawnFor::Paper}) {
      QByteArray page;
      ASSERT_TRUE(decided.Page(0, purpose, page));
      const QString flat =
          doctoolstest::WriteFile(dir.filePath(QStringLiteral("flat.pdf")), page.toStdString());
      const QString text = doctoolstest::PageText(flat);
      EXPECT_EQ(text.toStdString(), mergedText.toStdString());
      for (const QString& expected : c.texts)
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
      for (const QString& stale : c.absent)
        EXPECT_FALSE(text.contains(stale)) << text.toStdString();
    }
  }
}

// The page copiers this process started that live, each with whether it
// waits for a question: blocked in a read of its standard input
// (/proc/PID/syscall: "0 0x0 ...").
std::map<pid_t, bool> CopierChildren() {
  std::map<pid_t, bool> copiers;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (!line.contains("(ovidex-pageco") || fields.size() < 2 || fields[1].toInt() != getpid())
      continue;
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
    copiers[pid] = syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("0 0x0 ");
  }
  return copiers;
}

// A copy without what is made anew for each copy: the trailer's /ID and,
// for the engine's own copy of a page, its document's /CreationDate.
QByteArray WithoutStamps(const QByteArray& pdf) {
  static const QRegularExpression stamps(
      QStringLiteral("/ID\\s*\\[[^\\]]*\\]|/CreationDate\\s*\\([^)]*\\)"));
  return QString::fromLatin1(pdf).remove(stamps).toLatin1();
}

// A copier started as the document opens makes the first page's copy for
// the screen before it is asked. That copy is the one a copier asked at
// once makes, and it answers no other question: another page, paper, or
// another count of the pages (where the engine's count differs from the
// page tree's, whose pages the whole file's reading then numbers).
TEST_F(WidgetShowing, AFirstPageCopiedAheadIsTheCopyAskedAndAnswersNothingElse) {
  CPdfDocument doc;
  // Its widgets' flags show some on paper and not on screen.
  ASSERT_TRUE(doc.Open(Fixture("doctools/widget-grid.pdf")));
  const std::shared_ptr<const platform::MappedFile> file = doc.OpenedFile();
  const int count = doc.m_nPageCount;
  ASSERT_EQ(count, 2);
  // The copier copies this form's first page ahead: it reads plainly.
  CPageExcerpts excerpts(file->data(), file->size());
  ASSERT_EQ(excerpts.FormPageCount(), count);
  doc.Close();

  using Question = std::pair<int, DrawnFor>;
  struct Answer {
    bool copied;
    QByteArray pdf;
  };
  const auto answers = [&](CDecidedPages& copier, const std::vector<Question>& questions) {
    std::vector<Answer> out;
    for (const auto& [index, purpose] : questions) {
      QByteArray pdf;
      const bool copied = copier.Page(index, purpose, pdf);
      out.push_back({copied, WithoutStamps(pdf)});
    }
    return out;
  };
  struct Case {
    const char* what;
    int pageCount;
    std::vector<Question> questions;
  } cases[] = {
      {"the first page for the screen, then the next",
       count,
       {{0, DrawnFor::Screen}, {1, DrawnFor::Screen}}},
      {"another count", count + 1, {{0, DrawnFor::Screen}, {1, DrawnFor::Screen}}},
      {"paper first", count, {{0, DrawnFor::Paper}, {0, DrawnFor::Screen}}},
      {"another page first", count, {{1, DrawnFor::Screen}, {0, DrawnFor::Screen}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDecidedPages askedAtOnce(file, {}, c.pageCount);
    const std::vector<Answer> expected = answers(askedAtOnce, c.questions);
    ASSERT_TRUE(expected[0].copied || c.pageCount != count);

    const std::map<pid_t, bool> before = CopierChildren();
    platform::HelperSession early = CDecidedPages::StartAhead(file.get());
    ASSERT_TRUE(early.Running());
    // Once it waits for a question, its copy ahead is made.
    const auto waits = [&] {
      for (const auto& [pid, waiting] : CopierChildren())
        if (before.count(pid) == 0) return waiting;
      return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!waits() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(waits());
    CDecidedPages ahead(file, c.pageCount);
    ahead.UseStartedAhead(std::move(early));
    ahead.Start({});
    const std::vector<Answer> seen = answers(ahead, c.questions);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE("question " + std::to_string(i + 1));
      EXPECT_EQ(seen[i].copied, expected[i].copied);
      EXPECT_TRUE(seen[i].pdf == expected[i].pdf);
    }
  }
}

// The document named as the program starts is mapped, and its copier
// started, while the window is built: the Open that follows for that path
// takes both, and the copier answers without another being started. An
// Open of another path reads its own file, and no copier is left behind
// for a document without a form. A document that needs a password gets a
// copier that has it.
TEST_F(WidgetShowing, ADocumentOpenedAheadServesOnlyItsOwnPath) {
  QTemporaryDir dir;
  const QString form = Fixture("doctools/widget-grid.pdf");
  const QString plain = Fixture("doctools/text-layout.pdf");
  const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
  ASSERT_EQ(doctoolstest::RunTool(
                QStringLiteral("qpdf"),
                {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                 QStringLiteral("256"), QStringLiteral("--"), form, locked})
                .exitCode,
            0);
  const std::map<pid_t, bool> before = CopierChildren();
  const auto started = [&] {
    std::vector<pid_t> pids;
    for (const auto& [pid, waiting] : CopierChildren())
      if (before.count(pid) == 0) pids.push_back(pid);
    return pids;
  };
  const auto firstPageCopied = [](CPdfDocument& doc) {
    doc.AskPageCopyAhead(0);
    QByteArray pdf;
    return doc.DecidedPages() != nullptr && doc.DecidedPages()->Page(0, DrawnFor::Screen, pdf);
  };

  {
    SCOPED_TRACE("another path");
    CPdfDocument::OpenAhead(form);
    CPdfDocument doc;
    ASSERT_TRUE(doc.Open(plain));
    EXPECT_EQ(doc.m_nPageCount, 2);
    EXPECT_EQ(doc.DecidedPages(), nullptr);
    EXPECT_TRUE(started().empty());
  }
  {
    SCOPED_TRACE("the same path");
    CPdfDocument::OpenAhead(form);
    const std::vector<pid_t> ahead = started();
    ASSERT_EQ(ahead.size(), 1u);
    CPdfDocument doc;
    ASSERT_TRUE(doc.Open(form));
    EXPECT_EQ(doc.m_nPageCount, 2);
    EXPECT_TRUE(firstPageCopied(doc));
    EXPECT_EQ(started(), ahead);
  }
  {
    SCOPED_TRACE("a password");
    CPdfDocument::OpenAhead(locked);
    CPdfDocument doc;
    ASSERT_TRUE(doc.Open(locked, [](bool, QByteArray& password) {
      password = "user";
      return true;
    }));
    EXPECT_TRUE(started().empty());
    EXPECT_TRUE(firstPageCopied(doc));
  }
  EXPECT_TRUE(started().empty());
}

// bytes rewritten by qpdf with object streams, then the pointer to their
// cross-reference stream lost: a file qpdf cannot read as it stands, nor
// repair (its repair never looks inside object streams).
std::string WithObjectStreamsAndStartxrefLost(const QString& dir, const std::string& bytes) {
  const QString plain = doctoolstest::WriteFile(dir + QStringLiteral("/plain.pdf"), bytes);
  const QString packed = dir + QStringLiteral("/packed.pdf");
  if (doctoolstest::RunTool(QStringLiteral("qpdf"),
                            {QStringLiteral("--object-streams=generate"), plain, packed})
          .exitCode != 0)
    return {};
  QFile file(packed);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::string out = file.readAll().toStdString();
  return out.substr(0, out.rfind("startxref")) + "startxref\n\n%%EOF\n";
}

// Pages whose copy would recurse past any stack (ChainForm.h: a chain on
// the page's fonts or on the widget, the ladder a walk meets three levels
// down, a second page under nested /Pages nodes; 100,000 and 300,000
// links) are refused by the page copier, which goes on answering: never
// ended by a signal. The same shapes a thousand links deep are copied, the
// field's look drawn in, the deep page with what it inherits. So too where
// the file is read through a rebuilt cross-reference (written with object
// streams, the pointer to their cross-reference lost), as the form-field
// reader reads it.
TEST_F(WidgetShowing, ACopyDeeperThanTheStackIsRefusedAndTheCopierLives) {
  QTemporaryDir dir;
  using testsupport::ChainHolder;
  const std::pair<ChainHolder, const char*> holders[] = {{ChainHolder::PageFont, "page font"},
                                                         {ChainHolder::Widget, "widget"},
                                                         {ChainHolder::Ladder, "ladder"},
                                                         {ChainHolder::PageTree, "page tree"}};
  for (const bool damaged : {false, true})
    for (const auto& [holder, name] : holders)
      for (const int links : {1000, 100000, 300000}) {
        // qpdf itself lists a page tree recursively: it cannot pack the deep
        // one into object streams.
        if (damaged && (holder == ChainHolder::PageTree || links > 100000)) continue;
        SCOPED_TRACE(std::string(name) + ", " + std::to_string(links) +
                     (damaged ? ", cross-reference lost" : ""));
        std::string bytes =
            testsupport::ChainFormDocument(links, holder, holder == ChainHolder::Widget);
        if (damaged) {
          bytes = WithObjectStreamsAndStartxrefLost(dir.path(), bytes);
          ASSERT_FALSE(bytes.empty());
          ASSERT_FALSE(doctoolstest::QpdfCheckPasses(
              doctoolstest::WriteFile(dir.filePath(QStringLiteral("check.pdf")), bytes)));
        }
        const QString path =
            doctoolstest::WriteFile(dir.filePath(QStringLiteral("chain.pdf")), bytes);
        CPdfDocument doc;
        ASSERT_TRUE(doc.Open(path));
        CDecidedPages decided(doc.OpenedFile(), {}, doc.m_nPageCount);
        QByteArray page;
        for (DrawnFor purpose : {DrawnFor::Screen, DrawnFor::Paper}) {
          if (links > 1000) {
            EXPECT_FALSE(decided.Page(0, purpose, page));
            continue;
          }
          ASSERT_TRUE(decided.Page(0, purpose, page));
          const QString copy =
              doctoolstest::WriteFile(dir.filePath(QStringLiteral("copy.pdf")), page.toStdString());
          EXPECT_TRUE(doctoolstest::PageText(copy).contains(QStringLiteral("Chained")));
        }
        // A page a thousand levels down has the font it inherits.
        if (holder == ChainHolder::PageTree && links == 1000) {
          ASSERT_TRUE(decided.Page(1, DrawnFor::Screen, page));
          const QString copy =
              doctoolstest::WriteFile(dir.filePath(QStringLiteral("deep.pdf")), page.toStdString());
          EXPECT_EQ(doctoolstest::PageText(copy), QStringLiteral("Chain"));
        }
        // Told once, for the first refusal.
        EXPECT_EQ(decided.TakeFault(),
                  links > 1000 ? PageCopyFault::Unreadable : PageCopyFault::None);
      }
}

// A password a PDFBox-filled form (NeedAppearances false) draws in clear
// (scripts/make-doctool-fixtures.py: in every look state, and as PDFBox
// itself fills a LibreOffice form) is masked on every path: the engine's
// form on screen and paper, page images, and the page drawn without the
// form (its reader missing). Judged by pixels against a copy with other
// secrets of the same lengths: where the secret is masked both draw alike.
// poppler draws them apart, which proves the input shows its secret.
// The same holds, with every other value shown, for the form as one that
// relies on NeedAppearances (as LibreOffice writes it), and where the page
// copy cannot take qpdf's page list as it stands: a page tree whose /Count
// is one more than its pages (the engine trusts /Count, qpdf counts the
// leaves), small or of more fields than the engine's form is built for,
// and a tree only the engine can number (the copy is the engine's own; with
// the reader, the engine's form judges its password widgets itself).
class PasswordMasking : public WidgetShowing,
                        public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
};

TEST_P(PasswordMasking, APasswordShownInClearIsMaskedOnEveryPath) {
  const QString secret = Fixture("doctools/") + GetParam().first;
  const QString other = Fixture("doctools/") + GetParam().second;
  QTemporaryDir dir;
  const auto poppler = [&](const QString& file, const QString& name) {
    EXPECT_EQ(
        doctoolstest::RunTool(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                               QStringLiteral("-singlefile"), file, dir.filePath(name)})
            .exitCode,
        0);
    return QImage(dir.filePath(name + ".png")).convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_GT(DifferingCells(poppler(secret, "a"), poppler(other, "b")), 20);

  // Every drawing of a file, by name.
  const auto drawings = [&](const QString& file, bool reader, bool engineForm) {
    std::vector<std::pair<std::string, QImage>> drawn;
    CPdfDocument doc;
    if (!reader) SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
    EXPECT_TRUE(doc.Open(file));
    doc.CollectSignatures(u"en");
    doc.ReadSignatureFields();
    SetFieldReaderSetup({});
    EXPECT_EQ(doc.DrawableForm() != nullptr, engineForm);
    drawn.emplace_back("screen", EngineDrawing(doc, 0, DrawnFor::Screen));
    drawn.emplace_back("paper", EngineDrawing(doc, 0, DrawnFor::Paper));
    const QString image = dir.filePath(QStringLiteral("page.png"));
    QString error;
    EXPECT_TRUE(WritePageImage({doc.m_doc, doc.DrawableForm(), doc.DecidedPages()}, 0, image,
                               QStringLiteral("PNG"), 144, error))
        << error.toStdString();
    drawn.emplace_back("image", QImage(image).convertToFormat(QImage::Format_RGB32));
    return drawn;
  };
  const auto compare = [&](const QString& a, const QString& b, bool reader, bool engineForm) {
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    const auto drawnA = drawings(a, reader, engineForm);
    const auto drawnB = drawings(b, reader, engineForm);
    for (std::size_t i = 0; i < drawnA.size(); ++i) {
      SCOPED_TRACE(drawnA[i].first);
      ASSERT_EQ(drawnA[i].second.size(), drawnB[i].second.size());
      EXPECT_EQ(DifferingCells(drawnA[i].second, drawnB[i].second), 0);
      // The masks and the other fields' values are drawn.
      EXPECT_GT(InkedCells(drawnA[i].second), 60);
    }
  };

  using Make = QString (*)(const QString&, const QString&);
  const Make asWritten = [](const QString& file, const QString&) { return file; };
  const Make countOff = CountOffByOne;
  const Make needing = NeedingAppearances;
  const Make needingCountOff = [](const QString& file, const QString& out) {
    return CountOffByOne(NeedingAppearances(file, out + QStringLiteral(".na.pdf")), out);
  };
  const Make engineAlone = NumberedByTheEngineAlone;
  // The reader places no widget of a tree it cannot number as the engine
  // does: there the engine's form judges the password widgets itself.
  const struct {
    const char* name;
    Make make;
  } shapes[] = {{"as written", asWritten},
                {"/Count one more", countOff},
                {"NeedAppearances", needing},
                {"NeedAppearances, /Count one more", needingCountOff},
                {"numbered by the engine alone", engineAlone}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const QString a = shape.make(secret, dir.filePath(QStringLiteral("secret.pdf")));
    const QString b = shape.make(other, dir.filePath(QStringLiteral("other.pdf")));
    for (bool counted : {true, false}) {
      SCOPED_TRACE(counted ? "the engine's form" : "without the engine's form");
      compare(a, b, counted, counted);
    }
  }

  // 870 copies of the page (qpdf keeps the form, renaming the fields): more
  // fields than the engine's form is built for, so with the reader present
  // the page copy draws it; the tree's /Count one more.
  const auto copies = [&](const QString& file, const QString& name) {
    QStringList args{file, QStringLiteral("--pages")};
    for (int i = 0; i < 870; ++i) args << file << QStringLiteral("1");
    const QString out = dir.filePath(name);
    args << QStringLiteral("--") << out;
    EXPECT_EQ(doctoolstest::RunTool(QStringLiteral("qpdf"), args).exitCode, 0);
    return CountOffByOne(out, dir.filePath(QStringLiteral("off-") + name));
  };
  SCOPED_TRACE("870 pages, /Count one more");
  compare(copies(secret, QStringLiteral("large-secret.pdf")),
          copies(other, QStringLiteral("large-other.pdf")), true, false);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PasswordMasking,
    ::testing::Values(std::make_pair("pdfbox-pin-form.pdf", "pdfbox-pin-other.pdf"),
                      std::make_pair("pdfbox-real-pin.pdf", "pdfbox-real-other.pdf")),
    [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& param) {
      return std::string(param.index == 0 ? "EveryLookState" : "FilledByPdfbox");
    });

// A faulty copier that says its answer is 4 GiB long and then streams
// zeros: it is ended as soon as that is read (neither read on nor waited
// for to its time limit), and the page is drawn as the engine draws it
// without any copier, the status bar told why.
TEST_F(WidgetShowing, AnAnswerLongerThanAnyCopyOfTheDocumentEndsTheCopier) {
  QTemporaryDir dir;
  const QString file = Fixture("doctools/widget-grid.pdf");
  const QString faulty = testsupport::writeFile(
      dir, QStringLiteral("faulty-copier"),
      "#!/bin/sh\nprintf 'P\\377\\377\\377\\377'\nhead -c 300000000 /dev/zero\n"
      "exec sleep 600\n");
  QFile(faulty).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  SetFieldReaderSetup({dir.filePath(QStringLiteral("no-reader")), {}});
  const auto open = [&](CPdfDocument& doc) {
    ASSERT_TRUE(doc.Open(file));
    doc.CollectSignatures(u"en");
    doc.ReadSignatureFields();
    ASSERT_EQ(doc.DrawableForm(), nullptr);
  };
  SetPageCopierSetup({dir.filePath(QStringLiteral("no-copier")), {}});
  CPdfDocument noCopier;
  ASSERT_NO_FATAL_FAILURE(open(noCopier));
  const QImage engine = EngineDrawing(noCopier, 0, DrawnFor::Screen);
  ASSERT_GT(InkedCells(engine), 100);

  SetPageCopierSetup({faulty, std::chrono::minutes(2)});
  CPdfDocument doc;
  ASSERT_NO_FATAL_FAILURE(open(doc));
  EXPECT_FALSE(doc.AwaitPageCopy(0, DrawnFor::Screen));
  EXPECT_EQ(doc.TakePageCopyFault(), PageCopyFault::Unreadable);
  EXPECT_EQ(DifferingCells(EngineDrawing(doc, 0, DrawnFor::Screen), engine), 0);
}

}  // namespace
