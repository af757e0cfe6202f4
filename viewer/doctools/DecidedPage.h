// One page of a document copied into a small document of its own with each
// annotation as it is to be drawn (WidgetShowing): those not shown for the
// purpose left out, a state where none is set, and, for a form that relies
// on NeedAppearances, the looks a viewer honouring the flag draws
// (MakeMissingLooks). The page's widgets come with their fields (value,
// /DA, /DR) but none of the form's other fields, so what it costs follows
// the page, not the form.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>
#include <vector>

#include "viewer/document/WidgetShowing.h"

class CDecidedPageSource {
 public:
  // pdf stays open for every page asked of it; its page list is read once.
  explicit CDecidedPageSource(std::unique_ptr<QPDF> pdf);

  int PageCount() const { return static_cast<int>(m_pages.size()); }
  // The new one-page document for page index (0 <= index < PageCount()).
  std::unique_ptr<QPDF> Copy(int index, DrawnFor purpose);

 private:
  std::unique_ptr<QPDF> m_pdf;
  std::vector<QPDFPageObjectHelper> m_pages;
  bool m_needsAppearances = false;
};
