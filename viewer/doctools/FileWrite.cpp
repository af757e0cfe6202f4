#include "viewer/doctools/FileWrite.h"

#include "viewer/document/PdfHandles.h"

int FileWriteBlock(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  auto* context = static_cast<FileWriteContext*>(record);
  return context->file != nullptr && context->file->Write(data, size) ? 1 : 0;
}

bool SaveDocumentTo(FPDF_DOCUMENT doc, FPDF_DWORD flags, OutputFile& file) {
  FileWriteContext context;
  context.version = 1;
  context.WriteBlock = FileWriteBlock;
  context.file = &file;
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
    error = failedText(file.Failed() ? file.ErrorText() : QStringLiteral("PDF 저장 오류"));
    return false;
  }
  return true;
}

bool SaveImportedPages(const std::vector<PageImport>& imports, const QString& target,
                       QString& error) {
  const pdfhandle::Document built(FPDF_CreateNewDocument());
  if (!built) {
    error = QStringLiteral("PDF 문서 생성에 실패했습니다.");
    return false;
  }
  for (const PageImport& import : imports) {
    const int at = FPDF_GetPageCount(built.get());
    if (!FPDF_ImportPages(built.get(), import.source,
                          import.range.isEmpty() ? nullptr : import.range.constData(), at)) {
      error = QStringLiteral("페이지를 가져오지 못했습니다: ") + import.name;
      return false;
    }
  }
  return SaveDocumentAs(built.get(), FPDF_NO_INCREMENTAL, target, error);
}

QString SaveFailedText(const QString& reason) {
  return QStringLiteral("파일 저장 실패: ") + reason.left(255);
}

QString UnlockFailedText(const QString& reason) {
  return QStringLiteral("저장 실패: ") + reason.left(255);
}

QString SameFileText() {
  return QStringLiteral("원본 파일에는 저장할 수 없습니다. 다른 파일을 선택하세요.");
}
