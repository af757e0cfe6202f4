#include "viewer/qpdfside/DecidedPage.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "viewer/qpdfside/FieldText.h"
#include "viewer/qpdfside/PageTreeScan.h"
#include "viewer/qpdfside/WidgetLooks.h"

namespace {

// Field chains deeper than this (or /Parent loops) are cut there, and values
// written directly into each other as deep.
constexpr int kMaxDepth = 32;
// qpdf lists a document's pages by recursing once a level of its page tree;
// the engine goes no deeper than this either.
constexpr std::size_t kMaxPageTreeDepth = 1024;
// A page's /Annots beyond this many are not drawn (the page view draws none
// of a page that has more).
constexpr int kMaxAnnotations = 5000;
// qpdf copies an object by recursing into what it holds, once a level: a
// file's chain of 100,000 one-element arrays overflows the stack. Nothing a
// producer writes nests this deep.
constexpr std::size_t kMaxNesting = 2000;
// Objects one page's copy may reach: a page's fonts, images and looks are
// thousands, tens of thousands for a font of many drawn glyphs.
constexpr std::size_t kMostReached = 500000;

// The keys of an annotation or field that a copy leaves behind (CutLoose).
const std::set<std::string>& KeysLeft() {
  static const std::set<std::string> kLeft{"/P",   "/A",      "/Dest", "/Popup",
                                           "/IRT", "/Parent", "/Kids", "/AA"};
  return kLeft;
}

// Whether a copy of roots can recurse deeper than kMaxNesting, or reaches
// more than kMostReached objects, walked without recursion before the copy
// recurses through them. qpdf's copy goes depth first, once a level for each
// reference, array and dictionary, each object once: how deep it goes
// depends on the order it meets them in, so the bound is on every order.
// Objects that reach each other (one group of a loop) can all lie on one
// path, each once; a group is then left for the groups it reaches. The
// deepest path is the longest chain of groups, each counted by its size.
// Like the copy, the walk does not go past a page object or a page tree
// node.
bool NestsTooDeep(const std::vector<QPDFObjectHandle>& roots) {
  struct Node {
    int index = 0;         // in the order first met
    int low = 0;           // lowest index it leads back to within its group
    long long beyond = 0;  // deepest path leaving its group from it
    long long depth = -1;  // its group's deepest path, once the group is done
  };
  struct Frame {
    int node;
    std::vector<QPDFObjectHandle> items;
    std::size_t next = 0;
  };
  std::vector<Node> nodes;
  std::vector<int> group;  // nodes whose group is not done, in the order met
  std::vector<Frame> path;
  std::map<QPDFObjGen, int> indirect;
  // The objects a copy of value goes on to; false for a value it ends at.
  const auto itemsOf = [](QPDFObjectHandle value, std::vector<QPDFObjectHandle>& items) {
    if (value.isArray()) {
      items = value.getArrayAsVector();
      return true;
    }
    if (value.isStream()) {
      items = {value.getDict()};
      return true;
    }
    if (!value.isDictionary() || value.isDictionaryOfType("/Pages") ||
        (value.isIndirect() && value.isDictionaryOfType("/Page")))
      return false;
    for (const auto& entry : value.getDictAsMap()) items.push_back(entry.second);
    return true;
  };
  // Enters value from the frame on top; true past a bound.
  const auto enter = [&](QPDFObjectHandle value) {
    Frame& from = path.back();
    Node& parent = nodes[static_cast<std::size_t>(from.node)];
    if (value.isIndirect()) {
      const auto known = indirect.find(value.getObjGen());
      if (known != indirect.end()) {
        const Node& met = nodes[static_cast<std::size_t>(known->second)];
        if (met.depth >= 0)
          parent.beyond = std::max(parent.beyond, met.depth);
        else
          parent.low = std::min(parent.low, met.index);
        return false;
      }
    }
    std::vector<QPDFObjectHandle> items;
    if (!itemsOf(value, items)) {
      parent.beyond = std::max<long long>(parent.beyond, 1);
      return false;
    }
    // The path walked is one a copy can take.
    if (nodes.size() >= kMostReached || path.size() > kMaxNesting) return true;
    const int id = static_cast<int>(nodes.size());
    if (value.isIndirect()) indirect.emplace(value.getObjGen(), id);
    nodes.push_back({id, id});
    group.push_back(id);
    path.push_back({id, std::move(items)});
    return false;
  };
  nodes.push_back({0, 0});
  group.push_back(0);
  path.push_back({0, roots});
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next < frame.items.size()) {
      if (enter(frame.items[frame.next++])) return true;
      continue;
    }
    const int id = frame.node;
    path.pop_back();
    Node& node = nodes[static_cast<std::size_t>(id)];
    if (node.low == node.index) {
      // id's group is done: each of its nodes can be on the path once.
      const auto first = std::find(group.rbegin(), group.rend(), id).base() - 1;
      long long beyond = 0;
      for (auto at = first; at != group.end(); ++at)
        beyond = std::max(beyond, nodes[static_cast<std::size_t>(*at)].beyond);
      const long long depth = static_cast<long long>(group.end() - first) + beyond;
      if (depth > static_cast<long long>(kMaxNesting)) return true;
      for (auto at = first; at != group.end(); ++at)
        nodes[static_cast<std::size_t>(*at)].depth = depth;
      group.erase(first, group.end());
    }
    if (path.empty()) break;
    Node& parent = nodes[static_cast<std::size_t>(path.back().node)];
    if (node.depth >= 0)
      parent.beyond = std::max(parent.beyond, node.depth);
    else
      parent.low = std::min(parent.low, node.low);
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

// The value of key the page inherits, as the engine finds it: up the
// /Parent chain as far as a tree qpdf lists goes.
QPDFObjectHandle Inherited(QPDFObjectHandle page, const std::string& key) {
  std::set<QPDFObjGen> seen;
  for (std::size_t depth = 0; depth <= kMaxPageTreeDepth && page.isDictionary(); ++depth) {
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

// Whether qpdf would list the pages (as every copy does first) by
// recursing deeper than kMaxPageTreeDepth: once a level for each node with
// /Kids, in its own order, each node once (it refuses a second visit).
bool PageTreeTooDeep(QPDF& pdf) {
  std::set<QPDFObjGen> visited;
  std::vector<std::pair<QPDFObjectHandle, int>> path;
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (root.isIndirect()) visited.insert(root.getObjGen());
  path.emplace_back(root.getKey("/Kids"), 0);
  while (!path.empty()) {
    auto& [kids, next] = path.back();
    if (!kids.isArray() || next >= kids.getArrayNItems()) {
      path.pop_back();
      continue;
    }
    QPDFObjectHandle kid = kids.getArrayItem(next++);
    if (!kid.isDictionary() || !kid.hasKey("/Kids")) continue;
    if (kid.isIndirect() && !visited.insert(kid.getObjGen()).second) return false;
    if (path.size() >= kMaxPageTreeDepth) return true;
    path.emplace_back(kid.getKey("/Kids"), 0);
  }
  return false;
}

}  // namespace

CDecidedPageSource::CDecidedPageSource(std::unique_ptr<QPDF> pdf, const unsigned char* data,
                                       std::size_t size, int pageCount)
    : m_pdf(std::move(pdf)) {
  m_needsAppearances = NeedsAppearances(*m_pdf);
  if (PageTreeTooDeep(*m_pdf)) {
    // Every copy lists the tree first: none is made.
    m_pages.assign(static_cast<std::size_t>(std::max(pageCount, 0)), QPDFObjectHandle());
    return;
  }
  for (const QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*m_pdf).getAllPages())
    m_pages.push_back(page.getObjectHandle());
  if (pageCount < 0 || PageCount() == pageCount) return;
  // qpdf counts the leaves, the engine trusts /Count: the pages as the
  // engine numbers them, each qpdf's own object.
  const auto scanned = data != nullptr ? ScanPageTree(*m_pdf, data, size) : std::nullopt;
  if (!scanned || scanned->size() != static_cast<std::size_t>(pageCount))
    throw std::runtime_error("the page tree disagrees with itself");
  m_pages.clear();
  for (const ScannedPage& page : *scanned)
    m_pages.push_back(page.object != QPDFObjGen() ? m_pdf->getObject(page.object)
                                                  : QPDFObjectHandle());
}

std::unique_ptr<QPDF> CDecidedPageSource::Copy(int index, DrawnFor purpose) {
  QPDFObjectHandle page = m_pages.at(static_cast<std::size_t>(index));
  // A number the engine gives no page of the tree, or a page qpdf would
  // list by recursing past the stack.
  if (!page.isDictionary()) throw std::runtime_error("the page cannot be copied");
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
