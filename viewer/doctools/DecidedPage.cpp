#include "viewer/doctools/DecidedPage.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "viewer/doctools/FieldText.h"
#include "viewer/doctools/WidgetLooks.h"

namespace {

// Field chains deeper than this (or /Parent loops) are cut there, and page
// trees the same.
constexpr int kMaxDepth = 32;
// A page's /Annots beyond this many are not drawn (the page view draws none
// of a page that has more).
constexpr int kMaxAnnotations = 5000;
// qpdf copies an object by recursing into what it holds, once a level: a
// file's chain of 100,000 one-element arrays overflows the stack. Nothing a
// producer writes nests this deep.
constexpr int kMaxNesting = 2000;

// The keys of an annotation or field that a copy leaves behind (CutLoose).
const std::set<std::string>& KeysLeft() {
  static const std::set<std::string> kLeft{"/P",   "/A",      "/Dest", "/Popup",
                                           "/IRT", "/Parent", "/Kids", "/AA"};
  return kLeft;
}

// Whether what a copy of roots reaches nests deeper than kMaxNesting
// (references, arrays and dictionaries alike), walked without recursion
// before the copy recurses through it. A page's /Parent is not followed,
// as qpdf's copy does not follow it.
bool NestsTooDeep(const std::vector<QPDFObjectHandle>& roots) {
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, int>> pending;
  for (const QPDFObjectHandle& root : roots) pending.emplace_back(root, 0);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > kMaxNesting) return true;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    if (node.isArray()) {
      for (const QPDFObjectHandle& item : node.getArrayAsVector())
        pending.emplace_back(item, depth + 1);
      continue;
    }
    QPDFObjectHandle dict = node.isStream() ? node.getDict() : node;
    if (!dict.isDictionary()) continue;
    const bool page = dict.getKey("/Type").isNameAndEquals("/Page");
    for (const std::string& key : dict.getKeys())
      if (!(page && key == "/Parent")) pending.emplace_back(dict.getKey(key), depth + 1);
  }
  return false;
}

// The values of node's keys but those in left, as roots of what a copy
// reaches.
void AddValues(QPDFObjectHandle node, const std::set<std::string>& left,
               std::vector<QPDFObjectHandle>& roots) {
  if (!node.isDictionary()) return;
  for (const std::string& key : node.getKeys())
    if (left.count(key) == 0) roots.push_back(node.getKey(key));
}

QPDFObjectHandle Inherited(QPDFObjectHandle page, const std::string& key) {
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < kMaxDepth && page.isDictionary(); ++depth) {
    if (page.hasKey(key)) return page.getKey(key);
    if (page.isIndirect() && !seen.insert(page.getObjGen()).second) break;
    page = page.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

int FlagsOf(QPDFObjectHandle annot) {
  QPDFObjectHandle flags = annot.getKey("/F");
  return flags.isInteger() ? flags.getIntValueAsInt() : 0;
}

bool NeedsAppearances(QPDF& pdf) {
  QPDFObjectHandle need = pdf.getRoot().getKey("/AcroForm").getKey("/NeedAppearances");
  return need.isBool() && need.getBoolValue();
}

// value of the source as an object of out: what is indirect is copied with
// what it reaches, what is direct is rebuilt here. Nothing new is made in
// the source, whose object count qpdf would reach by reading every object.
QPDFObjectHandle Across(QPDF& out, QPDFObjectHandle value, int depth = 0) {
  if (value.isIndirect()) return out.copyForeignObject(value);
  if (depth > kMaxDepth) return QPDFObjectHandle::newNull();
  if (value.isArray()) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (int i = 0; i < value.getArrayNItems(); ++i)
      array.appendItem(Across(out, value.getArrayItem(i), depth + 1));
    return array;
  }
  if (value.isDictionary()) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    for (const std::string& key : value.getKeys())
      dict.replaceKey(key, Across(out, value.getKey(key), depth + 1));
    return dict;
  }
  return value.shallowCopy();
}

