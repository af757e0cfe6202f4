// The form-field reader module: the signature fields of a form's whole field
// tree, read with qpdf.
#include "viewer/document/FieldTreeModule.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <climits>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Deeper trees (or /Parent chains) are cut there: no real form nests so far.
constexpr int kMaxDepth = 32;

bool IsFieldNode(QPDFObjectHandle node) {
  return node.isDictionary() && (node.hasKey("/T") || node.hasKey("/Kids"));
}

// The value of key on node or, when it has none, on the nearest field above it
// through /Parent: the inheritable entries (/FT, /V).
QPDFObjectHandle Inherited(QPDFObjectHandle node, const std::string& key) {
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < kMaxDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    if (node.hasKey(key)) return node.getKey(key);
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

// The names of node and of every field above it, joined by "." from the top;
// a field without /T adds no part.
std::string FullName(QPDFObjectHandle node) {
  std::set<QPDFObjGen> seen;
  std::string name;
  for (int depth = 0; depth < kMaxDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    QPDFObjectHandle part = node.getKey("/T");
    if (part.isString()) {
      const std::string text = part.getUTF8Value();
      name = name.empty() ? text : text + "." + name;
    }
    node = node.getKey("/Parent");
  }
  return name;
}

std::string TextOf(QPDFObjectHandle value) {
  return value.isString() ? value.getUTF8Value() : std::string();
}

// Kids that are fields themselves; the others are the field's widgets.
std::vector<QPDFObjectHandle> FieldKids(QPDFObjectHandle node) {
  std::vector<QPDFObjectHandle> kids;
  QPDFObjectHandle array = node.getKey("/Kids");
  if (!array.isArray()) return kids;
  for (int i = 0; i < array.getArrayNItems(); ++i) {
    QPDFObjectHandle kid = array.getArrayItem(i);
    if (IsFieldNode(kid)) kids.push_back(kid);
  }
  return kids;
}

// The 0-based position of page in the document's page tree, counted up its
// /Parent chain (the pages before it in each /Kids: one for a page, /Count
// for a subtree), so that only the nodes before it are read, not every
// page; -1 when the chain does not lead to the catalogue's /Pages.
int PageIndex(QPDF& pdf, QPDFObjectHandle page) {
  QPDFObjGen root = pdf.getRoot().getKey("/Pages").getObjGen();
  long long index = 0;
  QPDFObjectHandle node = page;
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < kMaxDepth && node.isDictionary() && node.isIndirect(); ++depth) {
    if (!seen.insert(node.getObjGen()).second) return -1;
    if (node.getObjGen() == root) return index <= INT_MAX ? static_cast<int>(index) : -1;
    QPDFObjectHandle parent = node.getKey("/Parent");
    QPDFObjectHandle kids = parent.isDictionary() ? parent.getKey("/Kids") : parent;
    if (!kids.isArray()) return -1;
    int at = 0;
    for (; at < kids.getArrayNItems(); ++at) {
      QPDFObjectHandle kid = kids.getArrayItem(at);
      if (kid.getObjGen() == node.getObjGen()) break;
      if (!kid.isDictionary() || !kid.hasKey("/Kids")) {
        ++index;
        continue;
      }
      QPDFObjectHandle count = kid.getKey("/Count");
      if (!count.isInteger() || count.getIntValue() < 0) return -1;
      index += count.getIntValue();
    }
    if (at == kids.getArrayNItems()) return -1;
    node = parent;
  }
  return -1;
}

class FieldWalk {
 public:
  FieldWalk(QPDF& pdf, OvidexSigFieldSink sink, void* context)
      : m_pdf(pdf), m_sink(sink), m_context(context) {}

  // Where /Fields lists each of its fields, before any walk reaches them.
  void NoteListed(QPDFObjectHandle fields) {
    for (int i = 0; i < fields.getArrayNItems(); ++i) {
      QPDFObjectHandle field = fields.getArrayItem(i);
      if (field.isIndirect()) m_listed.emplace(field.getObjGen(), i);
    }
  }

  // The entries of /Fields with their own /FT /Sig that the walk did not
  // hand on as signatures.
  void EmitOtherListed(QPDFObjectHandle fields) {
    for (int i = 0; i < fields.getArrayNItems(); ++i) {
      if (m_emittedAt.count(i) != 0) continue;
      QPDFObjectHandle type = fields.getArrayItem(i).isDictionary()
                                  ? fields.getArrayItem(i).getKey("/FT")
                                  : QPDFObjectHandle::newNull();
      if (!type.isName() || type.getName() != "/Sig") continue;
      OvidexSigField entry{};
      entry.name = "";
      entry.listedAt = i;
      entry.subFilter = entry.reason = entry.signingTime = "";
      entry.pageCount = 0;
      m_sink(m_context, &entry);
    }
  }

