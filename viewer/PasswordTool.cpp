/*
 * Makes password-protected and password-free copies of a PDF. EncryptWithQpdf reads the input with
 * qpdf and writes it, encrypted with the new password, through a buffering pipeline into an
 * OutputFile that becomes the output only on Commit. RemovePasswordFromFile opens the input with
 * PDFium under the given password and saves it without security through SaveDocumentAs. Both
 * refuse an output that is the input file and report failures as text in error.
 */
#include "viewer/PasswordTool.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <string>

#include "pdfium_api.h"
#include "viewer/FileWrite.h"
#include "viewer/OutputFile.h"
#include "viewer/PdfHandles.h"

namespace {

// qpdf's output in large blocks into an OutputFile.
class OutputFilePipeline : public Pipeline {
 public:
  explicit OutputFilePipeline(OutputFile& file) : Pipeline("output file", nullptr), m_file(file) {
    // Reserving once keeps the appends from reallocating before each flush.
    m_buffer.reserve(kBlock);
  }

  void write(unsigned char const* data, size_t len) override {
    m_buffer.append(reinterpret_cast<const char*>(data), len);
    // Data go on in blocks of at least kBlock bytes. For example, three 100 KiB writes send 300
    // KiB at the third, and finish sends whatever remains.
    if (m_buffer.size() >= kBlock) Flush();
  }
  void finish() override { Flush(); }

 private:
  static constexpr size_t kBlock = 256 * 1024;

  // qpdf finishes pipelines from destructors, where a throw would end the
  // program: a failed write is left in the file and read after the run.
  void Flush() {
    if (!m_buffer.empty()) m_file.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }

  OutputFile& m_file;
  std::string m_buffer;
};

}  // namespace

bool EncryptWithQpdf(const QString& inputPath, const QByteArray* inputPassword,
                     const QString& outputPath, const QByteArray& newPassword, QString& error) {
  error.clear();
  if (newPassword.isEmpty()) {
    error = QStringLiteral("새 암호를 입력하세요.");
    return false;
  }
  // Writing over the file being read is refused before anything is opened.
  if (IsSameFile(inputPath, outputPath)) {
    error = SameFileText();
    return false;
  }
  OutputFile file;
  if (!file.Open(outputPath)) {
    error = SaveFailedText(file.ErrorText());
    return false;
  }
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(inputPath).constData(),
                    inputPassword != nullptr ? inputPassword->constData() : "");
    OutputFilePipeline pipeline(file);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    // R6 (AES-256) encryption with the new password as both the user and the owner password. Every
    // allow flag is true, printing is full and the metadata are encrypted.
    writer.setR6EncryptionParameters(newPassword.constData(), newPassword.constData(), true, true,
                                     true, true, true, true, qpdf_r3p_full, true);
    writer.write();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    return false;
  }
  // A block write that failed inside the pipeline shows up here, because Flush records the failure
  // instead of throwing.
  if (!file.Commit()) {
    error = SaveFailedText(file.ErrorText());
    return false;
  }
  return true;
}

bool RemovePasswordFromFile(const QString& inputPath, const QByteArray& password,
                            const QString& outputPath, QString& error) {
  error.clear();
  if (IsSameFile(inputPath, outputPath)) {
    error = SameFileText();
    return false;
  }
  const pdfhandle::Document doc(
      FPDF_LoadDocument(inputPath.toUtf8().constData(), password.constData()));
  // A null document covers both a wrong password and an unreadable file, which is why the message
  // asks the user to check the password.
  if (!doc) {
    error = QStringLiteral("PDF를 열지 못했습니다. 암호를 확인하세요.");
    return false;
  }
  return SaveDocumentAs(doc.get(), FPDF_REMOVE_SECURITY, outputPath, error);
}
