/*
 * Confirms the field tree's claimed widget places against the engine's pages and gives each
 * signature the places its state picture may go on. CollectSignatureWidgets runs a
 * SignatureWidgetScan to the end in one call. The scan loads only wanted pages, in page order, and
 * records each widget there with its rectangle's corners put in order and the engine's field type.
 * PlaceWidgets then matches each signature's claims against those widgets by page and /Annots
 * position.
 */
#include "viewer/document/SignatureWidgets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace {

void CollectFromPage(FPDF_PAGE page, int pageIndex, FPDF_FORMHANDLE form,
                     const std::set<AnnotKey>& wanted, std::vector<SignatureWidget>& out) {
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    // Annotations no signature claims are skipped before the engine opens them; each one opened is
    // closed below, widget or not.
    if (wanted.count({pageIndex, i}) == 0) continue;
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (annot == nullptr) continue;
    FS_RECTF rect{};
    if (FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_WIDGET && FPDFAnnot_GetRect(annot, &rect)) {
      SignatureWidget widget;
      // Some writers give /Rect's corners the other way round.
      widget.place = {pageIndex,
                      i,
                      {std::min(rect.left, rect.right), std::max(rect.top, rect.bottom),
                       std::max(rect.left, rect.right), std::min(rect.top, rect.bottom)}};
      // Without a form handle the type stays -1, which MaybeSignatureField accepts, so only the
      // rectangle decides.
      widget.fieldType = form != nullptr ? FPDFAnnot_GetFormFieldType(form, annot) : -1;
      out.push_back(widget);
    }
    FPDFPage_CloseAnnot(annot);
  }
}

// The engine keeps coordinates as floats, the field-tree reader as doubles.
bool SameCoordinate(double a, double b) {
  // An absolute part plus a relative part: near 800 points the allowed difference is 1e-3 + 8e-4 =
  // 0.0018, enough for float rounding.
  return std::fabs(a - b) <= 1e-3 + 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

bool SameRect(const SignatureRect& a, const SignatureRect& b) {
  return SameCoordinate(a.left, b.left) && SameCoordinate(a.top, b.top) &&
         SameCoordinate(a.right, b.right) && SameCoordinate(a.bottom, b.bottom);
}

// A widget the engine counts to a field of another type is not the one the
// field tree means.
bool MaybeSignatureField(int fieldType) {
  return fieldType == -1 || fieldType == FPDF_FORMFIELD_UNKNOWN ||
         fieldType == FPDF_FORMFIELD_SIGNATURE;
}

}  // namespace

std::vector<SignatureWidget> CollectSignatureWidgets(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form,
                                                     const std::set<AnnotKey>& wanted) {
  SignatureWidgetScan scan(doc, form, wanted);
  // With the largest budget the time check never breaks the loop, so every wanted page is walked
  // in this call.
  scan.Continue(std::chrono::steady_clock::duration::max());
  return scan.Widgets();
}

SignatureWidgetScan::SignatureWidgetScan(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form,
                                         std::set<AnnotKey> wanted)
    : m_doc(doc), m_form(form), m_wanted(std::move(wanted)) {
  // A negative page count is taken as zero, so Done() holds at once.
  if (doc != nullptr) m_pageCount = std::max(0, FPDF_GetPageCount(doc));
  m_nextPage = NextWantedPage(0);
}

int SignatureWidgetScan::NextWantedPage(int from) const {
  // Only pages that hold a place asked for are loaded at all.
  const auto next = m_wanted.lower_bound({from, INT_MIN});
  // Keys sort by page, then by annotation, so INT_MIN finds the first key on page from or later; a
  // page past the count ends the scan.
  return next == m_wanted.end() ? m_pageCount : std::min(next->first, m_pageCount);
}

bool SignatureWidgetScan::Continue(std::chrono::steady_clock::duration budget) {
  const auto start = std::chrono::steady_clock::now();
  while (!Done()) {
    const int p = m_nextPage;
    if (FPDF_PAGE page = FPDF_LoadPage(m_doc, p)) {
      CollectFromPage(page, p, m_form, m_wanted, m_widgets);
      FPDF_ClosePage(page);
    }
    m_nextPage = NextWantedPage(p + 1);
    // Time is checked only after a page, so even a zero budget scans one page.
    if (std::chrono::steady_clock::now() - start >= budget) break;
  }
  return Done();
}

std::vector<std::vector<WidgetPlace>> PlaceWidgets(
    const std::vector<SignatureWidget>& widgets,
    const std::vector<std::vector<WidgetPlace>>& claims) {
  std::map<AnnotKey, const SignatureWidget*> shown;
  for (const SignatureWidget& widget : widgets)
    shown.emplace(AnnotKey{widget.place.page, widget.place.annot}, &widget);
  // How many signatures claim each place (one that names it twice, once).
  std::map<AnnotKey, int> claimants;
  for (const std::vector<WidgetPlace>& claim : claims) {
    std::set<AnnotKey> own;
    for (const WidgetPlace& place : claim) own.insert({place.page, place.annot});
    for (const AnnotKey& key : own) ++claimants[key];
  }

  std::vector<std::vector<WidgetPlace>> placed(claims.size());
  for (std::size_t i = 0; i < claims.size(); ++i) {
    std::set<AnnotKey> taken;
    for (const WidgetPlace& place : claims[i]) {
      const AnnotKey key{place.page, place.annot};
      // A signature that names one place twice still counts once in claimants; taken keeps that
      // place from being added twice.
      if (claimants[key] != 1 || !taken.insert(key).second) continue;
      const auto found = shown.find(key);
      if (found == shown.end()) continue;
      const SignatureWidget& widget = *found->second;
      if (!MaybeSignatureField(widget.fieldType) || !SameRect(widget.place.rect, place.rect))
        continue;
      placed[i].push_back(widget.place);
    }
  }
  return placed;
}

bool IsDrawable(const SignatureRect& rect) {
  return rect.left < rect.right && rect.bottom < rect.top;
}
