#include "viewer/document/WidgetDrawing.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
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

namespace {

// Takes the looks off the password widgets at annots (positions in the
// page's /Annots) of page.
void DropLooksOnPage(FPDF_PAGE page, FPDF_FORMHANDLE form, const std::vector<int>& annots) {
  for (int position : annots) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, position);
    if (annot == nullptr) continue;
    if (IsPasswordWidget(form, annot))
      FPDFAnnot_SetAP(annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
    FPDFPage_CloseAnnot(annot);
  }
}

// The places still to be masked, per document and page.
using PendingLooks = std::map<FPDF_DOCUMENT, std::map<int, std::vector<int>>>;
std::mutex g_pendingMutex;
PendingLooks& Pending() {
  static PendingLooks* const pending = new PendingLooks;
  return *pending;
}

// The pages whose password widgets the engine's form has judged, per
// document.
using JudgedPages = std::map<FPDF_DOCUMENT, std::set<int>>;
JudgedPages& Judged() {
  static JudgedPages* const judged = new JudgedPages;
  return *judged;
}

// Every annotation of page, by position: where the engine's form draws, it
// decides itself which are password widgets.
std::vector<int> EveryAnnotation(FPDF_PAGE page) {
  std::vector<int> annots(static_cast<std::size_t>(std::max(0, FPDFPage_GetAnnotCount(page))));
  for (std::size_t i = 0; i < annots.size(); ++i) annots[i] = static_cast<int>(i);
  return annots;
}

std::map<int, std::vector<int>> ByPage(const std::vector<AnnotPlace>& places) {
  std::map<int, std::vector<int>> byPage;
  for (const AnnotPlace& place : places) byPage[place.page].push_back(place.annot);
  return byPage;
}

}  // namespace

void SetPendingPasswordLooks(FPDF_DOCUMENT doc, const std::vector<AnnotPlace>& places) {
  if (doc == nullptr) return;
  const std::lock_guard<std::mutex> hold(g_pendingMutex);
  if (places.empty()) {
    Pending().erase(doc);
    return;
  }
  Pending()[doc] = ByPage(places);
}

void DropPendingPasswordLooks(FPDF_DOCUMENT doc, FPDF_PAGE page, int index, FPDF_FORMHANDLE form) {
  if (doc == nullptr || page == nullptr) return;
  std::vector<int> annots;
  bool judge = false;
  {
    const std::lock_guard<std::mutex> hold(g_pendingMutex);
    // The reader places no widget on a page it numbers otherwise than the
    // engine: where the engine's form draws, its own fields tell which
    // widgets are passwords, whose looks it then makes masked.
    judge = form != nullptr && Judged()[doc].insert(index).second;
    const auto document = Pending().find(doc);
    if (document != Pending().end()) {
      const auto onPage = document->second.find(index);
      if (onPage != document->second.end()) {
        annots = std::move(onPage->second);
        document->second.erase(onPage);
        if (document->second.empty()) Pending().erase(document);
      }
    }
  }
  if (judge) annots = EveryAnnotation(page);
  DropLooksOnPage(page, form, annots);
}

void ForgetPendingPasswordLooks(FPDF_DOCUMENT doc) {
  const std::lock_guard<std::mutex> hold(g_pendingMutex);
  Pending().erase(doc);
  Judged().erase(doc);
}
