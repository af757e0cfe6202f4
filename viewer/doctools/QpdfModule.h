// The program's side of the qpdf writer module: loading it on first use and
// running its entries into an output file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/QpdfAccess.h"
#include "viewer/document/QpdfWriter.h"

class ToolProgress;

// One run of a module entry that writes a PDF: run calls the entry with the
// sink, the failure and progress receivers and the context it is given.
using QpdfRun =
    std::function<int(const struct QpdfEntries& entries, OvidexQpdfSink sink,
                      OvidexQpdfFailure failure, OvidexQpdfProgress progress, void* context)>;

// The mapped bytes a run reads (null: none) and the file they are of.
struct QpdfRunInput {
  const platform::MappedFile* mapped = nullptr;
  QString path;
};

// Loads the module when needed and writes what run produces to target
// through a temporary file. False with error (qpdf's text, or the output's
// failure as failedText words it) on any failure, when progress (if given)
// was stopped, or when a writer may have changed input's bytes while they
// were read; nothing is left at target then.
bool WriteWithQpdf(const QString& target, const QpdfRun& run, QString& error,
                   QString (*failedText)(const QString& reason), ToolProgress* progress = nullptr,
                   const QpdfRunInput& input = {});

// Writes pages of sources (in order) to target as a new PDF that keeps the
// pages' form fields and looks (see ovidex_qpdf_copy_pages); report says
// what was left behind, or which source was refused. names are the sources'
// files as the user knows them, for the refusal's text; sources[0] is the
// document on screen. progress (if given) hears how far the copy is and may
// stop it (error then says it was cancelled). mapped (null: none) holds
// sources[0]'s bytes, refused as WriteWithQpdf refuses them.
bool CopyPagesWithQpdf(const std::vector<OvidexQpdfSource>& sources, const QStringList& names,
                       const std::vector<OvidexQpdfPages>& pages, const QString& target,
                       OvidexQpdfCopyReport& report, QString& error,
                       ToolProgress* progress = nullptr,
                       const platform::MappedFile* mapped = nullptr);

// What a split wrote: for each part, empty when it was written, else why
// not; parts past a stop or a refusal stay unset (std::nullopt).
struct QpdfSplitOutcome {
  std::vector<std::optional<QString>> parts;
  bool cancelled = false;
  QString refusal;  // why the source was refused (see CopyPagesWithQpdf)
  QString error;    // why the source could not be read (qpdf's text)
  OvidexQpdfCopyReport report{0, -1, 0, -1, 0};
};

// Writes parts (page ranges of source, each with source 0) to targets, one
// file each through a temporary file, the source read once for all (see
// ovidex_qpdf_split_pages); name is its file as the user knows it. A part
// that fails leaves nothing at its target; a stop (progress) ends the run
// with the part under way left out whole and the parts before it written.
// So does a writer that may have changed the bytes in mapped (null: none)
// while they were read, which refuses the split (refusal says so).
QpdfSplitOutcome SplitWithQpdf(const OvidexQpdfSource& source, const QString& name,
                               const std::vector<OvidexQpdfPages>& parts,
                               const QStringList& targets, ToolProgress* progress = nullptr,
                               const platform::MappedFile* mapped = nullptr);

// The texts of a run the user stopped, and of a form nested deeper than
// forms are made (name: its file).
QString CancelledText();
QString FieldsTooDeepText(const QString& name);
