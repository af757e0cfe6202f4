#include "viewer/doctools/PageImageTool.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <new>

#include "platform/OutputFile.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/ToolProgress.h"
#include "viewer/document/PdfHandles.h"
#include "viewer/document/WidgetDrawing.h"

namespace {

constexpr int kBytesPerPixel = 4;  // BGRx
// One band's pixels, and the rendered bands that may wait for their
// encoders at once, all pages together.
constexpr std::size_t kBandBytes = std::size_t{8} << 20;
constexpr std::size_t kPendingBytes = std::size_t{64} << 20;
// Rendered bands of one page that wait for its encoder: enough to keep it
// busy; more would only hold memory while the encoder catches up.
constexpr std::size_t kQueuedBandsPerPage = 2;

QString PageLoadFailedText() { return QStringLiteral("페이지를 열지 못했습니다."); }
QString TooLargeText() { return QStringLiteral("페이지가 너무 커서 이미지로 만들 수 없습니다."); }
QString NoMemoryText() { return QStringLiteral("이미지 메모리를 확보하지 못했습니다."); }

struct Band {
  std::vector<unsigned char> pixels;
  int rows = 0;
};

// What a page image is drawn from: the page with its annotations, and its
// form fields through the form-fill environment, each shown as on screen;
// without the environment (a form too large for the engine's, or not yet
// counted), a page with widgets is drawn from a copy of it with each
// annotation as the screen shows it, as the page view draws it then.
struct PageDrawing {
  FPDF_PAGE page = nullptr;
  FPDF_FORMHANDLE form = nullptr;
  const CFlatPage* flat = nullptr;
};

// Renders rows [top, top + band.rows) of the page image of size into band
// over white, placed as in a render of the whole image. False when the
// engine cannot take the band's bitmap.
bool RenderBand(const PageDrawing& drawing, PixelSize size, int top, Band& band) {
  const pdfhandle::Bitmap bitmap(FPDFBitmap_CreateEx(
      size.width, band.rows, FPDFBitmap_BGRx, band.pixels.data(), size.width * kBytesPerPixel));
  if (!bitmap) return false;
  FPDFBitmap_FillRect(bitmap.get(), 0, 0, size.width, band.rows, 0xFFFFFFFF);
  if (drawing.flat != nullptr) {
    drawing.flat->Draw(bitmap.get(), PageArea{0, -top, size.width, size.height}, FPDF_ANNOT);
    return true;
  }
  FPDF_RenderPageBitmap(bitmap.get(), drawing.page, 0, -top, size.width, size.height, 0,
                        FPDF_ANNOT);
  if (drawing.form != nullptr)
    FPDF_FFLDraw(drawing.form, bitmap.get(), drawing.page, 0, -top, size.width, size.height, 0,
                 FPDF_ANNOT);
  return true;
}

// The file and the encoder of one page image.
class PageImageEncoder {
 public:
  // Opens path for an image of size drawn from source; false with error.
  bool Open(const PageSource& source, const QString& path, const QString& format, PixelSize size,
            int dpi, int pngLevel, QString& error) {
    m_source = &source;
    if (!m_file.Open(path)) {
      error = SaveFailedText(m_file.ErrorText());
      return false;
    }
    m_writer =
        RowImageWriter::Create(format, m_file, size.width, size.height, dpi, pngLevel, error);
    if (!m_writer) {
      error = SaveFailedText(error);
      m_file.Abandon();
      return false;
    }
    m_stride = size.width * kBytesPerPixel;
    return true;
  }

  // Encodes the band's rows; false once anything failed.
  bool Take(const Band& band) {
    return m_writer->WriteRows(band.pixels.data(), m_stride, band.rows);
  }

  // Ends the image and puts the file in place when complete and all went
  // well, else leaves nothing; the failure's text, empty on success. The
  // page was drawn whole by now: a writer that got in meanwhile is seen.
  QString Close(bool complete) {
    if (!complete) {
      m_file.Abandon();
      return {};
    }
    if (ChangedWhileRead(m_source->mapped)) {
      m_file.Abandon();
      return ChangedWhileReadText(m_source->path);
    }
    if (!m_writer->Finish()) {
      const QString reason = m_writer->ErrorText();
      m_file.Abandon();
      return SaveFailedText(reason);
    }
    if (!m_file.Commit()) return SaveFailedText(m_file.ErrorText());
    return {};
  }

