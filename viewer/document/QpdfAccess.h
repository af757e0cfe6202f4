// The qpdf writer module as the program reaches it: loading it on first use,
// and the open document as qpdf reads it. The document tools write files
// through it (viewer/doctools/QpdfModule.h). The pages drawn without the
// engine's form are copied by the same code in a process of its own
// (CDecidedPages), never here.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "pdfium_api.h"
#include "viewer/document/QpdfWriter.h"

struct QpdfEntries {
  decltype(&ovidex_qpdf_encrypt) encrypt = nullptr;
  decltype(&ovidex_qpdf_copy_pages) copyPages = nullptr;
  decltype(&ovidex_qpdf_split_pages) splitPages = nullptr;
};

// The module's entries, loaded on first use and kept for the process; null
// with error when the module or qpdf cannot be loaded.
const QpdfEntries* LoadQpdfEntries(QString& error);

// Tests load the qpdf module from path instead (empty: beside the program
// again); the next tool that needs qpdf loads it anew.
void SetQpdfWriterPathForTesting(const QString& path);

namespace platform {
class MappedFile;
}

// The bytes the view opened a document from (kept in place by the caller
// while a tool runs; null when the tool has none) and its file, which no
// output may replace; mapped is the mapping they are in (null: none).
struct OpenedBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  QString path;
  const platform::MappedFile* mapped = nullptr;
};

// The bytes of file (none when it is null) as the opened bytes of path.
OpenedBytes OpenedBytesOf(const platform::MappedFile* file, const QString& path);

// The open document as qpdf reads it: the bytes it was opened from, or,
// when there are none or the document is encrypted (the tools keep no
// password), the engine's copy of it without its security handler, made
// into storage. False with error when that copy cannot be made.
bool OpenDocumentSource(FPDF_DOCUMENT doc, const OpenedBytes& opened, QByteArray& storage,
                        OvidexQpdfSource& source, QString& error);
