#include "viewer/document/WidgetDrawing.h"

#include <algorithm>
#include <string>

#include "viewer/document/DecidedPages.h"

std::unique_ptr<CFlatPage> CFlatPage::Make(int index, DrawnFor purpose, CDecidedPages* decided) {
  QByteArray pdf;
  if (decided == nullptr || !decided->Page(index, purpose, pdf)) return nullptr;
  return FromCopy(std::move(pdf));
}

std::unique_ptr<CFlatPage> CFlatPage::FromCopy(QByteArray pdf) {
  FPDF_DOCUMENT scratch =
      FPDF_LoadMemDocument64(pdf.constData(), static_cast<std::size_t>(pdf.size()), nullptr);
  if (scratch == nullptr) return nullptr;
  FPDF_PAGE page = FPDF_LoadPage(scratch, 0);
  if (page == nullptr) {
    FPDF_CloseDocument(scratch);
    return nullptr;
  }
  return std::unique_ptr<CFlatPage>(new CFlatPage(scratch, page, std::move(pdf)));
}

CFlatPage::~CFlatPage() {
  FPDF_ClosePage(m_page);
  FPDF_CloseDocument(m_scratch);
}

void CFlatPage::Draw(FPDF_BITMAP bitmap, const PageArea& area, int flags) const {
  FPDF_RenderPageBitmap(bitmap, m_page, area.startX, area.startY, area.sizeX, area.sizeY, 0, flags);
}

DecidedAnnotations::DecidedAnnotations(FPDF_PAGE page, DrawnFor purpose) : m_page(page) {
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (annot == nullptr) continue;
    const int flags = FPDFAnnot_GetFlags(annot);
    const int drawn = widgetshowing::FlagsToDraw(flags, purpose);
    FPDFPage_CloseAnnot(annot);
    if (drawn == flags) continue;
    SetFlags(i, drawn);
    m_changed.emplace_back(i, flags);
  }
}

DecidedAnnotations::~DecidedAnnotations() {
  for (const auto& [index, flags] : m_changed) SetFlags(index, flags);
}

void DecidedAnnotations::SetFlags(int index, int flags) const {
  if (FPDF_ANNOTATION annot = FPDFPage_GetAnnot(m_page, index)) {
    FPDFAnnot_SetFlags(annot, flags);
    FPDFPage_CloseAnnot(annot);
  }
}

bool HasWidget(FPDF_PAGE page) {
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (annot == nullptr) continue;
    const bool widget = FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_WIDGET;
    FPDFPage_CloseAnnot(annot);
    if (widget) return true;
  }
  return false;
}

namespace {

// Whether annot is one of a password text field, as far as form (null: no
// form to ask) tells.
bool IsPasswordWidget(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  if (FPDFAnnot_GetSubtype(annot) != FPDF_ANNOT_WIDGET) return false;
  if (form == nullptr) return true;
  return FPDFAnnot_GetFormFieldType(form, annot) == FPDF_FORMFIELD_TEXTFIELD &&
         (FPDFAnnot_GetFormFieldFlags(form, annot) & FPDF_FORMFLAG_TEXT_PASSWORD) != 0;
}

}  // namespace

void DropPasswordLooks(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form,
                       const std::vector<AnnotPlace>& places) {
  std::vector<AnnotPlace> sorted = places;
  std::sort(sorted.begin(), sorted.end(), [](const AnnotPlace& a, const AnnotPlace& b) {
    return a.page != b.page ? a.page < b.page : a.annot < b.annot;
  });
  const int pageCount = FPDF_GetPageCount(doc);
  for (std::size_t at = 0; at < sorted.size();) {
    const int index = sorted[at].page;
    FPDF_PAGE page = index >= 0 && index < pageCount ? FPDF_LoadPage(doc, index) : nullptr;
    for (; at < sorted.size() && sorted[at].page == index; ++at) {
      if (page == nullptr) continue;
      FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, sorted[at].annot);
      if (annot == nullptr) continue;
      if (IsPasswordWidget(form, annot))
        FPDFAnnot_SetAP(annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
      FPDFPage_CloseAnnot(annot);
    }
    if (page != nullptr) FPDF_ClosePage(page);
  }
}
