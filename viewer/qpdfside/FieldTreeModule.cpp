// The form-field reader: the signature fields of a form's whole field tree,
// and those whose widgets only the pages reach, read with qpdf.
#include "viewer/qpdfside/FieldTreeModule.h"
#include "viewer/document/SignedRange.h"
#include "viewer/qpdfside/PageTreeScan.h"
#include "viewer/qpdfside/QpdfInPlace.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "viewer/qpdfside/WidgetLooks.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <map>
#include <memory>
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

// A text field with the password flag (/Ff bit 14), from its inherited
// /FT and /Ff.
bool IsPasswordField(QPDFObjectHandle type, QPDFObjectHandle flags) {
  constexpr long long kPassword = 1 << 13;
  return type.isName() && type.getName() == "/Tx" && flags.isInteger() &&
         (flags.getIntValue() & kPassword) != 0;
}

// Whether a password widget's looks show anything but masks; a look qpdf
// cannot read is taken to show the secret.
bool ShownInClear(QPDFObjectHandle widget) {
  try {
    return PasswordShownInClear(widget);
  } catch (const std::exception&) {
    return true;
  }
}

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
//
// Pages and annotations that are no widget stay object numbers: qpdf keeps
// each object it builds until the document closes, and a long document's
// would fill the memory.
class PagePlaces {
 public:
  struct Entry {
    int page;
    int annot;
    QPDFObjGen pageObject;
    QPDFObjGen object;        // object 0 for an entry written into /Annots
    QPDFObjectHandle direct;  // that entry; null otherwise
    bool maybeWidget;         // false where its /Subtype names no widget
  };

  PagePlaces(QPDF& pdf, const unsigned char* data, std::size_t size) : m_pdf(pdf) {
    const auto pages = ScanPageTree(pdf, data, size);
    if (!pages) return;  // no numbering to trust: no widget gets a place
    for (std::size_t p = 0; p < pages->size(); ++p) {
      const ScannedPage& page = (*pages)[p];
      if (!page.hasAnnots || page.object == QPDFObjGen()) continue;
      if (page.annots) {
        AddScanned(static_cast<int>(p), page.object, *page.annots);
      } else {
        AddAnnots(static_cast<int>(p), page.object, pdf.getObjectByObjGen(page.object));
      }
    }
    std::sort(m_byObject.begin(), m_byObject.end());
  }

  // Every page's annotations, in page order.
  const std::vector<Entry>& Entries() const { return m_entries; }

  // The annotation an entry names, as qpdf's object.
  QPDFObjectHandle Annotation(const Entry& entry) const {
    return entry.object != QPDFObjGen() ? m_pdf.getObjectByObjGen(entry.object) : entry.direct;
  }

