// Saving a PDFium document into an OutputFile.
#pragma once

#include <QString>

#include "pdfium_api.h"
#include "platform/OutputFile.h"

// The engine's write record followed by the file it writes to; lives on the
// caller's stack for one FPDF_SaveAsCopy.
struct FileWriteContext : FPDF_FILEWRITE {
  OutputFile* file = nullptr;
};

// The engine's WriteBlock: 1 when all size bytes reached the file, else 0,
// which makes the engine abandon the save.
int FileWriteBlock(FPDF_FILEWRITE* record, const void* data, unsigned long size);

// Texts of the tools' failures, each with the reason (at most 255 characters).
QString SaveFailedText(const QString& reason);    // "파일 저장 실패: " + reason
QString UnlockFailedText(const QString& reason);  // "저장 실패: " + reason (password removal)
// The output chosen is the file the tool reads (in the user's language).
QString SameFileText();

namespace platform {
class MappedFile;
}
// Whether a writer the system let through may have changed the mapped
// bytes a tool read (see MappedFile::ChangedWhileRead; null: none): asked
// once they were read, before an output takes its name, so that no output
// holds a mix of the opened bytes and the writer's.
bool ChangedWhileRead(const platform::MappedFile* mapped);
// The refusal then, naming the document's file (in the user's language).
QString ChangedWhileReadText(const QString& path);

// Saves doc with flags (FPDF_NO_INCREMENTAL, FPDF_REMOVE_SECURITY) to target
// through a temporary file. On failure nothing is left at target and error
// says why, as failedText words it.
bool SaveDocumentAs(FPDF_DOCUMENT doc, FPDF_DWORD flags, const QString& target, QString& error,
                    QString (*failedText)(const QString& reason) = SaveFailedText);

// The same into a file already opened (for one FPDF_SaveAsCopy).
bool SaveDocumentTo(FPDF_DOCUMENT doc, FPDF_DWORD flags, OutputFile& file);