 private:
  const PageSource* m_source = nullptr;
  OutputFile m_file;
  std::unique_ptr<RowImageWriter> m_writer;
  int m_stride = 0;
};

// Where the rendered bands of a page go.
class BandSink {
 public:
  virtual ~BandSink() = default;
  // A band of rows rows of width pixels to render into; throws
  // std::bad_alloc when there is no memory for it.
  virtual Band NewBand(int width, int rows) = 0;
  // Takes a rendered band; false when the page's image has already failed
  // and rendering may stop.
  virtual bool Deliver(Band band) = 0;
};

// Renders the page band by band into sink; the failure's text, empty when
// every band was delivered.
QString RenderPageBands(const PageDrawing& drawing, PixelSize size, BandSink& sink) {
  const int bandRows = BandRows(size.width);
  for (int top = 0; top < size.height; top += bandRows) {
    Band band;
    try {
      band = sink.NewBand(size.width, std::min(bandRows, size.height - top));
    } catch (const std::bad_alloc&) {
      return NoMemoryText();
    }
    if (!RenderBand(drawing, size, top, band)) return NoMemoryText();
    if (!sink.Deliver(std::move(band))) return {};
  }
  return {};
}

// The calling thread encodes each band as soon as it is rendered, in one
// buffer that every band reuses.
class InlineSink final : public BandSink {
 public:
  explicit InlineSink(PageImageEncoder& encoder) : m_encoder(encoder) {}
  Band NewBand(int width, int rows) override {
    Band band{std::move(m_spare), rows};
    band.pixels.resize(std::size_t(width) * kBytesPerPixel * std::size_t(rows));
    return band;
  }
  bool Deliver(Band band) override {
    const bool ok = m_encoder.Take(band);
    m_spare = std::move(band.pixels);
    return ok;
  }

 private:
  PageImageEncoder& m_encoder;
  std::vector<unsigned char> m_spare;
};

// Bytes of rendered bands that wait for their encoders, bounded for the
// whole run.
class PixelBudget {
 public:
  // Waits until bytes more fit; a band always fits when nothing waits.
  void Acquire(std::size_t bytes) {
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return m_used == 0 || m_used + bytes <= kPendingBytes; });
    m_used += bytes;
  }
  void Release(std::size_t bytes) {
    {
      const std::lock_guard lock(m_mutex);
      m_used -= bytes;
    }
    m_freed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_freed;
  std::size_t m_used = 0;
};

// The bands of one page on their way from the rendering thread to the
// page's encoder thread.
class BandQueue final : public BandSink {
 public:
  explicit BandQueue(PixelBudget& budget) : m_budget(budget) {}

  Band NewBand(int width, int rows) override {
    {
      std::unique_lock lock(m_mutex);
      m_taken.wait(lock, [&] { return m_bands.size() < kQueuedBandsPerPage || m_failed; });
    }
    const std::size_t bytes = std::size_t(width) * kBytesPerPixel * std::size_t(rows);
    m_budget.Acquire(bytes);
    try {
      return Band{std::vector<unsigned char>(bytes), rows};
    } catch (...) {
      m_budget.Release(bytes);
      throw;
    }
  }
  bool Deliver(Band band) override {
    {
      const std::lock_guard lock(m_mutex);
      m_bands.push_back(std::move(band));
    }
    m_changed.notify_one();
    return !m_failed;
  }
  // No more bands: complete when the page was rendered whole.
  void End(bool complete) {
    {
      const std::lock_guard lock(m_mutex);
      m_ended = true;
      m_complete = complete;
    }
    m_changed.notify_one();
  }

  // The encoder thread's side: encodes the bands as they come, then closes
  // the image; the failure's text, empty on success.
  QString Drain(PageImageEncoder& encoder) {
    for (;;) {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return m_ended || !m_bands.empty(); });
      if (m_bands.empty()) return encoder.Close(m_complete);
      Band band = std::move(m_bands.front());
      m_bands.pop_front();
      lock.unlock();
      m_taken.notify_one();
      if (!m_failed && !encoder.Take(band)) {
        m_failed = true;
        m_taken.notify_one();
      }
      const std::size_t bytes = band.pixels.size();
      band.pixels = {};
      m_budget.Release(bytes);
    }
  }

  // Whether encoding failed; the encoder's reason comes from Close.
  bool Failed() const { return m_failed; }

 private:
  PixelBudget& m_budget;
  std::mutex m_mutex;
  std::condition_variable m_changed;  // a band came, or the page ended
  std::condition_variable m_taken;    // a band went to the encoder
  std::deque<Band> m_bands;
  bool m_ended = false;
  bool m_complete = false;
  std::atomic<bool> m_failed{false};
};

