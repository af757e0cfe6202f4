// Finding the widget of each signature. The engine lists signatures as the
// signature fields of the form in field order; widgets are found page by
// page. Only widgets of signature fields count, one per field, and a widget
// keeps its place even when its rectangle is empty (an invisible signature),
// so it never shifts the widgets after it.
#pragma once

#include <chrono>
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

// The same walk a few pages at a time: every page must be loaded to find its
// widgets, which takes seconds on a document of many thousand pages, so the
// UI thread does it in slices between its other work.
class SignatureWidgetScan {
 public:
  SignatureWidgetScan(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form);

  // Scans pages until all are done or budget is spent (one page at least).
  // True when every page is done.
  bool Continue(std::chrono::steady_clock::duration budget);
  bool Done() const { return m_nextPage >= m_pageCount; }
  const std::vector<SignatureWidget>& Widgets() const { return m_widgets; }

 private:
  FPDF_DOCUMENT m_doc;
  FPDF_FORMHANDLE m_form;
  int m_pageCount = 0;
  int m_nextPage = 0;
  std::set<std::u16string> m_seenFields;
  std::vector<SignatureWidget> m_widgets;
};

// For each signature (true when it carries a value), the position of its
// widget in widgets, or -1. Signature i goes with widget i only when the
// two lists agree: as many widgets as signatures and no widget whose field
// visibly holds a value while its signature has none, or the other way
// round. Otherwise no signature gets a widget: a state picture on the wrong
// field would be worse than none.
std::vector<int> MatchWidgets(const std::vector<SignatureWidget>& widgets,
                              const std::vector<bool>& signatureHasValue);

// Whether the rectangle has an area to draw on (left < right, bottom < top).
bool IsDrawable(const SignatureRect& rect);
