#include "viewer/doctools/PageImageTool.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <cmath>
#include <deque>
#include <future>

#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/OutputFile.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/document/PdfHandles.h"

std::optional<PixelSize> PageImageSize(double widthPt, double heightPt, int dpi) {
  const double w = std::trunc(dpi * widthPt / 72.0);
  const double h = std::trunc(dpi * heightPt / 72.0);
  // Written so that NaN fails as well.
  if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide)) return std::nullopt;
  if (w * h > static_cast<double>(kMaxImagePixels)) return std::nullopt;
  return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

QImage RenderPageImage(FPDF_DOCUMENT doc, int pageIndex, int dpi, QString& error) {
  const pdfhandle::Page page(FPDF_LoadPage(doc, pageIndex));
  if (!page) {
    error = QStringLiteral("페이지를 열지 못했습니다.");
    return {};
  }
  const auto size =
      PageImageSize(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
  if (!size) {
    error = QStringLiteral("페이지가 너무 커서 이미지로 만들 수 없습니다.");
    return {};
  }
  // The engine draws straight into the image's pixels: BGRx is
  // QImage::Format_RGB32 on little-endian machines.
  QImage image(size->width, size->height, QImage::Format_RGB32);
  if (image.isNull()) {
    error = QStringLiteral("이미지 메모리를 확보하지 못했습니다.");
    return {};
  }
  const pdfhandle::Bitmap bitmap(FPDFBitmap_CreateEx(size->width, size->height, FPDFBitmap_BGRx,
                                                     image.bits(),
                                                     static_cast<int>(image.bytesPerLine())));
  if (!bitmap) {
    error = QStringLiteral("이미지 메모리를 확보하지 못했습니다.");
    return {};
  }
  FPDFBitmap_FillRect(bitmap.get(), 0, 0, size->width, size->height, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, size->width, size->height, 0, FPDF_ANNOT);
  return image;
}

namespace {

// Rendered pixels that may wait for encoding at once (1 GiB of bitmaps).
constexpr long long kMaxPendingPixels = 1LL << 28;

QString EncodeAndWrite(const QImage& image, const QString& path, const QByteArray& format) {
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (format == "jpeg") writer.setQuality(90);
  if (!writer.write(image)) return QStringLiteral("이미지 인코딩 실패: ") + writer.errorString();
  OutputFile file;
  if (!file.Open(path) || !file.Write(encoded) || !file.Commit())
    return SaveFailedText(file.ErrorText());
  return {};
}

}  // namespace

bool WritePageImage(FPDF_DOCUMENT doc, int pageIndex, const QString& path, const QString& format,
                    int dpi, QString& error) {
  const QImage image = RenderPageImage(doc, pageIndex, dpi, error);
  if (image.isNull()) return false;
  error = EncodeAndWrite(image, path, format.toLower().toLatin1());
  return error.isEmpty();
}

ImageOutcome SavePageImages(FPDF_DOCUMENT doc, const std::vector<int>& indices,
                            const QString& folder, const QString& format, int dpi, bool single) {
  ImageOutcome outcome;
  outcome.requested = static_cast<int>(indices.size());
  const QByteArray writerFormat = format.toLower().toLatin1();
  const QString extension = format.toLower();
  // Rendered pages wait for a worker; their count and their pixels are
  // bounded, which bounds the memory the run holds.
  const std::size_t workers = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
  struct Pending {
    std::future<QString> failure;
    long long pixels;
  };
  std::deque<Pending> pending;
  long long pendingPixels = 0;
  auto collectOldest = [&] {
    const QString failure = pending.front().failure.get();
    pendingPixels -= pending.front().pixels;
    pending.pop_front();
    if (!failure.isEmpty()) outcome.failures << failure;
  };
  for (int index : indices) {
    const QString path = PageImagePath(folder, single, index + 1, extension);
    QString error;
    QImage image = RenderPageImage(doc, index, dpi, error);
    if (image.isNull()) {
      outcome.failures << QStringLiteral("%1: %2").arg(path, error);
      continue;
    }
    const long long pixels = static_cast<long long>(image.width()) * image.height();
    while (!pending.empty() &&
           (pending.size() >= workers || pendingPixels + pixels > kMaxPendingPixels))
      collectOldest();
    pendingPixels += pixels;
    pending.push_back(
        {std::async(std::launch::async,
                    [image = std::move(image), path, writerFormat] {
                      const QString failure = EncodeAndWrite(image, path, writerFormat);
                      return failure.isEmpty() ? failure : path + QStringLiteral(": ") + failure;
                    }),
         pixels});
  }
  while (!pending.empty()) collectOldest();
  return outcome;
}
