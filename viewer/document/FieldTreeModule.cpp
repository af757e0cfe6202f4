// The form-field reader: the signature fields of a form's whole field tree,
// and those whose widgets only the pages reach, read with qpdf.
#include "viewer/document/FieldTreeModule.h"
#include "viewer/document/PageTreeScan.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A name keeps the last parts of its field's path: names only label a
// signature (its widgets are found by place), and a path of many thousand
// levels must not cost as many steps for every field below it.
constexpr int kMaxNameSteps = 256;

using Place = OvidexWidgetPlace;

bool IsFieldNode(QPDFObjectHandle node) {
  return node.isDictionary() && (node.hasKey("/T") || node.hasKey("/Kids"));
}

bool IsSignatureType(QPDFObjectHandle type) { return type.isName() && type.getName() == "/Sig"; }

std::string TextOf(QPDFObjectHandle value) {
  return value.isString() ? value.getUTF8Value() : std::string();
}

// The name part a field adds to its children's names; none without /T.
std::string NamePart(QPDFObjectHandle node) { return TextOf(node.getKey("/T")); }

std::string Joined(const std::vector<std::string>& partsFromLeaf) {
  std::string name;
  for (auto part = partsFromLeaf.rbegin(); part != partsFromLeaf.rend(); ++part) {
    if (part->empty()) continue;
    name += name.empty() ? *part : "." + *part;
  }
  return name;
}

void ReadRect(QPDFObjectHandle annot, Place& place) {
  QPDFObjectHandle rect = annot.isDictionary() ? annot.getKey("/Rect") : annot;
  if (!rect.isArray() || rect.getArrayNItems() != 4) return;
  for (int i = 0; i < 4; ++i) {
    double value = 0;
    if (rect.getArrayItem(i).getValueAsNumber(value)) place.rect[i] = value;
  }
}

// Where the engine's pages hold each annotation: page number and position
// in /Annots, as the engine counts them (PageTreeScan.h). Every page's
// /Annots is read, so that widgets no field of the tree reaches are found
// too. A widget is found by the object it is, never by where its /P points:
// a widget no page of the engine holds has no place at all.
class PagePlaces {
 public:
  struct Entry {
    int page;
    int annot;
    QPDFObjGen pageObject;
    QPDFObjectHandle object;
  };

  PagePlaces(QPDF& pdf, const unsigned char* data, std::size_t size) {
    // Only the pages with /Annots become qpdf's objects here.
    const auto pages = ScanPageTree(pdf, data, size);
    if (!pages) return;  // no numbering to trust: no widget gets a place
    for (std::size_t p = 0; p < pages->size(); ++p) {
      const ScannedPage& page = (*pages)[p];
      if (page.hasAnnots && page.object != QPDFObjGen())
        AddAnnots(static_cast<int>(p), page.object, pdf.getObjectByObjGen(page.object));
    }
  }

  // Every page's annotations, in page order.
  const std::vector<Entry>& Entries() const { return m_entries; }

  // Every place of that widget object, with its rectangle, appended to out.
  // A widget that more than one page holds stays on the page its /P names
  // (where a page listed twice holds it twice, on both), or on none.
  void PlacesOf(QPDFObjectHandle widget, std::vector<Place>& out) const {
    if (!widget.isIndirect()) return;  // a direct object no page can hold as well
    const auto found = m_byObject.find(widget.getObjGen());
    if (found == m_byObject.end()) return;
    std::set<QPDFObjGen> holders;
    for (std::size_t at : found->second) holders.insert(m_entries[at].pageObject);
    QPDFObjectHandle named = widget.getKey("/P");
    const QPDFObjGen page = named.isIndirect() ? named.getObjGen() : QPDFObjGen();
    for (std::size_t at : found->second) {
      if (holders.size() == 1 || m_entries[at].pageObject == page)
        out.push_back(PlaceOf(m_entries[at]));
    }
  }

  static Place PlaceOf(const Entry& entry) {
    Place place{entry.page, entry.annot, {0, 0, 0, 0}};
    ReadRect(entry.object, place);
    return place;
  }