// A copy of an annotation or field that reaches nothing beyond the page:
// no actions (which name other pages), no page or popup links. Of the
// actions only whether a format action is there is kept: the looks those
// draw are the producer's to judge.
QPDFObjectHandle CutLoose(QPDF& out, QPDFObjectHandle node) {
  QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
  for (const std::string& key : node.getKeys())
    if (KeysLeft().count(key) == 0) copy.replaceKey(key, Across(out, node.getKey(key)));
  QPDFObjectHandle actions = node.getKey("/AA");
  if (actions.isDictionary() && actions.hasKey("/F")) {
    QPDFObjectHandle format = QPDFObjectHandle::parse("<< /F << /S /JavaScript /JS () >> >>");
    copy.replaceKey("/AA", format);
  }
  return copy;
}

// The page's widgets with the fields they belong to, each field with only
// the kids the page has, made in the copy.
class FieldCopies {
 public:
  explicit FieldCopies(QPDF& out) : m_pdf(out) {}

  QPDFObjectHandle Widget(QPDFObjectHandle widget) {
    QPDFObjectHandle child = m_pdf.makeIndirectObject(CutLoose(m_pdf, widget));
    std::set<QPDFObjGen> seen;
    if (widget.isIndirect()) seen.insert(widget.getObjGen());
    QPDFObjectHandle node = widget.getKey("/Parent");
    QPDFObjectHandle top = child;
    for (int depth = 0; depth < kMaxDepth && node.isDictionary() && node.isIndirect(); ++depth) {
      if (!seen.insert(node.getObjGen()).second) break;
      const auto known = m_copies.find(node.getObjGen());
      const bool isNew = known == m_copies.end();
      QPDFObjectHandle parent = isNew ? NewField(node) : known->second;
      parent.getKey("/Kids").appendItem(top);
      top.replaceKey("/Parent", parent);
      if (!isNew) return child;
      top = parent;
      node = node.getKey("/Parent");
    }
    m_fields.appendItem(top);
    return child;
  }

  // The top fields, as the form's /Fields.
  QPDFObjectHandle Fields() const { return m_fields; }

 private:
  QPDFObjectHandle NewField(QPDFObjectHandle node) {
    QPDFObjectHandle copy = CutLoose(m_pdf, node);
    copy.replaceKey("/Kids", QPDFObjectHandle::newArray());
    QPDFObjectHandle made = m_pdf.makeIndirectObject(copy);
    m_copies.emplace(node.getObjGen(), made);
    return made;
  }

  QPDF& m_pdf;
  std::map<QPDFObjGen, QPDFObjectHandle> m_copies;
  QPDFObjectHandle m_fields = QPDFObjectHandle::newArray();
};

// The form entries a field's look reads (/DR, /DA and /Q) in out, with
// fields.
QPDFObjectHandle FormOf(QPDF& in, QPDF& out, QPDFObjectHandle fields) {
  QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle source = in.getRoot().getKey("/AcroForm");
  if (source.isDictionary())
    for (const char* key : {"/DR", "/DA", "/Q"})
      if (source.hasKey(key)) form.replaceKey(key, Across(out, source.getKey(key)));
  form.replaceKey("/Fields", fields);
  return out.makeIndirectObject(form);
}

// Sets the state of every annotation with one look per state that names
// none, and the flags that make the engine draw what is kept.
void SetStatesAndFlags(QPDFObjectHandle annots, DrawnFor purpose) {
  for (int i = 0; i < annots.getArrayNItems(); ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    if (!annot.isDictionary()) continue;
    QPDFObjectHandle normal = KeyOf(annot.getKey("/AP"), "/N");
    if (normal.isDictionary() && !annot.getKey("/AS").isName())
      annot.replaceKey("/AS", QPDFObjectHandle::newName("/" + widgetshowing::StateShown("")));
    const int flags = FlagsOf(annot);
    const int drawn = widgetshowing::FlagsToDraw(flags, purpose);
    if (drawn != flags) annot.replaceKey("/F", QPDFObjectHandle::newInteger(drawn));
  }
}

