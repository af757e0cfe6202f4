// PDFium exports its own FreeType, and Qt brings the system's: rendering a
// page and drawing CJK text must both work in one process, in either order.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "pdfium_api.h"
#include "support/MiniPdf.h"

namespace {

// Qt's font drawing needs a QGuiApplication. Its argc and argv must outlive it, so all three are
// statics, and the one instance is built on first call and shared by every test.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "pdfium_qt_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication instance(argc, argv);
  return instance;
}

class PdfiumQt : public ::testing::Test {
 protected:
  // The application is created before PDFium is initialised; the zeroed config with version 2
  // leaves every other setting at PDFium's default.
  static void SetUpTestSuite() {
    app();
    FPDF_LIBRARY_CONFIG config{};
    config.version = 2;
    FPDF_InitLibraryWithConfig(&config);
  }
  static void TearDownTestSuite() { FPDF_DestroyLibrary(); }
};

// Page 1: a red square at (50,50)-(150,150) in PDF space, and some text.
const std::string kRedSquarePdf = testsupport::MiniPdf::pages(
    {"1 0 0 rg 50 50 100 100 re f\nBT /F1 12 Tf 10 180 Td (Ovidex) Tj ET"});

QImage renderFirstPage(const std::string& bytes, int size) {
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  if (!doc) return {};
  QImage image;
  if (FPDF_PAGE page = FPDF_LoadPage(doc, 0)) {
    // The bitmap writes directly into the image's pixels, with the image's stride. BGRA bytes
    // match Format_ARGB32 on little-endian machines.
    image = QImage(size, size, QImage::Format_ARGB32);
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(size, size, FPDFBitmap_BGRA, image.bits(),
                                             static_cast<int>(image.bytesPerLine()));
    // A white fill means every pixel PDFium does not paint reads as white.
    FPDFBitmap_FillRect(bitmap, 0, 0, size, size, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, size, size, 0, FPDF_ANNOT);
    FPDFBitmap_Destroy(bitmap);
    FPDF_ClosePage(page);
  }
  FPDF_CloseDocument(doc);
  return image;
}

QImage drawText(const QString& text, const QFont& font) {
  QImage image(240, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(image.rect(), Qt::AlignCenter, text);
  return image;
}

// Counts pixels whose gray level is below 128, which is how drawn glyphs are detected against the
// white background.
int darkPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++count;
  return count;
}

QFont cjkFont() {
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(32);
  return font;
}

void expectPageRendered(const QImage& page) {
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.pixel(100, 100), qRgb(255, 0, 0));     // inside the square
  EXPECT_EQ(page.pixel(20, 100), qRgb(255, 255, 255));  // outside it
  // Only the top 40 rows are checked, where text placed high on the page (PDF y grows upward)
  // lands in the image.
  EXPECT_GT(darkPixels(page.copy(0, 0, 200, 40)), 20) << "text glyphs drawn by PDFium";
}

void expectKoreanDrawn() {
  const QFont font = cjkFont();
  // A missing Hangul font fails here with a hint, rather than later as a puzzling pixel mismatch.
  ASSERT_TRUE(QRawFont::fromFont(font).supportsCharacter(QChar(0xD55C)))
      << "no installed font covers Hangul (fonts-noto-cjk)";
  const QImage han = drawText(QString::fromUtf8("\xED\x95\x9C"), font);  // 한
  const QImage guk = drawText(QString::fromUtf8("\xEA\xB5\xAD"), font);  // 국
  EXPECT_GT(darkPixels(han), 50);
  // Without a glyph, both syllables draw the same box, so different images show that real glyphs
  // were drawn.
  EXPECT_NE(han, guk) << "two Hangul syllables drew the same picture (missing-glyph boxes)";
}

// The order matters because each FreeType is first set up by whichever side draws first; the next
// test reverses that order.
TEST_F(PdfiumQt, RenderThenDrawKorean) {
  expectPageRendered(renderFirstPage(kRedSquarePdf, 200));
  expectKoreanDrawn();
}

TEST_F(PdfiumQt, DrawKoreanThenRender) {
  expectKoreanDrawn();
  expectPageRendered(renderFirstPage(kRedSquarePdf, 200));
}

TEST_F(PdfiumQt, GarbageIsRefusedWithAFormatError) {
  const std::string garbage = "not a pdf at all";
  // Garbage must fail to load and also report PDFium's format error, not some other error code.
  EXPECT_EQ(FPDF_LoadMemDocument64(garbage.data(), garbage.size(), nullptr), nullptr);
  EXPECT_EQ(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_FORMAT));
}

}  // namespace