 private:
  void AddAnnots(int page, QPDFObjGen pageObject, QPDFObjectHandle object) {
    QPDFObjectHandle annots = object.getKey("/Annots");
    if (!annots.isArray()) return;
    for (int k = 0; k < annots.getArrayNItems(); ++k) {
      // Indirect entries stay unresolved here: most are no widget at all.
      QPDFObjectHandle annot = annots.getArrayItem(k);
      m_entries.push_back({page, k, pageObject, annot});
      if (annot.isIndirect()) m_byObject[annot.getObjGen()].push_back(m_entries.size() - 1);
    }
  }

  std::vector<Entry> m_entries;
  std::map<QPDFObjGen, std::vector<std::size_t>> m_byObject;
};

// One field to hand on, once the walks are done.
struct FoundField {
  bool isSignature = true;
  std::string name;
  int listedAt = -1;
  QPDFObjectHandle value = QPDFObjectHandle::newNull();
  std::vector<Place> widgets;
};

class FieldWalk {
 public:
  explicit FieldWalk(PagePlaces& places) : m_places(places) {}

  // The tree below /Fields, depth first in array order, on a stack of its
  // own: a tree of any depth takes memory by its fields, never the call
  // stack. The entries inherited from above (/FT, /V) travel down with it.
  void WalkTree(QPDFObjectHandle fields) {
    NoteListed(fields);
    struct Step {
      QPDFObjectHandle node;
      int parentName;  // index in m_names, -1 at the top
      QPDFObjectHandle type;
      QPDFObjectHandle value;
    };
    std::vector<Step> stack;
    for (int i = fields.getArrayNItems() - 1; i >= 0; --i)
      stack.push_back(
          {fields.getArrayItem(i), -1, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()});
    while (!stack.empty()) {
      Step step = std::move(stack.back());
      stack.pop_back();
      QPDFObjectHandle node = step.node;
      if (!node.isDictionary()) continue;
      // A field reached twice (or through a cycle) is one field.
      if (node.isIndirect() && !m_seen.insert(node.getObjGen()).second) continue;
      m_names.push_back({step.parentName, NamePart(node)});
      const int self = static_cast<int>(m_names.size()) - 1;
      QPDFObjectHandle type = node.hasKey("/FT") ? node.getKey("/FT") : step.type;
      QPDFObjectHandle value = node.hasKey("/V") ? node.getKey("/V") : step.value;
      const std::vector<QPDFObjectHandle> kids = Kids(node, true);
      if (!kids.empty()) {
        for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
          stack.push_back({*kid, self, type, value});
        continue;
      }
      if (IsSignatureType(type)) AddWalked(node, self, value);
    }
    AddOtherListed(fields);
  }

  // Signature widgets on the pages whose field the tree does not reach:
  // each such field once, with every place of its widgets. A widget with
  // its own /T is a field of its own, and one without is a widget of the
  // field above it only where that field's /Kids lists it. Such a field
  // holds only its own /V: one that hangs below a signed field by /Parent
  // alone is not signed by it.
  void WalkPages() {
    std::map<QPDFObjGen, std::size_t> fieldAt;  // field object -> m_found
    std::set<QPDFObjGen> placed;                // widgets already placed
    for (const PagePlaces::Entry& entry : m_places.Entries()) {
      QPDFObjectHandle annot = entry.object;
      if (!annot.isDictionary()) continue;
      if (annot.isIndirect() && placed.count(annot.getObjGen()) != 0) continue;
      QPDFObjectHandle subtype = annot.getKey("/Subtype");
      if (!subtype.isName() || subtype.getName() != "/Widget") continue;
      QPDFObjectHandle field = annot;
      if (!annot.hasKey("/T") && annot.getKey("/Parent").isDictionary())
        field = annot.getKey("/Parent");
      // A field the tree reached claims its widgets itself; one that does
      // not list this widget gets no second signature (nor a picture) here.
      if (field.isIndirect() && m_seen.count(field.getObjGen()) != 0) continue;
      if (!field.isSameObjectAs(annot) && !ListsKid(field, annot)) continue;
      if (!IsSignatureType(InheritedFromParents(field, "/FT"))) continue;
      std::size_t at = m_found.size();
      if (field.isIndirect()) {
        const auto known = fieldAt.emplace(field.getObjGen(), at);
        at = known.first->second;
      }
      if (at == m_found.size()) {
        FoundField found;
        found.name = NameFromParents(field);
        found.value = field.getKey("/V");
        m_found.push_back(std::move(found));
      }
      if (annot.isIndirect()) {
        placed.insert(annot.getObjGen());
        m_places.PlacesOf(annot, m_found[at].widgets);
      } else {
        m_found[at].widgets.push_back(PagePlaces::PlaceOf(entry));
      }
    }
  }

