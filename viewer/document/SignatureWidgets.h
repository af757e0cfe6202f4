// Finding the widgets of each signature. The field-tree reader names each
// signature's widgets by place: the page and the position in its /Annots,
// which is how the engine finds annotations too, so both name one object
// whatever the field is called or however its name decodes. The engine's
// pages confirm each place (a widget with the same rectangle), and a place
// that two signatures claim goes to neither: a state picture on the wrong
// widget would be worse than none.
#pragma once

#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/SignatureRecord.h"

// A widget annotation as the engine shows it.
struct SignatureWidget {
  WidgetPlace place;
  // The engine's type of its field: FPDF_FORMFIELD_*, or -1 when the engine
  // knows no field of it (below its depth limit, or reachable only from the
  // page).
  int fieldType = -1;
};

// Page and position in /Annots.
using AnnotKey = std::pair<int, int>;

// The engine's widgets at the places asked for, in page and annotation
// order. form (may be null) tells the engine's field types.
std::vector<SignatureWidget> CollectSignatureWidgets(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form,
                                                     const std::set<AnnotKey>& wanted);

// The same walk a few pages at a time: a page must be loaded to look at its
// widgets, and only pages that hold a place asked for are; on a document of
// many thousand such pages that takes seconds, so the UI thread does it in
// slices between its other work.
class SignatureWidgetScan {
 public:
  SignatureWidgetScan(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, std::set<AnnotKey> wanted);

  // Scans pages until all are done or budget is spent (one page at least).
  // True when every page is done.
  bool Continue(std::chrono::steady_clock::duration budget);
  bool Done() const { return m_nextPage >= m_pageCount; }
  const std::vector<SignatureWidget>& Widgets() const { return m_widgets; }

 private:
  // The first page from on that holds a place asked for; m_pageCount
  // when none does.
  int NextWantedPage(int from) const;

  FPDF_DOCUMENT m_doc;
  FPDF_FORMHANDLE m_form;
  std::set<AnnotKey> m_wanted;
  int m_pageCount = 0;
  int m_nextPage = 0;
  std::vector<SignatureWidget> m_widgets;
};

// For each signature (its claimed places), the places its state picture
// goes on: each claimed place where the engine shows a widget with the same
// rectangle, of a signature field or of none it knows, and that no other
// signature claims.
std::vector<std::vector<WidgetPlace>> PlaceWidgets(
    const std::vector<SignatureWidget>& widgets,
    const std::vector<std::vector<WidgetPlace>>& claims);

// Whether the rectangle has an area to draw on (left < right, bottom < top).
bool IsDrawable(const SignatureRect& rect);