  // Every place of that widget object, with its rectangle, appended to out.
  // A widget that more than one page holds stays on the page its /P names
  // (where a page listed twice holds it twice, on both), or on none.
  void PlacesOf(QPDFObjectHandle widget, std::vector<Place>& out) const {
    if (!widget.isIndirect()) return;  // a direct object no page can hold as well
    const auto [first, last] = std::equal_range(
        m_byObject.begin(), m_byObject.end(), std::make_pair(widget.getObjGen(), std::size_t{0}),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (first == last) return;
    std::set<QPDFObjGen> holders;
    for (auto at = first; at != last; ++at) holders.insert(m_entries[at->second].pageObject);
    QPDFObjectHandle named = widget.getKey("/P");
    const QPDFObjGen page = named.isIndirect() ? named.getObjGen() : QPDFObjGen();
    for (auto at = first; at != last; ++at) {
      const Entry& entry = m_entries[at->second];
      if (holders.size() == 1 || entry.pageObject == page) out.push_back(PlaceOf(entry, widget));
    }
  }

  static Place PlaceOf(const Entry& entry, QPDFObjectHandle annot) {
    Place place{entry.page, entry.annot, {0, 0, 0, 0}};
    ReadRect(annot, place);
    return place;
  }

 private:
  void Add(Entry entry) {
    if (entry.object != QPDFObjGen()) m_byObject.emplace_back(entry.object, m_entries.size());
    m_entries.push_back(std::move(entry));
  }

  void AddScanned(int page, QPDFObjGen pageObject, const std::vector<ScannedAnnot>& annots) {
    for (std::size_t k = 0; k < annots.size(); ++k)
      Add({page, static_cast<int>(k), pageObject, annots[k].object, QPDFObjectHandle(),
           annots[k].maybeWidget});
  }

  void AddAnnots(int page, QPDFObjGen pageObject, QPDFObjectHandle object) {
    QPDFObjectHandle annots = object.getKey("/Annots");
    if (!annots.isArray()) return;
    for (int k = 0; k < annots.getArrayNItems(); ++k) {
      // Indirect entries stay unresolved here: most are no widget at all.
      QPDFObjectHandle annot = annots.getArrayItem(k);
      if (annot.isIndirect()) {
        Add({page, k, pageObject, annot.getObjGen(), QPDFObjectHandle(), true});
      } else {
        Add({page, k, pageObject, QPDFObjGen(), annot, true});
      }
    }
  }

  QPDF& m_pdf;
  std::vector<Entry> m_entries;
  // Annotation object and its entry, sorted: one entry or more per object.
  std::vector<std::pair<QPDFObjGen, std::size_t>> m_byObject;
};

// One field to hand on.
struct FoundField {
  bool isSignature = true;
  bool valueOnKid = false;     // value is a widget kid's (KidsValue)
  bool showsPassword = false;  // a password field whose looks need masking
  std::string name;
  int listedAt = -1;
  QPDFObjectHandle value = QPDFObjectHandle::newNull();
  std::vector<Place> widgets;
};

// The bytes qpdf reads the document from.
struct FileBytes {
  const unsigned char* data;
  std::size_t size;
};

// The value's /Contents as the file holds it where qpdf read it at the gap
// its /ByteRange leaves: qpdf decrypts the strings of an encrypted file,
// /Contents too unless its dictionary is /Type /Sig (a /DocTimeStamp's is
// decrypted), while every signer writes the value there in clear after
// hashing. Elsewhere qpdf's string, for the viewer to compare with the gap.
std::string ContentsOf(QPDFObjectHandle stored, const std::vector<long long>& range,
                       FileBytes file) {
  if (!stored.isString()) return {};
  if (range.size() == 4 && range[1] >= 0 && stored.getParsedOffset() == range[1]) {
    std::vector<int> clamped;
    for (long long v : range)
      clamped.push_back(static_cast<int>(std::clamp<long long>(v, -1, INT_MAX)));
    if (const auto asWritten = signedrange::GapValue(clamped, file.data, file.size))
      return std::string(asWritten->begin(), asWritten->end());
  }
  return stored.getStringValue();
}

void Emit(const FoundField& found, FileBytes file, OvidexSigFieldSink sink, void* context) {
  std::string contents, subFilter, reason, signingTime;
  std::vector<long long> range;
  QPDFObjectHandle value = found.value;
  if (value.isDictionary()) {
    QPDFObjectHandle array = value.getKey("/ByteRange");
    if (array.isArray()) {
      for (int i = 0; i < array.getArrayNItems(); ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        range.push_back(item.isInteger() ? item.getIntValue() : -1);
      }
    }
    contents = ContentsOf(value.getKey("/Contents"), range, file);
    QPDFObjectHandle filter = value.getKey("/SubFilter");
    if (filter.isName()) subFilter = filter.getName().substr(1);
    reason = TextOf(value.getKey("/Reason"));
    signingTime = TextOf(value.getKey("/M"));
  }
  OvidexSigField field{};
  field.isSignature = found.isSignature ? 1 : 0;
  field.valueOnKid = found.valueOnKid ? 1 : 0;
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
  field.showsPassword = found.showsPassword ? 1 : 0;
  sink(context, &field);
}

// Hands the fields to a sink: those of the tree walk as soon as each is
// found (so that a form of many thousand holds none of them meanwhile),
// those of the pages once every page is seen (a field may have widgets on
// many).
class FieldWalk {
 public:
  FieldWalk(PagePlaces& places, FileBytes file, OvidexSigFieldSink sink, void* context)
      : m_places(places), m_file(file), m_sink(sink), m_context(context) {}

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
      QPDFObjectHandle flags;
    };
    // The top-level fields go on the stack one at a time: a form of many
    // thousand fields listed side by side keeps one step of them at once.
    std::vector<Step> stack;
    const int topLevel = fields.getArrayNItems();
    for (int next = 0; next < topLevel || !stack.empty();) {
      if (stack.empty())
        stack.push_back({fields.getArrayItem(next++), -1, QPDFObjectHandle::newNull(),
                         QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()});
      Step step = std::move(stack.back());
      stack.pop_back();
      QPDFObjectHandle node = step.node;
      if (!node.isDictionary()) continue;
      // A field reached twice (or through a cycle) is one field.
      if (node.isIndirect() && !m_seen.insert(node.getObjGen()).second) continue;
      ++m_fieldCount;
      m_names.push_back({step.parentName, NamePart(node)});
      const int self = static_cast<int>(m_names.size()) - 1;
      QPDFObjectHandle type = node.hasKey("/FT") ? node.getKey("/FT") : step.type;
      QPDFObjectHandle value = node.hasKey("/V") ? node.getKey("/V") : step.value;
      QPDFObjectHandle flags = node.hasKey("/Ff") ? node.getKey("/Ff") : step.flags;
      std::size_t widgetKids = 0;
      const std::vector<QPDFObjectHandle> kids = Kids(node, true, &widgetKids);
      m_fieldCount += widgetKids;
      if (!kids.empty()) {
        for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
          stack.push_back({*kid, self, type, value, flags});
        continue;
      }
      if (IsSignatureType(type)) AddWalked(node, self, value);
      if (IsPasswordField(type, flags)) AddPassword(node, self);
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
      if (!entry.maybeWidget) continue;
      QPDFObjectHandle annot = m_places.Annotation(entry);
      if (!annot.isDictionary()) continue;
      if (annot.isIndirect() && placed.count(annot.getObjGen()) != 0) continue;
      QPDFObjectHandle subtype = annot.getKey("/Subtype");
      if (!subtype.isName() || subtype.getName() != "/Widget") continue;
      QPDFObjectHandle field = annot;
      if (!annot.hasKey("/T") && annot.getKey("/Parent").isDictionary())
        field = annot.getKey("/Parent");
      CountIfOnlyOnPages(annot, field);
      // A field the tree reached claims its widgets itself; one that does
      // not list this widget gets no second signature (nor a picture) here.
      if (field.isIndirect() && m_seen.count(field.getObjGen()) != 0) continue;
      if (IsPasswordField(InheritedFromParents(field, "/FT"), InheritedFromParents(field, "/Ff")) &&
          ShownInClear(annot)) {
        FoundField password;
        password.isSignature = false;
        password.showsPassword = true;
        password.name = NameFromParents(field);
        if (annot.isIndirect())
          m_places.PlacesOf(annot, password.widgets);
        else
          password.widgets.push_back(PagePlaces::PlaceOf(entry, annot));
        m_found.push_back(std::move(password));
        continue;
      }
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
        SetValue(found, field.getKey("/V"), field);
        m_found.push_back(std::move(found));
      }
      if (annot.isIndirect()) {
        placed.insert(annot.getObjGen());
        m_places.PlacesOf(annot, m_found[at].widgets);
      } else {
        m_found[at].widgets.push_back(PagePlaces::PlaceOf(entry, annot));
      }
    }
  }

  // Hands on the fields the pages walk found.
  void EmitPageFields() const {
    for (const FoundField& found : m_found) Emit(found, m_file, m_sink, m_context);
  }

  // Every field and kid the tree walk reached (each once), and every widget
  // the pages hold beyond them: the size of the form a reader of the whole
  // form builds.
  std::size_t FieldCount() const { return m_fieldCount; }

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
  // field's widgets. others, where given, counts the dictionaries left out.
  static std::vector<QPDFObjectHandle> Kids(QPDFObjectHandle node, bool fields,
                                            std::size_t* others = nullptr) {
    std::vector<QPDFObjectHandle> kids;
    QPDFObjectHandle array = node.getKey("/Kids");
    if (!array.isArray()) return kids;
    for (int i = 0; i < array.getArrayNItems(); ++i) {
      QPDFObjectHandle kid = array.getArrayItem(i);
      if (IsFieldNode(kid) == fields) {
        kids.push_back(kid);
      } else if (others != nullptr && kid.isDictionary()) {
        ++*others;
      }
    }
    return kids;
  }

  // The value a signer put on one of the field's widget kids rather than
  // on the field (poppler's writes it on the first): the first /V among the
  // kids its /Kids lists that are no fields; null when none has one. A
  // widget that only names the field as its /Parent is no kid of it.
  static QPDFObjectHandle KidsValue(QPDFObjectHandle field) {
    for (QPDFObjectHandle kid : Kids(field, false)) {
      if (kid.isDictionary() && kid.hasKey("/V")) return kid.getKey("/V");
    }
    return QPDFObjectHandle::newNull();
  }

  // Counts a widget of the pages (its field given) that the tree walk did
  // not count: neither a field it reached nor a kid such a field lists.
  void CountIfOnlyOnPages(QPDFObjectHandle widget, QPDFObjectHandle field) {
    if (widget.isIndirect()) {
      if (m_seen.count(widget.getObjGen()) != 0 ||
          !m_countedOnPages.insert(widget.getObjGen()).second)
        return;
      if (!field.isSameObjectAs(widget) && field.isIndirect() &&
          m_seen.count(field.getObjGen()) != 0 && ListsKid(field, widget))
        return;
    }
    ++m_fieldCount;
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

  // The field's value: its own (or inherited) where it has one, else its
  // widget kids'.
  static void SetValue(FoundField& found, QPDFObjectHandle value, QPDFObjectHandle field) {
    found.value = value.isNull() ? KidsValue(field) : value;
    found.valueOnKid = value.isNull() && !found.value.isNull();
  }

  void AddWalked(QPDFObjectHandle node, int nameIndex, QPDFObjectHandle value) {
    FoundField found;
    SetValue(found, value, node);
    found.name = NameOf(nameIndex);
    if (node.isIndirect() && node.getKey("/FT").isName()) {
      const auto listed = m_listed.find(node.getObjGen());
      if (listed != m_listed.end()) found.listedAt = listed->second;
    }
    if (found.listedAt >= 0) m_emittedAt.insert(found.listedAt);
    // The field is its own widget, or its kids that are no fields are.
    m_places.PlacesOf(node, found.widgets);
    for (const QPDFObjectHandle& kid : Kids(node, false)) m_places.PlacesOf(kid, found.widgets);
    Emit(found, m_file, m_sink, m_context);
  }

  // A password field whose widgets' looks need masking, with their places.
  void AddPassword(QPDFObjectHandle node, int nameIndex) {
    FoundField found;
    found.isSignature = false;
    found.showsPassword = true;
    std::vector<QPDFObjectHandle> widgets = Kids(node, false);
    if (widgets.empty()) widgets.push_back(node);
    for (const QPDFObjectHandle& widget : widgets)
      if (ShownInClear(widget)) m_places.PlacesOf(widget, found.widgets);
    if (found.widgets.empty()) return;
    found.name = NameOf(nameIndex);
    Emit(found, m_file, m_sink, m_context);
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
      Emit(other, m_file, m_sink, m_context);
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
  FileBytes m_file;
  OvidexSigFieldSink m_sink;
  void* m_context;
  std::set<QPDFObjGen> m_seen;
  std::map<QPDFObjGen, int> m_listed;
  std::set<int> m_emittedAt;
  std::vector<NameNode> m_names;
  std::map<std::string, std::map<QPDFObjGen, QPDFObjectHandle>> m_inherited;
  std::map<QPDFObjGen, std::set<QPDFObjGen>> m_kidsOf;
  std::vector<FoundField> m_found;
  std::size_t m_fieldCount = 0;
  std::set<QPDFObjGen> m_countedOnPages;
};

}  // namespace

int ovidex_read_signature_fields(const unsigned char* data, size_t size, const char* password,
                                 int fd, OvidexSigFieldSink sink, void* context, size_t* fieldCount,
                                 OvidexObjectCountSink objects) {
  if (data == nullptr || size == 0 || sink == nullptr) return 0;
  try {
    const std::unique_ptr<QPDF> opened =
        OpenInPlace(data, size, password != nullptr ? password : "", fd);
    QPDF& pdf = *opened;
    if (objects != nullptr) objects(context, pdf.getXRefTable().size());
    PagePlaces places(pdf, data, size);
    FieldWalk walk(places, {data, size}, sink, context);
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : form;
    if (fields.isArray()) walk.WalkTree(fields);
    walk.WalkPages();
    walk.EmitPageFields();
    if (fieldCount != nullptr) *fieldCount = walk.FieldCount();
    sink(context, nullptr);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
