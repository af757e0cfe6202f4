#include "viewer/doctools/PasswordTool.h"

#include <QFile>

#include "pdfium_api.h"
#include "platform/OutputFile.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/document/PdfHandles.h"
#include "viewer/lang/LangText.h"

QString EmptyNewPasswordText() { return LangText(1186); }

bool EncryptWithQpdf(const OpenedBytes& input, const QByteArray* inputPassword,
                     const QString& outputPath, const QByteArray& newPassword, QString& error) {
  error.clear();
  if (newPassword.isEmpty()) {
    error = EmptyNewPasswordText();
    return false;
  }
  if (IsSameFile(input.path, outputPath)) {
    error = SameFileText();
    return false;
  }
  const QByteArray description = input.path.toUtf8();
  const QByteArray path = QFile::encodeName(input.path);
  // Without opened bytes (an empty file) qpdf reads the file and says what it found.
  const OvidexQpdfSource source{description.constData(), input.data, input.size, path.constData(),
                                inputPassword != nullptr ? inputPassword->constData() : ""};
  return WriteWithQpdf(outputPath,
                       [&](const QpdfEntries& entries, OvidexQpdfSink sink,
                           OvidexQpdfFailure failure, OvidexQpdfProgress, void* context) {
                         return entries.encrypt(&source, newPassword.constData(), sink, failure,
                                                context);
                       },
                       error, SaveFailedText, nullptr, {input.mapped, input.path});
}

bool RemovePassword(const OpenedBytes& input, const QByteArray& password, const QString& outputPath,
                    QString& error) {
  error.clear();
  if (IsSameFile(input.path, outputPath)) {
    error = SameFileText();
    return false;
  }
  const pdfhandle::Document doc(
      FPDF_LoadMemDocument64(input.data, input.size, password.constData()));
  // Bytes a writer changed may fail to open or to copy for that reason.
  const auto failed = [&](const QString& why) {
    error = ChangedWhileRead(input.mapped) ? ChangedWhileReadText(input.path) : why;
    return false;
  };
  if (!doc) return failed(QStringLiteral("PDF를 열지 못했습니다. 암호를 확인하세요."));
  // The engine's copy without its security handler goes through qpdf, so
  // that a password drawn in clear is masked as in every other copy.
  QByteArray storage;
  OvidexQpdfSource source;
  if (!OpenDocumentSource(doc.get(), input, storage, source, error)) return failed(error);
  return WriteWithQpdf(outputPath,
                       [&](const QpdfEntries& entries, OvidexQpdfSink sink,
                           OvidexQpdfFailure failure, OvidexQpdfProgress, void* context) {
                         return entries.encrypt(&source, nullptr, sink, failure, context);
                       },
                       error, UnlockFailedText, nullptr, {input.mapped, input.path});
}