// A loaded page, what it is drawn from and its image size; error says why
// there is none.
struct LoadedPage {
  pdfhandle::Page page;
  std::unique_ptr<CFlatPage> flat;
  PixelSize size;
  // While the page is drawn by the engine's form, its annotations as the
  // screen shows them.
  std::unique_ptr<DecidedAnnotations> decided;

  PageDrawing Drawing(FPDF_FORMHANDLE form) const { return {page.get(), form, flat.get()}; }
};
std::optional<LoadedPage> LoadPageForImage(const PageSource& source, int pageIndex, int dpi,
                                           QString& error) {
  pdfhandle::Page page(FPDF_LoadPage(source.doc, pageIndex));
  if (!page) {
    error = PageLoadFailedText();
    return std::nullopt;
  }
  const auto size =
      PageImageSize(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
  if (!size) {
    error = TooLargeText();
    return std::nullopt;
  }
  DropPendingPasswordLooks(source.doc, page.get(), pageIndex, source.form);
  std::unique_ptr<CFlatPage> flat;
  std::unique_ptr<DecidedAnnotations> decided;
  if (source.form == nullptr && HasWidget(page.get()))
    flat = CFlatPage::Make(pageIndex, DrawnFor::Screen, source.decided);
  // Without its copy the page is drawn as the engine draws it.
  if (flat == nullptr) decided = std::make_unique<DecidedAnnotations>(page.get(), DrawnFor::Screen);
  return LoadedPage{std::move(page), std::move(flat), *size, std::move(decided)};
}

int EncoderThreads(const ImageEncoding& encoding) {
  return encoding.threads >= 0 ? encoding.threads : std::max(1, QThread::idealThreadCount());
}

struct PageImageJob {
  int pageIndex;
  QString path;
};

// Writes one page on the calling thread alone; the failure's text, empty on
// success.
QString WritePageHere(const PageSource& source, const PageImageJob& job, const QString& format,
                      int dpi, const ImageEncoding& encoding) {
  QString error;
  const std::optional<LoadedPage> loaded = LoadPageForImage(source, job.pageIndex, dpi, error);
  if (!loaded) return error;
  PageImageEncoder encoder;
  if (!encoder.Open(source, job.path, format, loaded->size, dpi, encoding.pngLevel, error))
    return error;
  InlineSink sink(encoder);
  const QString failure = RenderPageBands(loaded->Drawing(source.form), loaded->size, sink);
  const QString closed = encoder.Close(failure.isEmpty());
  return failure.isEmpty() ? closed : failure;
}

// Whether the run goes on to the next of all pages, done done: progress
// (null: none) hears how far it is, and may stop it; a document that
// changed on disk while it was read ends it.
bool GoOn(const PageSource& source, ToolProgress* progress, std::size_t done, std::size_t all) {
  if (ChangedWhileRead(source.mapped)) return false;
  return progress == nullptr ||
         progress->Report(static_cast<int>(done * 100 / std::max<std::size_t>(1, all)));
}

// Writes the pages of jobs in order: rendered here, encoded on up to
// threads worker threads (one page each) while the next pages render.
// One line per page that failed; begun counts the pages begun before
// progress stopped the run.
QStringList WritePagesAlongside(const PageSource& source, const std::vector<PageImageJob>& jobs,
                                const QString& format, int dpi, const ImageEncoding& encoding,
                                int threads, ToolProgress* progress, std::size_t& begun) {
  struct Pending {
    QString path;
    QString renderFailure;
    std::unique_ptr<BandQueue> queue;
    std::future<QString> encoded;  // destroyed first: waits for its thread
  };
  PixelBudget budget;
  std::deque<Pending> pending;
  QStringList failures;
  auto failed = [&](const QString& path, const QString& why) {
    failures << path + QStringLiteral(": ") + why;
  };
  auto collectOldest = [&] {
    Pending& oldest = pending.front();
    const QString encodeFailure = oldest.encoded.get();
    if (!oldest.renderFailure.isEmpty())
      failed(oldest.path, oldest.renderFailure);
    else if (!encodeFailure.isEmpty())
      failed(oldest.path, encodeFailure);
    pending.pop_front();
  };
  for (begun = 0; begun < jobs.size() && GoOn(source, progress, begun, jobs.size()); ++begun) {
    const PageImageJob& job = jobs[begun];
    QString error;
    std::optional<LoadedPage> loaded = LoadPageForImage(source, job.pageIndex, dpi, error);
    auto encoder = std::make_unique<PageImageEncoder>();
    if (!loaded ||
        !encoder->Open(source, job.path, format, loaded->size, dpi, encoding.pngLevel, error)) {
      failed(job.path, error);
      continue;
    }
    while (static_cast<int>(pending.size()) >= threads) collectOldest();
    auto queue = std::make_unique<BandQueue>(budget);
    std::future<QString> encoded = std::async(
        std::launch::async,
        [queue = queue.get(), encoder = std::move(encoder)] { return queue->Drain(*encoder); });
    const QString renderFailure =
        RenderPageBands(loaded->Drawing(source.form), loaded->size, *queue);
    queue->End(renderFailure.isEmpty());
    pending.push_back({job.path, renderFailure, std::move(queue), std::move(encoded)});
  }
  while (!pending.empty()) collectOldest();
  return failures;
}

QStringList WritePages(const PageSource& source, const std::vector<PageImageJob>& jobs,
                       const QString& format, int dpi, const ImageEncoding& encoding,
                       ToolProgress* progress, std::size_t& begun) {
  const int threads = EncoderThreads(encoding);
  if (threads > 0)
    return WritePagesAlongside(source, jobs, format, dpi, encoding, threads, progress, begun);
  QStringList failures;
  for (begun = 0; begun < jobs.size() && GoOn(source, progress, begun, jobs.size()); ++begun) {
    const PageImageJob& job = jobs[begun];
    const QString failure = WritePageHere(source, job, format, dpi, encoding);
    if (!failure.isEmpty()) failures << job.path + QStringLiteral(": ") + failure;
  }
  return failures;
}

}  // namespace

