// A new PDF from the open document and other files inserted before it, after
// it, or after one of its pages.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/QpdfWriter.h"

namespace platform {
class MappedFile;
}

class ToolProgress;

enum class MergePosition { Before, After, AfterPage };

struct MergeRequest {
  FPDF_DOCUMENT doc = nullptr;  // the open document, only read
  int pageCount = 0;
  QString docPath;     // its file, which the output must not replace
  QStringList inputs;  // full paths, in insertion order
  MergePosition position = MergePosition::After;
  int afterPage = 0;  // 1-based, for AfterPage
  QString outputPath;
  // The bytes the open document was opened from (see OpenDocumentSource),
  // and the mapping they are in (null: none), whose change refuses the merge.
  const std::uint8_t* docData = nullptr;
  std::size_t docSize = 0;
  const platform::MappedFile* docFile = nullptr;
};

// The open document's pages and the inputs' in merge order: the source is
// -1 for the open document, else an index into inputs; pages first..last
// (1-based), last -1 for every page from first on.
struct MergeImport {
  int source;
  int first = 1;
  int last = -1;
};
std::vector<MergeImport> MergeImportOrder(int inputCount, int pageCount, MergePosition position,
                                          int afterPage);

// An input file's document, opened without a password; null when it does
// not open (damaged, password-protected, not a PDF).
FPDF_DOCUMENT OpenMergeInput(const QString& path);

// Builds and saves the merged document, the pages' form fields and looks
// kept (names made distinct where two files share one); a document without
// pages (an input or the open one) adds none. Signed signature fields come
// unsigned: signaturesNotCarried (when given) receives how many. False with
// error when an input does not open (every such input is named), a file's
// page tree holds other pages than the engine counts in it, a page import or
// the save fails, or the output is the open document or one of the inputs;
// nothing is written then.
bool MergeDocuments(const MergeRequest& request, QString& error,
                    int* signaturesNotCarried = nullptr);

// A merge in two steps: PrepareMerge reads what it needs through the engine
// (on the engine's thread); RunMerge copies and writes through qpdf alone,
// on any thread, while progress (if given) hears how far it is and may stop
// it, which leaves no file. The job holds the bytes the run reads; the
// request's docData must stay in place until the run ends.
struct MergeJob {
  QString outputPath;
  QByteArray storage;
  std::vector<QByteArray> encodedInputs;
  std::vector<OvidexQpdfSource> sources;
  QStringList names;
  std::vector<OvidexQpdfPages> pages;
  const platform::MappedFile* docFile = nullptr;
};
bool PrepareMerge(const MergeRequest& request, MergeJob& job, QString& error);
bool RunMerge(const MergeJob& job, QString& error, int* signaturesNotCarried = nullptr,
              ToolProgress* progress = nullptr);
