#include "viewer/document/WidgetDrawing.h"

std::unique_ptr<CFlatPage> CFlatPage::Make(FPDF_DOCUMENT doc, int index, bool printing) {
  FPDF_DOCUMENT scratch = FPDF_CreateNewDocument();
  if (scratch == nullptr) return nullptr;
  // The copy leaves out what /Parent reaches, so a widget comes without its
  // field and the form's other fields: the cost stays that of the page.
  if (!FPDF_ImportPagesByIndex(scratch, doc, &index, 1, 0)) {
    FPDF_CloseDocument(scratch);
    return nullptr;
  }
  if (FPDF_PAGE page = FPDF_LoadPage(scratch, 0)) {
    // Drawn once with its annotations, the engine gives those of the kinds
    // it draws without a look of their own one (as on screen), which the
    // flattening then keeps.
    if (FPDF_BITMAP pixel = FPDFBitmap_Create(1, 1, 1)) {
      FPDF_RenderPageBitmap(pixel, page, 0, 0, 1, 1, 0, FPDF_ANNOT);
      FPDFBitmap_Destroy(pixel);
    }
    FPDFPage_Flatten(page, printing ? FLAT_PRINT : FLAT_NORMALDISPLAY);
    FPDF_ClosePage(page);
  }
  FPDF_PAGE flat = FPDF_LoadPage(scratch, 0);
  if (flat == nullptr) {
    FPDF_CloseDocument(scratch);
    return nullptr;
  }
  return std::unique_ptr<CFlatPage>(new CFlatPage(scratch, flat));
}

CFlatPage::~CFlatPage() {
  FPDF_ClosePage(m_page);
  FPDF_CloseDocument(m_scratch);
}

void CFlatPage::Draw(FPDF_BITMAP bitmap, const PageArea& area, int flags) const {
  FPDF_RenderPageBitmap(bitmap, m_page, area.startX, area.startY, area.sizeX, area.sizeY, 0, flags);
}

PrintedAnnotations::PrintedAnnotations(FPDF_PAGE page) : m_page(page) {
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (annot == nullptr) continue;
    const int flags = FPDFAnnot_GetFlags(annot);
    const int printed = (flags & FPDF_ANNOT_FLAG_PRINT) != 0 ? flags & ~FPDF_ANNOT_FLAG_NOVIEW
                                                             : flags | FPDF_ANNOT_FLAG_HIDDEN;
    FPDFPage_CloseAnnot(annot);
    if (printed == flags) continue;
    SetFlags(i, printed);
    m_changed.emplace_back(i, flags);
  }
}

PrintedAnnotations::~PrintedAnnotations() {
  for (const auto& [index, flags] : m_changed) SetFlags(index, flags);
}

void PrintedAnnotations::SetFlags(int index, int flags) const {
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
