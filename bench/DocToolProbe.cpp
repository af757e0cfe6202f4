// doctool_probe merge INPUT OUTPUT: the merge tool as a whole process, the
// way the program runs it: INPUT read into memory and opened, then merged
// with a second copy of itself after its last page into OUTPUT.
#include <QFile>
#include <QString>

#include "pdfium_api.h"
#include "viewer/doctools/MergeTool.h"

int main(int argc, char** argv) {
  if (argc != 4 || QString(argv[1]) != "merge") return 2;
  const QString input = QString::fromLocal8Bit(argv[2]);
  QFile file(input);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray bytes = file.readAll();
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc =
      FPDF_LoadMemDocument64(bytes.constData(), static_cast<size_t>(bytes.size()), nullptr);
  if (doc == nullptr) return 1;
  QString error;
  const bool ok = MergeDocuments({doc,
                                  FPDF_GetPageCount(doc),
                                  input,
                                  {input},
                                  MergePosition::After,
                                  0,
                                  QString::fromLocal8Bit(argv[3])},
                                 error);
  FPDF_CloseDocument(doc);
  return ok ? 0 : 1;
}
