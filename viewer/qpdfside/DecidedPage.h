// One page of a document copied into a small document of its own with each
// annotation as it is to be drawn (WidgetShowing): those not shown for the
// purpose left out, a state where none is set, and, for a form that relies
// on NeedAppearances, the looks a viewer honouring the flag draws
// (MakeMissingLooks). The page's widgets come with their fields (value,
// /DA, /DR) but none of the form's other fields, so what it costs follows
// the page, not the form.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <memory>
#include <vector>

#include "viewer/document/WidgetShowing.h"

class CDecidedPageSource {
 public:
  // pdf (read from the size bytes at data, or data null) stays open for
  // every page asked of it; its page list is read once. pageCount is the
  // engine's count of the pages (-1: not known): where qpdf counts others,
  // the pages are qpdf's objects as the engine numbers them (PageTreeScan),
  // and where that cannot be told it throws.
  CDecidedPageSource(std::unique_ptr<QPDF> pdf, const unsigned char* data, std::size_t size,
                     int pageCount);

  int PageCount() const { return static_cast<int>(m_pages.size()); }
  // The new one-page document for page index (0 <= index < PageCount()).
  std::unique_ptr<QPDF> Copy(int index, DrawnFor purpose);

 private:
  std::unique_ptr<QPDF> m_pdf;
  // A null object for a number that names no page to copy.
  std::vector<QPDFObjectHandle> m_pages;
  bool m_needsAppearances = false;
};
