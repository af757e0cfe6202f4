/*
 * Writes an image, row by row, as PNG or JPEG into an OutputFile. Create checks the size, picks
 * the encoder by format name and starts it. The caller then hands over rows with WriteRows in
 * batches until exactly height rows have gone in, and ends with Finish. The base class counts the
 * rows and refuses too many or too few, and it keeps the first error. A library failure jumps back
 * to the setjmp in the method that called the library, which then returns false.
 */
#include "viewer/doctools/RowImageWriter.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <vector>

// libpng and libjpeg report errors by a jump back to the setjmp of the call
// that failed. Every such call sits in a function whose frame holds no object
// with a destructor between the setjmp and the library, so the jump skips
// nothing that needs one.

namespace {

// Encodes with libpng. Every method that calls libpng arms setjmp first, because OnError never
// returns: it jumps back there.
class PngRowWriter final : public RowImageWriter {
 public:
  PngRowWriter(OutputFile& file, int height) : RowImageWriter(file, height) {}
  ~PngRowWriter() override { png_destroy_write_struct(&m_png, &m_info); }

  bool Start(int width, int height, int dpi, int level) {
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &OnError, &OnWarning);
    if (m_png == nullptr) {
      SetError(QStringLiteral("PNG: out of memory"));
      return false;
    }
    // Armed before png_create_info_struct, so the png_error on a null info struct lands here and
    // Start returns false with OnError's text already set.
    if (setjmp(png_jmpbuf(m_png)) != 0) return false;
    m_info = png_create_info_struct(m_png);
    if (m_info == nullptr) png_error(m_png, "out of memory");
    // The io pointer is the file itself, so OnWrite reaches OutputFile directly, while the error
    // pointer stays this writer.
    png_set_write_fn(m_png, &m_file, &OnWrite, &OnFlush);
    png_set_compression_level(m_png, level);
    png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // pHYs takes pixels per metre; for example 300 dpi gives 300 / 0.0254 = 11811.02, rounded to
    // 11811.
    const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
    png_set_pHYs(m_png, m_info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(m_png, m_info);
    // The rows come as B G R x: libpng swaps to RGB and drops the fourth byte.
    png_set_bgr(m_png);
    png_set_filler(m_png, 0, PNG_FILLER_AFTER);
    return true;
  }

  bool WriteRows(const unsigned char* rows, int stride, int count) override {
    // Rows are counted before any is written, so a batch that would pass the image height is
    // refused without touching libpng.
    if (!TakeRows(count)) return false;
    if (setjmp(png_jmpbuf(m_png)) != 0) return false;
    // Each row starts stride bytes after the last; the offset is computed in ptrdiff_t, so a tall
    // image's offset cannot overflow int.
    for (int i = 0; i < count; ++i) png_write_row(m_png, rows + std::ptrdiff_t{i} * stride);
    return !Failed();
  }

  bool Finish() override {
    // libpng is asked to end the image only when all height rows went in.
    if (!ReadyToFinish()) return false;
    if (setjmp(png_jmpbuf(m_png)) != 0) return false;
    png_write_end(m_png, m_info);
    return !Failed();
  }

 private:
  static void OnError(png_structp png, png_const_charp message) {
    static_cast<PngRowWriter*>(png_get_error_ptr(png))
        ->SetError(QStringLiteral("PNG: ") + QString::fromUtf8(message));
    png_longjmp(png, 1);
  }
  static void OnWarning(png_structp, png_const_charp) {}
  static void OnWrite(png_structp png, png_bytep data, std::size_t size) {
    // A failed file write becomes png_error, so it ends in OnError and the jump; ErrorText then
    // shows the file's own error instead.
    if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, size))
      png_error(png, "write failed");
  }
  static void OnFlush(png_structp) {}

  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
};

// Encodes with libjpeg through its own error manager and a 64 KiB output buffer that is written to
// the file each time it fills.
class JpegRowWriter final : public RowImageWriter {
 public:
  JpegRowWriter(OutputFile& file, int height)
      : RowImageWriter(file, height), m_buffer(std::size_t{1} << 16) {}
  // Set only once jpeg_create_compress has run, so a Start that failed earlier destroys nothing.
  ~JpegRowWriter() override {
    if (m_created) jpeg_destroy_compress(&m_cinfo);
  }

