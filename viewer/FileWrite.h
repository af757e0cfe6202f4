// Saving a PDFium document into an OutputFile.
#pragma once

#include <QString>

#include "pdfium_api.h"
#include "viewer/OutputFile.h"

// The engine's write record followed by the file it writes to; lives on the
// caller's stack for one FPDF_SaveAsCopy.
struct FileWriteContext : FPDF_FILEWRITE {
  OutputFile* file = nullptr;
};

// The engine's WriteBlock: 1 when all size bytes reached the file, else 0,
// which makes the engine abandon the save.
int FileWriteBlock(FPDF_FILEWRITE* record, const void* data, unsigned long size);

// Saves doc with flags (FPDF_NO_INCREMENTAL, FPDF_REMOVE_SECURITY) to target
// through a temporary file. On failure nothing is left at target and error
// says why.
bool SaveDocumentAs(FPDF_DOCUMENT doc, FPDF_DWORD flags, const QString& target, QString& error);

// The same into a file already opened (for one FPDF_SaveAsCopy).
bool SaveDocumentTo(FPDF_DOCUMENT doc, FPDF_DWORD flags, OutputFile& file);

// Texts of the tools' failures.
QString SaveFailedText(const QString& reason);  // "파일 저장 실패: " + reason
// The output chosen is the file the tool reads.
QString SameFileText();
