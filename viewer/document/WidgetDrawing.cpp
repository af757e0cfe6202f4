#include "viewer/document/WidgetDrawing.h"

#include <algorithm>
#include <string>

#include "viewer/document/DecidedPages.h"

namespace {

// The engine's copy of the page alone, with each annotation as decided as
// far as the engine lets it be said: the flags, and the Off state for an
// annotation that names none (read by the flattening as a name; a look that
// is one stream ignores it). Its fields stay behind, so a form that relies
// on NeedAppearances shows only the looks its producer drew.
FPDF_DOCUMENT EngineCopy(FPDF_DOCUMENT doc, int index, DrawnFor purpose) {
  FPDF_DOCUMENT scratch = FPDF_CreateNewDocument();
  if (scratch == nullptr) return nullptr;
  // The copy leaves out what /Parent reaches, so a widget comes without its
  // field and the form's other fields: the cost stays that of the page.
  if (!FPDF_ImportPagesByIndex(scratch, doc, &index, 1, 0)) {
    FPDF_CloseDocument(scratch);
    return nullptr;
  }
  if (FPDF_PAGE page = FPDF_LoadPage(scratch, 0)) {
    const int count = FPDFPage_GetAnnotCount(page);
    const std::string state = widgetshowing::StateShown({});
    const std::u16string off(state.begin(), state.end());
    for (int i = 0; i < count; ++i) {
      FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
      if (annot == nullptr) continue;
      FPDFAnnot_SetFlags(annot, widgetshowing::FlagsToDraw(FPDFAnnot_GetFlags(annot), purpose));
      if (!FPDFAnnot_HasKey(annot, "AS"))
        FPDFAnnot_SetStringValue(annot, "AS", reinterpret_cast<FPDF_WIDESTRING>(off.c_str()));
      FPDFPage_CloseAnnot(annot);
    }
    FPDF_ClosePage(page);
  }
  return scratch;
}

}  // namespace

std::unique_ptr<CFlatPage> CFlatPage::Make(FPDF_DOCUMENT doc, int index, DrawnFor purpose,
                                           CDecidedPages* decided) {
  QByteArray bytes;
  if (decided != nullptr && decided->Page(index, purpose, bytes)) {
    FPDF_DOCUMENT scratch =
        FPDF_LoadMemDocument(bytes.constData(), static_cast<int>(bytes.size()), nullptr);
    if (scratch != nullptr) return Flatten(scratch, std::move(bytes));
  }
  FPDF_DOCUMENT scratch = EngineCopy(doc, index, purpose);
  if (scratch == nullptr) return nullptr;
  return Flatten(scratch, QByteArray());
}

std::unique_ptr<CFlatPage> CFlatPage::Flatten(FPDF_DOCUMENT scratch, QByteArray bytes) {
  if (FPDF_PAGE page = FPDF_LoadPage(scratch, 0)) {
    // Drawn once with its annotations, the engine gives those of the kinds
    // it draws without a look of their own one (as on screen), which the
    // flattening then keeps.
    if (FPDF_BITMAP pixel = FPDFBitmap_Create(1, 1, 1)) {
      FPDF_RenderPageBitmap(pixel, page, 0, 0, 1, 1, 0, FPDF_ANNOT);
      FPDFBitmap_Destroy(pixel);
    }
    // The flags already say what is shown for the purpose.
    FPDFPage_Flatten(page, FLAT_NORMALDISPLAY);
    FPDF_ClosePage(page);
  }
  FPDF_PAGE flat = FPDF_LoadPage(scratch, 0);
  if (flat == nullptr) {
    FPDF_CloseDocument(scratch);
    return nullptr;
  }
  return std::unique_ptr<CFlatPage>(new CFlatPage(scratch, flat, std::move(bytes)));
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