  const std::vector<FoundField>& Found() const { return m_found; }

 private:
  struct NameNode {
    int parent;
    std::string part;
  };

  // Where /Fields lists each of its fields, before any walk reaches them.
  void NoteListed(QPDFObjectHandle fields) {
    for (int i = 0; i < fields.getArrayNItems(); ++i) {
      QPDFObjectHandle field = fields.getArrayItem(i);
      if (field.isIndirect()) m_listed.emplace(field.getObjGen(), i);
    }
  }

  // Kids that are fields themselves (fields true), or the others: the
  // field's widgets.
  static std::vector<QPDFObjectHandle> Kids(QPDFObjectHandle node, bool fields) {
    std::vector<QPDFObjectHandle> kids;
    QPDFObjectHandle array = node.getKey("/Kids");
    if (!array.isArray()) return kids;
    for (int i = 0; i < array.getArrayNItems(); ++i) {
      QPDFObjectHandle kid = array.getArrayItem(i);
      if (IsFieldNode(kid) == fields) kids.push_back(kid);
    }
    return kids;
  }

  // Whether field's /Kids lists that widget; each field's kids are
  // gathered once, however many widgets ask.
  bool ListsKid(QPDFObjectHandle field, QPDFObjectHandle widget) {
    if (!field.isIndirect() || !widget.isIndirect()) return false;
    auto listed = m_kidsOf.find(field.getObjGen());
    if (listed == m_kidsOf.end()) {
      std::set<QPDFObjGen> kids;
      QPDFObjectHandle array = field.getKey("/Kids");
      for (int i = 0; array.isArray() && i < array.getArrayNItems(); ++i) {
        QPDFObjectHandle kid = array.getArrayItem(i);
        if (kid.isIndirect()) kids.insert(kid.getObjGen());
      }
      listed = m_kidsOf.emplace(field.getObjGen(), std::move(kids)).first;
    }
    return listed->second.count(widget.getObjGen()) != 0;
  }

  void AddWalked(QPDFObjectHandle node, int nameIndex, QPDFObjectHandle value) {
    FoundField found;
    found.value = value;
    found.name = NameOf(nameIndex);
    if (node.isIndirect() && node.getKey("/FT").isName()) {
      const auto listed = m_listed.find(node.getObjGen());
      if (listed != m_listed.end()) found.listedAt = listed->second;
    }
    if (found.listedAt >= 0) m_emittedAt.insert(found.listedAt);
    // The field is its own widget, or its kids that are no fields are.
    m_places.PlacesOf(node, found.widgets);
    for (const QPDFObjectHandle& kid : Kids(node, false)) m_places.PlacesOf(kid, found.widgets);
    m_found.push_back(std::move(found));
  }

  // The entries of /Fields with their own /FT /Sig that the walk did not
  // find to be signatures.
  void AddOtherListed(QPDFObjectHandle fields) {
    for (int i = 0; i < fields.getArrayNItems(); ++i) {
      if (m_emittedAt.count(i) != 0) continue;
      QPDFObjectHandle entry = fields.getArrayItem(i);
      if (!entry.isDictionary() || !IsSignatureType(entry.getKey("/FT"))) continue;
      FoundField other;
      other.isSignature = false;
      other.listedAt = i;
      m_found.push_back(std::move(other));
    }
  }

  std::string NameOf(int index) const {
    std::vector<std::string> parts;
    for (int steps = 0; index >= 0 && steps < kMaxNameSteps; ++steps) {
      parts.push_back(m_names[static_cast<std::size_t>(index)].part);
      index = m_names[static_cast<std::size_t>(index)].parent;
    }
    return Joined(parts);
  }