  bool Start(int width, int height, int dpi) {
    // The error handlers are installed before jpeg_create_compress, because that call can already
    // report an error.
    m_cinfo.err = jpeg_std_error(&m_errors.base);
    m_errors.base.error_exit = &OnError;
    m_errors.base.output_message = &OnMessage;
    m_errors.owner = this;
    if (setjmp(m_errors.jump) != 0) return false;
    jpeg_create_compress(&m_cinfo);
    m_created = true;
    m_cinfo.client_data = this;
    m_destination.init_destination = &OnInitDestination;
    m_destination.empty_output_buffer = &OnBufferFull;
    m_destination.term_destination = &OnTermDestination;
    m_cinfo.dest = &m_destination;
    m_cinfo.image_width = static_cast<JDIMENSION>(width);
    m_cinfo.image_height = static_cast<JDIMENSION>(height);
    m_cinfo.input_components = 4;
    // Four bytes a pixel in B G R x order, the same rows the PNG path takes.
    m_cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&m_cinfo);
    jpeg_set_quality(&m_cinfo, 90, TRUE);
    m_cinfo.density_unit = 1;  // dots per inch
    m_cinfo.X_density = static_cast<UINT16>(dpi);
    m_cinfo.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&m_cinfo, TRUE);
    return true;
  }

  bool WriteRows(const unsigned char* rows, int stride, int count) override {
    if (!TakeRows(count)) return false;
    if (setjmp(m_errors.jump) != 0) return false;
    for (int i = 0; i < count; ++i) {
      // libjpeg only reads the rows it is given.
      JSAMPROW row = const_cast<JSAMPLE*>(rows + std::ptrdiff_t{i} * stride);
      jpeg_write_scanlines(&m_cinfo, &row, 1);
    }
    return !Failed();
  }

  bool Finish() override {
    if (!ReadyToFinish()) return false;
    if (setjmp(m_errors.jump) != 0) return false;
    jpeg_finish_compress(&m_cinfo);
    return !Failed();
  }

 private:
  // base must stay the first member: OnError casts the library's err pointer back to the whole
  // ErrorManager.
  struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    JpegRowWriter* owner;
  };

  static JpegRowWriter& Of(j_compress_ptr cinfo) {
    return *static_cast<JpegRowWriter*>(cinfo->client_data);
  }

  static void OnError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    // Only the first error is kept (see SetError); the jump then returns to the setjmp of the
    // method that called libjpeg.
    errors->owner->SetError(QStringLiteral("JPEG: ") + QString::fromLocal8Bit(text));
    std::longjmp(errors->jump, 1);
  }
  static void OnMessage(j_common_ptr) {}

  // Runs when compression starts and again after each full buffer goes to the file, so the whole
  // buffer is free again.
  static void OnInitDestination(j_compress_ptr cinfo) {
    JpegRowWriter& self = Of(cinfo);
    self.m_destination.next_output_byte = self.m_buffer.data();
    self.m_destination.free_in_buffer = self.m_buffer.size();
  }
  // libjpeg hands over the whole buffer, whatever free_in_buffer says.
  static boolean OnBufferFull(j_compress_ptr cinfo) {
    JpegRowWriter& self = Of(cinfo);
    if (!self.m_file.Write(self.m_buffer.data(), self.m_buffer.size()))
      ERREXIT(cinfo, JERR_FILE_WRITE);
    OnInitDestination(cinfo);
    return TRUE;
  }
  static void OnTermDestination(j_compress_ptr cinfo) {
    JpegRowWriter& self = Of(cinfo);
    // Only the used part is written: for example 65536 - 1000 free = 64536 bytes.
    if (!self.m_file.Write(self.m_buffer.data(),
                           self.m_buffer.size() - self.m_destination.free_in_buffer))
      ERREXIT(cinfo, JERR_FILE_WRITE);
  }

  jpeg_compress_struct m_cinfo{};
  ErrorManager m_errors{};
  jpeg_destination_mgr m_destination{};
  std::vector<JOCTET> m_buffer;
  bool m_created = false;
};

}  // namespace

std::unique_ptr<RowImageWriter> RowImageWriter::Create(const QString& format, OutputFile& file,
                                                       int width, int height, int dpi, int pngLevel,
                                                       QString& error) {
  // Both sides must lie in 1..kMaxSide before any encoder is made.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    error = QStringLiteral("image size %1 x %2 out of range").arg(width).arg(height);
    return nullptr;
  }
  // Case is ignored, so "png" and "Png" also choose PNG.
  if (format.compare(QStringLiteral("PNG"), Qt::CaseInsensitive) == 0) {
    auto writer = std::make_unique<PngRowWriter>(file, height);
    if (writer->Start(width, height, dpi, pngLevel)) return writer;
    // The writer that failed to start is freed here by its unique_ptr; only its error text comes
    // back.
    error = writer->ErrorText();
    return nullptr;
  }
  if (format.compare(QStringLiteral("JPEG"), Qt::CaseInsensitive) == 0) {
    auto writer = std::make_unique<JpegRowWriter>(file, height);
    if (writer->Start(width, height, dpi)) return writer;
    error = writer->ErrorText();
    return nullptr;
  }
  error = QStringLiteral("unknown image format: ") + format;
  return nullptr;
}

// A failed file write reaches the libraries as a generic error, so the file's own text is shown
// first.
QString RowImageWriter::ErrorText() const { return m_file.Failed() ? m_file.ErrorText() : m_error; }

bool RowImageWriter::TakeRows(int count) {
  if (Failed()) return false;
  // With height 100 and 90 rows written, a batch of 20 is refused and a batch of 10 is taken; a
  // negative count is refused too.
  if (count < 0 || count > m_height - m_rowsWritten) {
    SetError(QStringLiteral("more rows than the image has"));
    return false;
  }
  m_rowsWritten += count;
  return true;
}

bool RowImageWriter::ReadyToFinish() {
  if (Failed()) return false;
  if (m_rowsWritten == m_height) return true;
  SetError(QStringLiteral("image rows missing"));
  return false;
}

void RowImageWriter::SetError(const QString& error) {
  // Only the first error is kept: the libraries' later reports of the same failure do not replace
  // it.
  if (!m_failed) m_error = error;
  m_failed = true;
}
