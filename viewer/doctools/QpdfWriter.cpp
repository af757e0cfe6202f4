#include "viewer/doctools/QpdfWriter.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <string>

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

}  // namespace

extern "C" __attribute__((visibility("default"))) int ovidex_qpdf_encrypt(
    const char* inputPath, const char* inputPassword, const char* newPassword, OvidexQpdfSink sink,
    OvidexQpdfFailure failure, void* context) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(inputPath, inputPassword);
    SinkPipeline pipeline(sink, context);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setR6EncryptionParameters(newPassword, newPassword, true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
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
