// The least a Qt viewer does before its first page is on screen, as the
// peer that shows the platform's own share of the viewer's start-up: the
// application, one maximised window with a Korean caption (the CJK font the
// viewer's texts need), and PDFium's first page rendered at 72 dpi and
// painted. It exits after that paint, as viewer_probe does.
//
//   qt_floor_probe FILE
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "pdfium_api.h"

namespace {

class PageWidget : public QWidget {
 public:
  explicit PageWidget(QImage page) : m_page(std::move(page)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(80, 80, 80));
    painter.drawImage(0, 0, m_page);
    QCoreApplication::quit();
  }

 private:
  QImage m_page;
};

QImage RenderFirstPage(const char* path) {
  FPDF_DOCUMENT doc = FPDF_LoadDocument(path, nullptr);
  if (doc == nullptr) return {};
  QImage image;
  if (FPDF_PAGE page = FPDF_LoadPage(doc, 0)) {
    const int width = static_cast<int>(FPDF_GetPageWidth(page));
    const int height = static_cast<int>(FPDF_GetPageHeight(page));
    image = QImage(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, image.bits(),
                                             static_cast<int>(image.bytesPerLine()));
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, FPDF_ANNOT | FPDF_LCD_TEXT);
    FPDFBitmap_Destroy(bitmap);
    FPDF_ClosePage(page);
  }
  FPDF_CloseDocument(doc);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  FPDF_InitLibrary();
  QImage page = RenderFirstPage(argv[1]);
  if (page.isNull()) return 1;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("미리보기 · 전자서명")));
  layout->addWidget(new PageWidget(std::move(page)), 1);
  window.showMaximized();
  const int rc = app.exec();
  FPDF_DestroyLibrary();
  return rc;
}