  // The value of key on node or, when it has none, on the nearest field
  // above it through /Parent; cycles are cut. Each object's answer is kept,
  // so fields below one long chain climb it once between them.
  QPDFObjectHandle InheritedFromParents(QPDFObjectHandle node, const std::string& key) {
    std::map<QPDFObjGen, QPDFObjectHandle>& known = m_inherited[key];
    std::vector<QPDFObjGen> climbed;
    std::set<QPDFObjGen> onPath;
    QPDFObjectHandle found = QPDFObjectHandle::newNull();
    while (node.isDictionary()) {
      if (node.isIndirect()) {
        const auto memo = known.find(node.getObjGen());
        if (memo != known.end()) {
          found = memo->second;
          break;
        }
        if (!onPath.insert(node.getObjGen()).second) break;
        climbed.push_back(node.getObjGen());
      }
      if (node.hasKey(key)) {
        found = node.getKey(key);
        break;
      }
      node = node.getKey("/Parent");
    }
    for (const QPDFObjGen& object : climbed) known.emplace(object, found);
    return found;
  }

  static std::string NameFromParents(QPDFObjectHandle node) {
    std::vector<std::string> parts;
    std::set<QPDFObjGen> onPath;
    for (int steps = 0; steps < kMaxNameSteps && node.isDictionary(); ++steps) {
      if (node.isIndirect() && !onPath.insert(node.getObjGen()).second) break;
      parts.push_back(NamePart(node));
      node = node.getKey("/Parent");
    }
    return Joined(parts);
  }

  PagePlaces& m_places;
  std::set<QPDFObjGen> m_seen;
  std::map<QPDFObjGen, int> m_listed;
  std::set<int> m_emittedAt;
  std::vector<NameNode> m_names;
  std::map<std::string, std::map<QPDFObjGen, QPDFObjectHandle>> m_inherited;
  std::map<QPDFObjGen, std::set<QPDFObjGen>> m_kidsOf;
  std::vector<FoundField> m_found;
};

void Emit(const FoundField& found, OvidexSigFieldSink sink, void* context) {
  std::string contents, subFilter, reason, signingTime;
  std::vector<long long> range;
  QPDFObjectHandle value = found.value;
  if (value.isDictionary()) {
    QPDFObjectHandle stored = value.getKey("/Contents");
    if (stored.isString()) contents = stored.getStringValue();
    QPDFObjectHandle array = value.getKey("/ByteRange");
    if (array.isArray()) {
      for (int i = 0; i < array.getArrayNItems(); ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        range.push_back(item.isInteger() ? item.getIntValue() : -1);
      }
    }
    QPDFObjectHandle filter = value.getKey("/SubFilter");
    if (filter.isName()) subFilter = filter.getName().substr(1);
    reason = TextOf(value.getKey("/Reason"));
    signingTime = TextOf(value.getKey("/M"));
  }
  OvidexSigField field{};
  field.isSignature = found.isSignature ? 1 : 0;
  field.name = found.name.c_str();
  field.listedAt = found.listedAt;
  field.contents = reinterpret_cast<const unsigned char*>(contents.data());
  field.contentsLength = contents.size();
  field.byteRange = range.data();
  field.byteRangeCount = range.size();
  field.subFilter = subFilter.c_str();
  field.reason = reason.c_str();
  field.signingTime = signingTime.c_str();
  field.widgets = found.widgets.data();
  field.widgetCount = found.widgets.size();
  sink(context, &field);
}

}  // namespace

int ovidex_read_signature_fields(const unsigned char* data, size_t size, const char* password,
                                 OvidexSigFieldSink sink, void* context) {
  if (data == nullptr || size == 0 || sink == nullptr) return 0;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("document", reinterpret_cast<const char*>(data), size,
                          password != nullptr ? password : "");
    PagePlaces places(pdf, data, size);
    FieldWalk walk(places);
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : form;
    if (fields.isArray()) walk.WalkTree(fields);
    walk.WalkPages();
    for (const FoundField& found : walk.Found()) Emit(found, sink, context);
    sink(context, nullptr);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