  void Visit(QPDFObjectHandle node, int listedAt, int depth) {
    if (!node.isDictionary() || depth >= kMaxDepth) return;
    // A field reached twice (or through a cycle) is one field.
    if (node.isIndirect() && !m_seen.insert(node.getObjGen()).second) return;
    const std::vector<QPDFObjectHandle> kids = FieldKids(node);
    if (!kids.empty()) {
      for (const QPDFObjectHandle& kid : kids) Visit(kid, -1, depth + 1);
      return;
    }
    QPDFObjectHandle type = Inherited(node, "/FT");
    if (!type.isName() || type.getName() != "/Sig") return;
    if (node.isIndirect()) {
      const auto listed = m_listed.find(node.getObjGen());
      listedAt = listed != m_listed.end() ? listed->second : -1;
    }
    Emit(node, node.getKey("/FT").isName() ? listedAt : -1);
  }

 private:
  // The pages of the field's widgets (itself, or its kids that are none),
  // each the page its /P names and whose /Annots lists it; nullopt when a
  // widget's page cannot be told so.
  std::optional<std::vector<int>> WidgetPages(QPDFObjectHandle node) const {
    std::vector<QPDFObjectHandle> widgets;
    if (node.hasKey("/Rect")) widgets.push_back(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i) {
      if (!IsFieldNode(kids.getArrayItem(i))) widgets.push_back(kids.getArrayItem(i));
    }
    std::vector<int> pages;
    for (QPDFObjectHandle widget : widgets) {
      QPDFObjectHandle page = widget.getKey("/P");
      if (!widget.isIndirect() || !page.isDictionary() || !page.isIndirect()) return std::nullopt;
      const PageFacts& facts = FactsOf(page);
      if (facts.index < 0 || facts.annots.count(widget.getObjGen()) == 0) return std::nullopt;
      pages.push_back(facts.index);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
  }

  // A page's position and the annotations its /Annots lists, read once per
  // page however many widgets name it.
  struct PageFacts {
    int index = -1;
    std::set<QPDFObjGen> annots;
  };
  const PageFacts& FactsOf(QPDFObjectHandle page) const {
    const auto known = m_pages.find(page.getObjGen());
    if (known != m_pages.end()) return known->second;
    PageFacts facts;
    facts.index = PageIndex(m_pdf, page);
    QPDFObjectHandle annots = page.getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i)
      facts.annots.insert(annots.getArrayItem(i).getObjGen());
    return m_pages.emplace(page.getObjGen(), std::move(facts)).first->second;
  }

  void Emit(QPDFObjectHandle node, int listedAt) {
    const std::string name = FullName(node);
    QPDFObjectHandle value = Inherited(node, "/V");
    std::string contents, subFilter, reason, signingTime;
    std::vector<long long> range;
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
    if (listedAt >= 0) m_emittedAt.insert(listedAt);
    OvidexSigField field{};
    field.isSignature = 1;
    field.name = name.c_str();
    field.listedAt = listedAt;
    field.contents = reinterpret_cast<const unsigned char*>(contents.data());
    field.contentsLength = contents.size();
    field.byteRange = range.data();
    field.byteRangeCount = range.size();
    field.subFilter = subFilter.c_str();
    field.reason = reason.c_str();
    field.signingTime = signingTime.c_str();
    const std::optional<std::vector<int>> pages = WidgetPages(node);
    field.pages = pages ? pages->data() : nullptr;
    field.pageCount = pages ? pages->size() : static_cast<size_t>(-1);
    m_sink(m_context, &field);
  }

  QPDF& m_pdf;
  mutable std::map<QPDFObjGen, PageFacts> m_pages;
  OvidexSigFieldSink m_sink;
  void* m_context;
  std::set<QPDFObjGen> m_seen;
  std::map<QPDFObjGen, int> m_listed;
  std::set<int> m_emittedAt;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ovidex_read_signature_fields(
    const unsigned char* data, size_t size, const char* password, OvidexSigFieldSink sink,
    void* context) {
  if (data == nullptr || size == 0 || sink == nullptr) return 0;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("document", reinterpret_cast<const char*>(data), size,
                          password != nullptr ? password : "");
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    QPDFObjectHandle fields = form.isDictionary() ? form.getKey("/Fields") : form;
    if (!fields.isArray()) return 1;
    FieldWalk walk(pdf, sink, context);
    walk.NoteListed(fields);
    for (int i = 0; i < fields.getArrayNItems(); ++i) walk.Visit(fields.getArrayItem(i), i, 0);
    walk.EmitOtherListed(fields);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
