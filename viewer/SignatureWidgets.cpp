/*
 * Finds a PDF's signature fields through PDFium and pairs them with signatures.
 * CollectSignatureWidgets walks every page's annotations and keeps the widgets of signature
 * fields, recording each one's page, field name, value state and rectangle, one entry per field
 * name in page order. MatchWidgets pairs widgets with signatures by position, but only when the
 * counts agree and no known value state contradicts the signature's. IsDrawable tells whether a
 * recorded rectangle has area.
 */
#include "viewer/SignatureWidgets.h"

#include <set>

namespace {

std::u16string FieldName(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  // A first call with no buffer returns the name's size in bytes, including the terminating UTF-16
  // zero. Under 2 bytes means there is no name, so the result is empty.
  const unsigned long bytes = FPDFAnnot_GetFormFieldName(form, annot, nullptr, 0);
  if (bytes < 2) return {};
  // The buffer holds bytes / 2 UTF-16 units plus one spare. For example, a five-letter name is 12
  // bytes (6 units with its zero), giving 7 slots. The last slot is forced to zero so the string
  // always ends.
  std::vector<FPDF_WCHAR> buffer(bytes / 2 + 1, 0);
  FPDFAnnot_GetFormFieldName(form, annot, buffer.data(), bytes);
  buffer.back() = 0;
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

SignatureWidget::Value ValueOf(FPDF_ANNOTATION annot) {
  // /V on the annotation means the field holds a signature value.
  if (FPDFAnnot_HasKey(annot, "V")) return SignatureWidget::Value::Present;
  // /T on the widget itself: it is its field, and the field has no value.
  if (FPDFAnnot_HasKey(annot, "T")) return SignatureWidget::Value::Absent;
  // With neither key, the value may sit on a parent field that is not read here, so the state
  // stays unknown.
  return SignatureWidget::Value::Unknown;
}

void CollectFromPage(FPDF_PAGE page, int pageIndex, FPDF_FORMHANDLE form,
                     std::set<std::u16string>& seenFields, std::vector<SignatureWidget>& out) {
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    // A null annotation is skipped, and the rest of the page is still read.
    if (annot == nullptr) continue;
    if (FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_WIDGET &&
        FPDFAnnot_GetFormFieldType(form, annot) == FPDF_FORMFIELD_SIGNATURE) {
      SignatureWidget widget;
      widget.page = pageIndex;
      // An unnamed widget gets the empty name. Because fields are told apart by name, only the
      // first unnamed widget in the document is kept.
      widget.fieldName = FieldName(form, annot);
      widget.value = ValueOf(annot);
      FS_RECTF rect{};
      // When the rectangle cannot be read, widget.rect keeps its default value.
      if (FPDFAnnot_GetRect(annot, &rect))
        widget.rect = {rect.left, rect.top, rect.right, rect.bottom};
      // A field with several widgets is one signature: its first widget.
      if (seenFields.insert(widget.fieldName).second) out.push_back(std::move(widget));
    }
    // Every opened annotation is closed, whether it is a signature or not.
    FPDFPage_CloseAnnot(annot);
  }
}

}  // namespace

std::vector<SignatureWidget> CollectSignatureWidgets(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form) {
  std::vector<SignatureWidget> widgets;
  // A missing document or form handle gives an empty list.
  if (doc == nullptr || form == nullptr) return widgets;
  std::set<std::u16string> seenFields;
  const int pages = FPDF_GetPageCount(doc);
  for (int p = 0; p < pages; ++p) {
    FPDF_PAGE page = FPDF_LoadPage(doc, p);
    // A page that fails to load is skipped, and the later pages keep their own indexes.
    if (page == nullptr) continue;
    CollectFromPage(page, p, form, seenFields, widgets);
    FPDF_ClosePage(page);
  }
  return widgets;
}

std::vector<int> MatchWidgets(const std::vector<SignatureWidget>& widgets,
                              const std::vector<bool>& signatureHasValue) {
  // -1 means no widget for that signature.
  std::vector<int> match(signatureHasValue.size(), -1);
  // When the counts differ, no pairing is tried and every entry stays -1.
  if (widgets.size() != signatureHasValue.size()) return match;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const SignatureWidget::Value value = widgets[i].value;
    // An Unknown value never contradicts. For example, widgets Present and Unknown against
    // signatures true and false pair as 0 and 1, while Present against false rejects the whole
    // pairing.
    if ((value == SignatureWidget::Value::Present && !signatureHasValue[i]) ||
        (value == SignatureWidget::Value::Absent && signatureHasValue[i]))
      return std::vector<int>(signatureHasValue.size(), -1);
  }
  for (std::size_t i = 0; i < match.size(); ++i) match[i] = static_cast<int>(i);
  return match;
}

bool IsDrawable(const SignatureRect& rect) {
  // PDF coordinates grow upward, so a drawable rectangle has its top above its bottom and a
  // positive width.
  return rect.left < rect.right && rect.bottom < rect.top;
}
