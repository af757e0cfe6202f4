/*
 * Connects PDFium's save callback to an OutputFile and words the tools' save failures.
 * SaveDocumentAs opens the target, streams the copy through FileWriteBlock, and commits only when
 * both the engine and the file report success.
 */
#include "viewer/doctools/FileWrite.h"

#include "platform/MappedFile.h"
#include "viewer/lang/LangFile.h"
#include "viewer/lang/LangText.h"

int FileWriteBlock(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  // The cast holds because FileWriteContext derives from FPDF_FILEWRITE and the engine passes back
  // the record it was given.
  auto* context = static_cast<FileWriteContext*>(record);
  return context->file != nullptr && context->file->Write(data, size) ? 1 : 0;
}

bool SaveDocumentTo(FPDF_DOCUMENT doc, FPDF_DWORD flags, OutputFile& file) {
  FileWriteContext context;
  context.version = 1;
  context.WriteBlock = FileWriteBlock;
  context.file = &file;
  // A save succeeds only if the engine finishes and no block write failed on the file.
  return FPDF_SaveAsCopy(doc, &context, flags) != 0 && !file.Failed();
}

bool SaveDocumentAs(FPDF_DOCUMENT doc, FPDF_DWORD flags, const QString& target, QString& error,
                    QString (*failedText)(const QString& reason)) {
  OutputFile file;
  if (!file.Open(target)) {
    error = failedText(file.ErrorText());
    return false;
  }
  if (!SaveDocumentTo(doc, flags, file) || !file.Commit()) {
    // The file's own error text is used when writing failed; otherwise the engine failed and a
    // generic save error is given.
    error = failedText(file.Failed() ? file.ErrorText() : QStringLiteral("PDF 저장 오류"));
    return false;
  }
  return true;
}

QString SaveFailedText(const QString& reason) {
  return QStringLiteral("파일 저장 실패: ") + reason.left(255);
}

QString UnlockFailedText(const QString& reason) {
  return QStringLiteral("저장 실패: ") + reason.left(255);
}

QString SameFileText() { return LangText(1187); }

bool ChangedWhileRead(const platform::MappedFile* mapped) {
  return mapped != nullptr && mapped->ChangedWhileRead();
}

QString ChangedWhileReadText(const QString& path) {
  return FormatLangTextArgs(LangText(1194), {path});
}