std::optional<PixelSize> PageImageSize(double widthPt, double heightPt, int dpi) {
  const double w = std::trunc(dpi * widthPt / 72.0);
  const double h = std::trunc(dpi * heightPt / 72.0);
  // Written so that NaN fails as well.
  if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide)) return std::nullopt;
  return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

int BandRows(int width) {
  const std::size_t row = std::size_t(std::max(1, width)) * kBytesPerPixel;
  return static_cast<int>(std::max<std::size_t>(1, kBandBytes / row));
}

bool WritePageImage(const PageSource& source, int pageIndex, const QString& path,
                    const QString& format, int dpi, QString& error, const ImageEncoding& encoding) {
  error = WritePageHere(source, {pageIndex, path}, format, dpi, encoding);
  return error.isEmpty();
}

ImageOutcome SavePageImages(const PageSource& source, const std::vector<int>& indices,
                            const QString& folder, const QString& format, int dpi, bool single,
                            const ImageEncoding& encoding, ToolProgress* progress) {
  const QString extension = format.toLower();
  std::vector<PageImageJob> jobs;
  for (int index : indices)
    jobs.push_back({index, PageImagePath(folder, single, index + 1, extension)});
  ImageOutcome outcome;
  outcome.requested = static_cast<int>(indices.size());
  std::size_t begun = 0;
  outcome.failures = WritePages(source, jobs, format, dpi, encoding, progress, begun);
  // Pages written whole before a writer got in stand; the run is refused
  // when it left one out for it.
  const QString changed = ChangedWhileReadText(source.path);
  if (ChangedWhileRead(source.mapped) &&
      (begun < jobs.size() ||
       std::any_of(outcome.failures.begin(), outcome.failures.end(),
                   [&](const QString& failure) { return failure.endsWith(changed); })))
    outcome.refusal = changed;
  outcome.stopped = outcome.refusal.isEmpty() && begun < jobs.size();
  outcome.written = static_cast<int>(begun) - static_cast<int>(outcome.failures.size());
  return outcome;
}
