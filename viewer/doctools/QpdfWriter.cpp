#include "viewer/doctools/QpdfWriter.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// qpdf's output in large blocks to the caller's sink.
class SinkPipeline : public Pipeline {
 public:
  SinkPipeline(OvidexQpdfSink sink, void* context)
      : Pipeline("output sink", nullptr), m_sink(sink), m_context(context) {
    m_buffer.reserve(kBlock);
  }

  void write(unsigned char const* data, size_t len) override {
    m_buffer.append(reinterpret_cast<const char*>(data), len);
    if (m_buffer.size() >= kBlock) Flush();
  }
  void finish() override { Flush(); }

 private:
  static constexpr size_t kBlock = 256 * 1024;

  // qpdf finishes pipelines from destructors, where a throw would end the
  // program: the sink keeps a failed write and the caller reads it after the run.
  void Flush() {
    if (!m_buffer.empty())
      m_sink(m_context, reinterpret_cast<const unsigned char*>(m_buffer.data()), m_buffer.size());
    m_buffer.clear();
  }

  OvidexQpdfSink m_sink;
  void* m_context;
  std::string m_buffer;
};

// Opens source as qpdf reads it, warnings kept quiet (a damaged file is
// repaired as qpdf does).
std::unique_ptr<QPDF> OpenSource(const OvidexQpdfSource& source) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  const char* password = source.password != nullptr ? source.password : "";
  if (source.data != nullptr)
    pdf->processMemoryFile(source.description, reinterpret_cast<const char*>(source.data),
                           source.size, password);
  else
    pdf->processFile(source.path, password);
  return pdf;
}

void WriteThrough(QPDF& pdf, OvidexQpdfSink sink, void* context,
                  const std::function<void(QPDFWriter&)>& configure = {}) {
  SinkPipeline pipeline(sink, context);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&pipeline);
  if (configure) configure(writer);
  writer.write();
}

// Runs work, turning what it throws into one call of failure.
int Guarded(OvidexQpdfFailure failure, void* context, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    failure(context, e.what());
    return 0;
  } catch (...) {
    // An exception cannot cross into the C caller.
    failure(context, "qpdf failed");
    return 0;
  }
  return 1;
}

// A source with its pages and form, read once however many ranges use it.
struct OpenSourceDocument {
  std::unique_ptr<QPDF> pdf;
  std::vector<QPDFPageObjectHelper> pages;
  std::unique_ptr<QPDFAcroFormDocumentHelper> form;
};

// The form-wide entries that fixCopiedAnnotations leaves to the caller:
// NeedAppearances and SigFlags as any source carried into the output had
// them, and the first such source's /DA when the output has none.
struct FormEntries {
  bool needAppearances = false;
  long long sigFlags = 0;
  std::string defaultAppearance;
  bool hasDefaultAppearance = false;

  void Add(QPDF& source) {
    QPDFObjectHandle form = source.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    QPDFObjectHandle need = form.getKey("/NeedAppearances");
    if (need.isBool() && need.getBoolValue()) needAppearances = true;
    QPDFObjectHandle flags = form.getKey("/SigFlags");
    if (flags.isInteger()) sigFlags |= flags.getIntValue();
    QPDFObjectHandle da = form.getKey("/DA");
    if (!hasDefaultAppearance && da.isString()) {
      defaultAppearance = da.getStringValue();
      hasDefaultAppearance = true;
    }
  }

  void WriteTo(QPDF& out) {
    QPDFObjectHandle form = out.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    if (needAppearances) form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    if (sigFlags != 0) form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(sigFlags));
    if (!form.hasKey("/DA") && hasDefaultAppearance)
      form.replaceKey("/DA", QPDFObjectHandle::newString(defaultAppearance));
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_encrypt(
    const OvidexQpdfSource* source, const char* newPassword, OvidexQpdfSink sink,
    OvidexQpdfFailure failure, void* context) {
  return Guarded(failure, context, [&] {
    const std::unique_ptr<QPDF> pdf = OpenSource(*source);
    WriteThrough(*pdf, sink, context, [newPassword](QPDFWriter& writer) {
      writer.setR6EncryptionParameters(newPassword, newPassword, true, true, true, true, true, true,
                                       qpdf_r3p_full, true);
    });
  });
}

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_copy_pages(
    const OvidexQpdfSource* sources, int sourceCount, const OvidexQpdfPages* pages, int pageCount,
    OvidexQpdfSink sink, OvidexQpdfFailure failure, void* context) {
  return Guarded(failure, context, [&] {
    std::vector<OpenSourceDocument> opened(static_cast<std::size_t>(std::max(sourceCount, 0)));
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper outPages(out);
    QPDFAcroFormDocumentHelper outForm(out);
    FormEntries entries;
    for (int i = 0; i < pageCount; ++i) {
      const OvidexQpdfPages& range = pages[i];
      if (range.source < 0 || range.source >= sourceCount)
        throw std::invalid_argument("no such source");
      OpenSourceDocument& source = opened[static_cast<std::size_t>(range.source)];
      if (!source.pdf) {
        source.pdf = OpenSource(sources[range.source]);
        source.pages = QPDFPageDocumentHelper(*source.pdf).getAllPages();
        source.form = std::make_unique<QPDFAcroFormDocumentHelper>(*source.pdf);
      }
      const int count = static_cast<int>(source.pages.size());
      const int last = range.last < 0 ? count - 1 : range.last;
      if (range.first < 0 || last >= count || (range.first > last && range.last >= 0))
        throw std::invalid_argument(std::string("page out of range: ") +
                                    sources[range.source].description);
      const bool hasForm = source.form->hasAcroForm();
      if (hasForm && range.first <= last) entries.Add(*source.pdf);
      for (int p = range.first; p <= last; ++p) {
        QPDFPageObjectHelper page = source.pages[static_cast<std::size_t>(p)];
        outPages.addPage(page, false);
        // The page's widgets become fields of the new form (the copy alone
        // would share them and leave their fields behind).
        if (hasForm)
          outForm.fixCopiedAnnotations(out.copyForeignObject(page.getObjectHandle()),
                                       page.getObjectHandle(), *source.form);
      }
    }
    entries.WriteTo(out);
    WriteThrough(out, sink, context);
  });
}
