#include "viewer/document/SignatureWidgets.h"

#include <algorithm>
#include <map>

namespace {

std::u16string FieldName(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  const unsigned long bytes = FPDFAnnot_GetFormFieldName(form, annot, nullptr, 0);
  if (bytes < 2) return {};
  std::vector<FPDF_WCHAR> buffer(bytes / 2 + 1, 0);
  FPDFAnnot_GetFormFieldName(form, annot, buffer.data(), bytes);
  buffer.back() = 0;
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

SignatureWidget::Value ValueOf(FPDF_ANNOTATION annot) {
  if (FPDFAnnot_HasKey(annot, "V")) return SignatureWidget::Value::Present;
  // /T on the widget itself: it is its field, and the field has no value.
  if (FPDFAnnot_HasKey(annot, "T")) return SignatureWidget::Value::Absent;
  return SignatureWidget::Value::Unknown;
}

void CollectFromPage(FPDF_PAGE page, int pageIndex, FPDF_FORMHANDLE form,
                     std::set<std::u16string>& seenFields, std::vector<SignatureWidget>& out) {
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (annot == nullptr) continue;
    if (FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_WIDGET &&
        FPDFAnnot_GetFormFieldType(form, annot) == FPDF_FORMFIELD_SIGNATURE) {
      SignatureWidget widget;
      widget.page = pageIndex;
      widget.fieldName = FieldName(form, annot);
      widget.value = ValueOf(annot);
      FS_RECTF rect{};
      // Some writers give /Rect's corners the other way round.
      if (FPDFAnnot_GetRect(annot, &rect))
        widget.rect = {std::min(rect.left, rect.right), std::max(rect.top, rect.bottom),
                       std::max(rect.left, rect.right), std::min(rect.top, rect.bottom)};
      // A field with several widgets is one signature: its first widget.
      if (seenFields.insert(widget.fieldName).second) out.push_back(std::move(widget));
    }
    FPDFPage_CloseAnnot(annot);
  }
}

}  // namespace

std::vector<SignatureWidget> CollectSignatureWidgets(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form) {
  SignatureWidgetScan scan(doc, form);
  scan.Continue(std::chrono::steady_clock::duration::max());
  return scan.Widgets();
}

SignatureWidgetScan::SignatureWidgetScan(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form,
                                         const std::optional<std::set<int>>& pages)
    : m_doc(doc), m_form(form) {
  if (doc == nullptr || form == nullptr) return;
  const int count = std::max(0, FPDF_GetPageCount(doc));
  for (int p = 0; p < count; ++p) {
    if (!pages || pages->count(p) != 0) m_pages.push_back(p);
  }
}

bool SignatureWidgetScan::Continue(std::chrono::steady_clock::duration budget) {
  const auto start = std::chrono::steady_clock::now();
  while (!Done()) {
    const int p = m_pages[m_next++];
    if (FPDF_PAGE page = FPDF_LoadPage(m_doc, p)) {
      CollectFromPage(page, p, m_form, m_seenFields, m_widgets);
      FPDF_ClosePage(page);
    }
    if (std::chrono::steady_clock::now() - start >= budget) break;
  }
  return Done();
}

std::vector<int> MatchWidgets(const std::vector<SignatureWidget>& widgets,
                              const std::vector<SignatureKey>& signatures) {
  std::map<std::u16string, int> named;  // signatures per name
  for (const SignatureKey& key : signatures) ++named[key.fieldName];
  std::map<std::u16string, std::size_t> widgetOf;
  for (std::size_t w = 0; w < widgets.size(); ++w) widgetOf.emplace(widgets[w].fieldName, w);

  std::vector<int> match(signatures.size(), -1);
  for (std::size_t i = 0; i < signatures.size(); ++i) {
    const SignatureKey& key = signatures[i];
    if (key.fieldName.empty() || named[key.fieldName] != 1) continue;
    const auto found = widgetOf.find(key.fieldName);
    if (found == widgetOf.end()) continue;
    const SignatureWidget::Value value = widgets[found->second].value;
    if ((value == SignatureWidget::Value::Present && !key.hasValue) ||
        (value == SignatureWidget::Value::Absent && key.hasValue))
      continue;
    match[i] = static_cast<int>(found->second);
  }
  return match;
}

bool IsDrawable(const SignatureRect& rect) {
  return rect.left < rect.right && rect.bottom < rect.top;
}
