// Pages of the open document copied one at a time through the qpdf writer
// module with each annotation as it is to be drawn (ovidex_qpdf_decided_page:
// what WidgetShowing decides, and the looks of a form that relies on
// NeedAppearances), for the drawing that goes without the engine's form.
// Only a document whose bytes name NeedAppearances is copied so: for any
// other the engine's copy of the page shows the same. qpdf opens the
// document on the first page asked for (reading its cross-reference, about
// 1.3 s for 100,000 objects) and keeps it open; each copy then costs what
// its page holds, not what the form holds (about 2 ms).
#pragma once

#include <QByteArray>
#include <memory>

#include "pdfium_api.h"
#include "viewer/document/WidgetShowing.h"

namespace platform {
class MappedFile;
}
#include "viewer/document/QpdfAccess.h"

class CDecidedPages {
 public:
  // doc as the engine opened it from file; pageCount as the engine counts
  // them (qpdf must find as many). An encrypted document is read from the
  // engine's copy of it without its security handler.
  CDecidedPages(FPDF_DOCUMENT doc, std::shared_ptr<const platform::MappedFile> file, int pageCount);
  ~CDecidedPages();
  CDecidedPages(const CDecidedPages&) = delete;
  CDecidedPages& operator=(const CDecidedPages&) = delete;

  // The PDF of page index alone as drawn for purpose; false when it is not
  // needed (no NeedAppearances) or qpdf cannot make it (no module, a file
  // qpdf refuses or reads otherwise than the engine): the caller draws the
  // page as the engine copies it then.
  bool Page(int index, DrawnFor purpose, QByteArray& pdf);

 private:
  bool Open();

  FPDF_DOCUMENT m_doc;
  std::shared_ptr<const platform::MappedFile> m_file;
  int m_pageCount;
  // The engine's copy of an encrypted document, which qpdf reads.
  QByteArray m_storage;
  // Kept as they were when the document was opened in the module.
  QpdfEntries m_entries;
  OvidexQpdfDocument* m_opened = nullptr;
  bool m_failed = false;
};
