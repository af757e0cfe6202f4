// doctool_probe merge OPEN INPUT OUTPUT: the merge tool as a whole process,
// the way the program runs it: OPEN mapped and loaded by the engine as the
// page view opens a document, then INPUT inserted after its last page into
// OUTPUT, the mapped bytes handed over as the merge dialog hands them.
#include <QString>

#include "pdfium_api.h"
#include "platform/MappedFile.h"
#include "viewer/doctools/MergeTool.h"

int main(int argc, char** argv) {
  if (argc != 5 || QString(argv[1]) != "merge") return 2;
  const QString open = QString::fromLocal8Bit(argv[2]);
  platform::MappedFile file;
  QString error;
  if (!file.Open(open, std::uint64_t{1} << 31, error)) return 1;
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(file.data(), static_cast<int>(file.size()), nullptr);
  if (doc == nullptr) return 1;
  MergeRequest request{doc,
                       FPDF_GetPageCount(doc),
                       open,
                       {QString::fromLocal8Bit(argv[3])},
                       MergePosition::After,
                       0,
                       QString::fromLocal8Bit(argv[4])};
  request.docData = file.data();
  request.docSize = file.fileSize();
  const bool ok = MergeDocuments(request, error);
  FPDF_CloseDocument(doc);
  return ok ? 0 : 1;
}
