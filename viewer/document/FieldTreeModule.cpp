// The form-field reader module: the signature fields of a form's whole field
// tree, read with qpdf.
#include "viewer/document/FieldTreeModule.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <map>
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

class FieldWalk {
 public:
  FieldWalk(OvidexSigFieldSink sink, void* context) : m_sink(sink), m_context(context) {}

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
    m_sink(m_context, &field);
  }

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
    FieldWalk walk(sink, context);
    walk.NoteListed(fields);
    for (int i = 0; i < fields.getArrayNItems(); ++i) walk.Visit(fields.getArrayItem(i), i, 0);
    walk.EmitOtherListed(fields);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
