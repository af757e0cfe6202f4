// Finding the widget of each signature. The engine lists signatures as the
// signature fields of the form in field order; widgets are found page by
// page, each with the fully qualified name of its field. A signature and a
// widget belong together when they name the same field, whatever the order
// of the fields or of the pages. Only widgets of signature fields count, the
// first one of each field.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/SignatureRecord.h"

struct SignatureWidget {
  enum class Value { Present, Absent, Unknown };

  int page = -1;
  SignatureRect rect;
  std::u16string fieldName;
  // Whether the field behind the widget holds a signature value, when the
  // widget's own dictionary tells (a field and its widget in one object).
  Value value = Value::Unknown;
};

// The signature-field widgets of the document in page and annotation order,
// the first widget of each field only. Empty without a form-fill
// environment, which is what tells a widget's field type.
std::vector<SignatureWidget> CollectSignatureWidgets(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form);

// The same walk a few pages at a time, and only over the pages that hold
// signature widgets when those are known (the field tree tells them): a page
// must be loaded to find its widgets, and the engine keeps what it read of
// every page it loaded, which on a document of many thousand pages comes to
// seconds and many megabytes. The UI thread does it in slices between its
// other work.
class SignatureWidgetScan {
 public:
  // pages: the pages to look at, nullopt for every page.
  SignatureWidgetScan(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form,
                      const std::optional<std::set<int>>& pages = std::nullopt);

  // Scans pages until all are done or budget is spent (one page at least).
  // True when every page is done.
  bool Continue(std::chrono::steady_clock::duration budget);
  bool Done() const { return m_next >= m_pages.size(); }
  const std::vector<SignatureWidget>& Widgets() const { return m_widgets; }

 private:
  FPDF_DOCUMENT m_doc;
  FPDF_FORMHANDLE m_form;
  std::vector<int> m_pages;  // in order
  std::size_t m_next = 0;
  std::set<std::u16string> m_seenFields;
  std::vector<SignatureWidget> m_widgets;
};

// What a signature tells about its field.
struct SignatureKey {
  std::u16string fieldName;  // empty: not known for certain
  bool hasValue = false;     // the signature carries a value
};

// For each signature, the position of its own widget in widgets, or -1: the
// widget of the field of that name. A name that is empty, or that two
// signatures share, finds no widget; neither does a widget whose field
// visibly holds a value while its signature has none, or the other way
// round. A state picture on the wrong field would be worse than none.
std::vector<int> MatchWidgets(const std::vector<SignatureWidget>& widgets,
                              const std::vector<SignatureKey>& signatures);

// Whether the rectangle has an area to draw on (left < right, bottom < top).
bool IsDrawable(const SignatureRect& rect);