// Refuses a page whose copy would nest deeper than kMaxNesting: what the
// page, its shown annotations, their fields up the tree and the form's
// entries for the looks reach, as the copy below takes them.
void CheckNesting(QPDF& pdf, QPDFObjectHandle page, DrawnFor purpose) {
  std::vector<QPDFObjectHandle> roots;
  AddValues(page, {"/Parent", "/B", "/Annots"}, roots);
  for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"})
    roots.push_back(Inherited(page, key));
  QPDFObjectHandle annots = page.getKey("/Annots");
  const int count = annots.isArray() ? annots.getArrayNItems() : 0;
  for (int i = 0; i < count && i < kMaxAnnotations; ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    if (!annot.isDictionary() || !widgetshowing::IsShown(FlagsOf(annot), purpose)) continue;
    AddValues(annot, KeysLeft(), roots);
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle node = annot.getKey("/Parent");
    for (int depth = 0; depth < kMaxDepth && node.isDictionary() && node.isIndirect(); ++depth) {
      if (!seen.insert(node.getObjGen()).second) break;
      AddValues(node, KeysLeft(), roots);
      node = node.getKey("/Parent");
    }
  }
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  if (form.isDictionary())
    for (const char* key : {"/DR", "/DA", "/Q"}) roots.push_back(form.getKey(key));
  if (NestsTooDeep(roots)) throw std::runtime_error("the page's objects nest too deep to copy");
}

}  // namespace

CDecidedPageSource::CDecidedPageSource(std::unique_ptr<QPDF> pdf) : m_pdf(std::move(pdf)) {
  m_pages = QPDFPageDocumentHelper(*m_pdf).getAllPages();
  m_needsAppearances = NeedsAppearances(*m_pdf);
}

std::unique_ptr<QPDF> CDecidedPageSource::Copy(int index, DrawnFor purpose) {
  QPDFObjectHandle page = m_pages.at(static_cast<std::size_t>(index)).getObjectHandle();
  CheckNesting(*m_pdf, page, purpose);
  auto out = std::make_unique<QPDF>();
  out->setSuppressWarnings(true);
  out->emptyPDF();
  QPDFObjectHandle pageCopy = QPDFObjectHandle::newDictionary();
  for (const std::string& key : page.getKeys())
    if (key != "/Parent" && key != "/B" && key != "/Annots")
      pageCopy.replaceKey(key, Across(*out, page.getKey(key)));
  for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"})
    if (!pageCopy.hasKey(key)) {
      QPDFObjectHandle value = Inherited(page, key);
      if (!value.isNull()) pageCopy.replaceKey(key, Across(*out, value));
    }

  FieldCopies fields(*out);
  QPDFObjectHandle annots = QPDFObjectHandle::newArray();
  QPDFObjectHandle sourceAnnots = page.getKey("/Annots");
  const int count = sourceAnnots.isArray() ? sourceAnnots.getArrayNItems() : 0;
  for (int i = 0; i < count && i < kMaxAnnotations; ++i) {
    QPDFObjectHandle annot = sourceAnnots.getArrayItem(i);
    if (!annot.isDictionary() || !widgetshowing::IsShown(FlagsOf(annot), purpose)) continue;
    if (annot.getKey("/Subtype").isNameAndEquals("/Widget"))
      annots.appendItem(fields.Widget(annot));
    else
      annots.appendItem(out->makeIndirectObject(CutLoose(*out, annot)));
  }
  pageCopy.replaceKey("/Annots", annots);
  QPDFObjectHandle outPage = out->makeIndirectObject(pageCopy);
  QPDFPageDocumentHelper outPages(*out);
  outPages.addPage(QPDFPageObjectHelper(outPage), false);
  out->getRoot().replaceKey("/AcroForm", FormOf(*m_pdf, *out, fields.Fields()));
  QPDFAcroFormDocumentHelper outForm(*out);
  std::vector<QPDFPageObjectHelper> pages = outPages.getAllPages();
  // A password drawn in clear never shows; the looks are made as the merge
  // makes them for a form that relies on NeedAppearances.
  if (m_needsAppearances)
    MakeMissingLooks(*out, outForm, pages);
  else
    MaskPasswordLooks(*out, outForm, pages);
  SetStatesAndFlags(outPage.getKey("/Annots"), purpose);
  return out;
}
