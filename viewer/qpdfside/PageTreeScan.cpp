#include "viewer/qpdfside/PageTreeScan.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using Token = QPDFTokenizer::Token;
using Type = QPDFTokenizer::token_type_e;

// Reads the tokens of one input from where it stands.
class Tokens {
 public:
  explicit Tokens(std::shared_ptr<InputSource> input) : m_input(std::move(input)) {
    m_tokenizer.allowEOF();
  }

  Token Next() { return m_tokenizer.readToken(m_input, "page tree", true); }

  bool NextInteger(long long& value) { return IntegerOf(Next(), value); }

  // After an integer: whether "generation R" follows, making it a
  // reference; the input stays where it was when it does not.
  bool SkipReferenceTail(long long* generation = nullptr) {
    const qpdf_offset_t at = m_input->tell();
    long long read = 0;
    if (NextInteger(read) && IsWord(Next(), "R")) {
      if (generation != nullptr) *generation = read;
      return true;
    }
    m_input->seek(at, SEEK_SET);
    return false;
  }

  static bool IntegerOf(const Token& token, long long& value) {
    if (token.getType() != Type::tt_integer) return false;
    std::string digits = token.getValue();
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
  }

  static bool IsWord(const Token& token, const char* word) {
    return token.getType() == Type::tt_word && token.getValue() == word;
  }

 private:
  std::shared_ptr<InputSource> m_input;
  QPDFTokenizer m_tokenizer;
};

// What the engine's walk reads of one dictionary of the tree; Kid is how a
// source names a kid.
template <typename Kid>
struct NodeFacts {
  bool hasKids = false;    // the key /Kids, whatever its value
  bool kidsArray = false;  // /Kids is an array
  std::vector<Kid> kids;
  long long count = 0;     // /Count as the engine reads it: 0 unless an integer
  bool countKnown = true;  // false where the engine might read it otherwise
  std::string type;        // /Type's name
  bool hasAnnots = false;
  // /Annots where it reads plainly: its references (annotsRead), or the one
  // reference to the array (annotsArray, else object 0).
  bool annotsRead = false;
  std::vector<QPDFObjGen> annots;
  QPDFObjGen annotsArray;
};

// What a source answers for a kid.
enum class Read { kDictionary, kNone, kUnreadable };

// The rest of a dictionary or array whose opening token was read.
bool SkipNested(Tokens& tokens) {
  for (int depth = 1; depth > 0;) {
    switch (tokens.Next().getType()) {
      case Type::tt_dict_open:
      case Type::tt_array_open:
        ++depth;
        break;
      case Type::tt_dict_close:
      case Type::tt_array_close:
        --depth;
        break;
      case Type::tt_bad:
      case Type::tt_eof:
        return false;
      default:
        break;
    }
  }
  return true;
}

// One value, its first token already read.
bool SkipValue(Tokens& tokens, const Token& first) {
  switch (first.getType()) {
    case Type::tt_dict_open:
    case Type::tt_array_open:
      return SkipNested(tokens);
    case Type::tt_integer:
      tokens.SkipReferenceTail();
      return true;
    case Type::tt_name:
    case Type::tt_string:
    case Type::tt_real:
    case Type::tt_bool:
    case Type::tt_null:
      return true;
    default:
      return false;
  }
}

// An object number and generation as qpdf takes them.
bool IsObjectId(long long number, long long generation) {
  return number > 0 && number <= INT_MAX && generation >= 0 && generation <= INT_MAX;
}

// A direct array of references, and nothing else.
bool ReadReferences(Tokens& tokens, std::vector<QPDFObjGen>& out) {
  if (tokens.Next().getType() != Type::tt_array_open) return false;
  for (;;) {
    const Token token = tokens.Next();
    if (token.getType() == Type::tt_array_close) return true;
    long long number = 0, generation = 0;
    if (!Tokens::IntegerOf(token, number) || !tokens.NextInteger(generation) ||
        !Tokens::IsWord(tokens.Next(), "R") || !IsObjectId(number, generation))
      return false;
    out.emplace_back(static_cast<int>(number), static_cast<int>(generation));
  }
}

// The rest of an array whose opening token was read, skipped as
// SkipNested skips it; plain tells whether it held references only, which
// are then in out.
bool ReadAnnotsArray(Tokens& tokens, std::vector<QPDFObjGen>& out, bool& plain) {
  plain = true;
  for (;;) {
    const Token token = tokens.Next();
    switch (token.getType()) {
      case Type::tt_array_close:
        return true;
      case Type::tt_dict_close:
        plain = false;
        return true;
      case Type::tt_bad:
      case Type::tt_eof:
        return false;
      case Type::tt_dict_open:
      case Type::tt_array_open:
        plain = false;
        if (!SkipNested(tokens)) return false;
        continue;
      default:
        break;
    }
    long long number = 0, generation = 0;
    if (Tokens::IntegerOf(token, number) && tokens.SkipReferenceTail(&generation) &&
        IsObjectId(number, generation)) {
      out.emplace_back(static_cast<int>(number), static_cast<int>(generation));
    } else {
      plain = false;
    }
  }
}

// /Annots's value, its first token read (as SkipValue would skip it).
bool ReadAnnotsValue(Tokens& tokens, const Token& value, NodeFacts<QPDFObjGen>& facts) {
  if (value.getType() == Type::tt_array_open) {
    bool plain = false;
    if (!ReadAnnotsArray(tokens, facts.annots, plain)) return false;
    facts.annotsRead = plain;
    if (!plain) facts.annots.clear();
    return true;
  }
  long long number = 0, generation = 0;
  if (Tokens::IntegerOf(value, number) && tokens.SkipReferenceTail(&generation)) {
    if (IsObjectId(number, generation))
      facts.annotsArray = QPDFObjGen(static_cast<int>(number), static_cast<int>(generation));
    return true;
  }
  return SkipValue(tokens, value);
}

// A dictionary whose /Kids is a direct array of references and whose
// /Count and /Type are plain; false for anything else (or a key given
// twice), which qpdf's objects then read.
bool ReadNodeFacts(Tokens& tokens, NodeFacts<QPDFObjGen>& facts) {
  if (tokens.Next().getType() != Type::tt_dict_open) return false;
  std::set<std::string> seen;
  for (;;) {
    const Token key = tokens.Next();
    if (key.getType() == Type::tt_dict_close) return true;
    if (key.getType() != Type::tt_name) return false;
    const std::string& name = key.getValue();
    const bool read = name == "/Kids" || name == "/Count" || name == "/Type" || name == "/Annots";
    if (read && !seen.insert(name).second) return false;
    if (name == "/Kids") {
      facts.hasKids = facts.kidsArray = true;
      if (!ReadReferences(tokens, facts.kids)) return false;
      continue;
    }
    const Token value = tokens.Next();
    if (name == "/Count") {
      if (!Tokens::IntegerOf(value, facts.count) || tokens.SkipReferenceTail()) return false;
      facts.countKnown = facts.count >= INT_MIN && facts.count <= INT_MAX;
      continue;
    }
    if (name == "/Type") {
      if (value.getType() != Type::tt_name) return false;
      facts.type = value.getValue().substr(1);
      continue;
    }
    if (name == "/Annots") {
      facts.hasAnnots = true;
      if (!ReadAnnotsValue(tokens, value, facts)) return false;
      continue;
    }
    if (!SkipValue(tokens, value)) return false;
  }
}

// Whether a dictionary's /Subtype reads plainly as a name other than
// /Widget: once, at its top level, written without escapes, and the
// dictionary no stream's. Anything else may be a widget.
bool ReadsAsNoWidget(Tokens& tokens) {
  if (tokens.Next().getType() != Type::tt_dict_open) return false;
  std::string subtype;
  for (;;) {
    const Token key = tokens.Next();
    if (key.getType() == Type::tt_dict_close) break;
    if (key.getType() != Type::tt_name || key.getRawValue().find('#') != std::string::npos)
      return false;
    const Token value = tokens.Next();
    if (key.getValue() != "/Subtype") {
      if (!SkipValue(tokens, value)) return false;
      continue;
    }
    if (!subtype.empty() || value.getType() != Type::tt_name ||
        value.getRawValue().find('#') != std::string::npos)
      return false;
    subtype = value.getValue();
  }
  return !subtype.empty() && subtype != "/Widget" && !Tokens::IsWord(tokens.Next(), "stream");
}

// Where each object's bytes lie, by the cross-reference table qpdf read: in
// the file, or in an object stream (decoded when needed; the few decoded
// last are kept, so that a long document's streams do not all stay in
// memory at once).
class ObjectBytes {
 public:
  ObjectBytes(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& xref, const unsigned char* data,
              std::size_t size)
      : m_pdf(pdf),
        m_xref(xref),
        m_fileBytes(const_cast<unsigned char*>(data), size),  // read only
        m_file(std::make_shared<BufferInputSource>("document", &m_fileBytes)) {}

  // The facts of object's dictionary; false when its bytes are not where
  // the table says or are no dictionary the walk can read.
  bool Read(QPDFObjGen object, NodeFacts<QPDFObjGen>& facts) {
    const std::shared_ptr<InputSource> input = Locate(object);
    if (input == nullptr) return false;
    Tokens tokens(input);
    // A stream's dictionary is left to qpdf's objects.
    return ReadNodeFacts(tokens, facts) && !Tokens::IsWord(tokens.Next(), "stream");
  }

  // The references of object, an array of them and nothing else.
  std::optional<std::vector<QPDFObjGen>> References(QPDFObjGen object) {
    const std::shared_ptr<InputSource> input = Locate(object);
    if (input == nullptr) return std::nullopt;
    Tokens tokens(input);
    std::vector<QPDFObjGen> references;
    if (!ReadReferences(tokens, references)) return std::nullopt;
    return references;
  }

  // Whether object can be a widget (ReadsAsNoWidget).
  bool MaybeWidget(QPDFObjGen object) {
    const std::shared_ptr<InputSource> input = Locate(object);
    if (input == nullptr) return true;
    Tokens tokens(input);
    return !ReadsAsNoWidget(tokens);
  }

 private:
  struct ObjectStream {
    std::shared_ptr<Buffer> data;
    std::shared_ptr<InputSource> input;
    std::vector<std::pair<long long, qpdf_offset_t>> objects;  // number, where
  };
  // Object streams kept decoded: a page's dictionary and its annotations
  // lie in one stream or in neighbouring ones.
  static constexpr std::size_t kKeptStreams = 8;

  // The input placed at object's first token; null when its bytes are not
  // where the table says. It stays valid until the next call.
  std::shared_ptr<InputSource> Locate(QPDFObjGen object) {
    const auto entry = m_xref.find(object);
    if (entry == m_xref.end()) return nullptr;
    if (entry->second.getType() == 1) return InFile(object, entry->second.getOffset());
    if (entry->second.getType() == 2)
      return InStream(object, entry->second.getObjStreamNumber(),
                      entry->second.getObjStreamIndex());
    return nullptr;
  }

  // The file placed after "number generation obj".
  std::shared_ptr<InputSource> InFile(QPDFObjGen object, qpdf_offset_t offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= m_fileBytes.getSize()) return nullptr;
    m_file->seek(offset, SEEK_SET);
    Tokens tokens(m_file);
    long long number = 0, generation = 0;
    if (!tokens.NextInteger(number) || !tokens.NextInteger(generation) ||
        !Tokens::IsWord(tokens.Next(), "obj") || number != object.getObj() ||
        generation != object.getGen())
      return nullptr;
    return m_file;
  }

  std::shared_ptr<InputSource> InStream(QPDFObjGen object, int number, int index) {
    const ObjectStream& stream = Decoded(number);
    if (object.getGen() != 0 || index < 0 ||
        static_cast<std::size_t>(index) >= stream.objects.size())
      return nullptr;
    const auto& [listed, at] = stream.objects[static_cast<std::size_t>(index)];
    if (listed != object.getObj()) return nullptr;
    stream.input->seek(at, SEEK_SET);
    return stream.input;
  }

  // The object stream, decoded unless it was among the last kKeptStreams
  // asked for (one that cannot be read has no objects).
  const ObjectStream& Decoded(int number) {
    auto kept = std::find_if(m_streams.begin(), m_streams.end(),
                             [number](const auto& stream) { return stream.first == number; });
    if (kept == m_streams.end()) {
      if (m_streams.size() == kKeptStreams) m_streams.pop_back();
      ObjectStream stream;
      if (!Load(number, stream)) stream.objects.clear();
      m_streams.emplace_front(number, std::move(stream));
      kept = m_streams.begin();
    } else if (kept != m_streams.begin()) {
      m_streams.splice(m_streams.begin(), m_streams, kept);
      kept = m_streams.begin();
    }
    return kept->second;
  }

  // The stream's decoded bytes and its table of objects (/N pairs of
  // number and offset from /First).
  bool Load(int number, ObjectStream& stream) {
    QPDFObjectHandle object = m_pdf.getObjectByID(number, 0);
    if (!object.isStream()) return false;
    QPDFObjectHandle dict = object.getDict();
    QPDFObjectHandle count = dict.getKey("/N");
    QPDFObjectHandle first = dict.getKey("/First");
    if (!count.isInteger() || !first.isInteger()) return false;
    stream.data = object.getStreamData(qpdf_dl_generalized);
    const auto size = static_cast<long long>(stream.data->getSize());
    if (count.getIntValue() < 0 || count.getIntValue() > size || first.getIntValue() < 0 ||
        first.getIntValue() > size)
      return false;
    stream.input = std::make_shared<BufferInputSource>("object stream", stream.data.get());
    Tokens tokens(stream.input);
    for (long long i = 0; i < count.getIntValue(); ++i) {
      long long listed = 0, offset = 0;
      if (!tokens.NextInteger(listed) || !tokens.NextInteger(offset) || offset < 0 ||
          offset >= size - first.getIntValue())
        return false;
      stream.objects.emplace_back(listed, first.getIntValue() + offset);
    }
    return true;
  }

  QPDF& m_pdf;
  const std::map<QPDFObjGen, QPDFXRefEntry>& m_xref;
  Buffer m_fileBytes;
  std::shared_ptr<InputSource> m_file;
  // Most recently asked for first.
  std::list<std::pair<int, ObjectStream>> m_streams;
};

// The tree read from its bytes: kids are object numbers.
class ByteSource {
 public:
  using Kid = QPDFObjGen;

  ByteSource(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& xref, const unsigned char* data,
             std::size_t size)
      : m_bytes(pdf, xref, data, size) {}

  Read Facts(QPDFObjGen kid, NodeFacts<Kid>& facts) {
    return m_bytes.Read(kid, facts) ? Read::kDictionary : Read::kUnreadable;
  }
  // A page's annotations, each read only as far as telling whether it can
  // be a widget: most are not, and never become qpdf's objects.
  std::optional<std::vector<ScannedAnnot>> AnnotsOf(const NodeFacts<Kid>& facts) {
    std::optional<std::vector<QPDFObjGen>> references;
    if (facts.annotsRead) {
      references = facts.annots;
    } else if (facts.annotsArray != QPDFObjGen()) {
      references = m_bytes.References(facts.annotsArray);
    }
    if (!references) return std::nullopt;
    std::vector<ScannedAnnot> annots;
    annots.reserve(references->size());
    for (QPDFObjGen annot : *references) annots.push_back({annot, m_bytes.MaybeWidget(annot)});
    return annots;
  }
  static QPDFObjGen ObjectOf(QPDFObjGen kid) { return kid; }
  static bool Same(QPDFObjGen a, QPDFObjGen b) { return a == b; }

 private:
  ObjectBytes m_bytes;
};

// The tree read through qpdf's objects: any shape.
class ObjectSource {
 public:
  using Kid = QPDFObjectHandle;

  static Read Facts(QPDFObjectHandle kid, NodeFacts<Kid>& facts) {
    // The engine takes a stream's dictionary where it asks for one.
    QPDFObjectHandle dict = kid.isStream() ? kid.getDict() : kid;
    if (!dict.isDictionary()) return Read::kNone;
    facts.hasKids = dict.hasKey("/Kids");
    QPDFObjectHandle kids = dict.getKey("/Kids");
    facts.kidsArray = kids.isArray();
    if (facts.kidsArray) facts.kids = kids.getArrayAsVector();
    QPDFObjectHandle count = dict.getKey("/Count");
    if (count.isInteger()) {
      facts.count = count.getIntValue();
      facts.countKnown = facts.count >= INT_MIN && facts.count <= INT_MAX;
    } else {
      facts.countKnown = !count.isReal();
    }
    QPDFObjectHandle type = dict.getKey("/Type");
    if (type.isName()) facts.type = type.getName().substr(1);
    facts.hasAnnots = dict.hasKey("/Annots");
    return Read::kDictionary;
  }
  // The page is qpdf's object already: its /Annots is read there too.
  static std::optional<std::vector<ScannedAnnot>> AnnotsOf(const NodeFacts<Kid>&) {
    return std::nullopt;
  }
  // A stream's dictionary is no object of its own for the engine either.
  static QPDFObjGen ObjectOf(QPDFObjectHandle kid) {
    return kid.isIndirect() && !kid.isStream() ? kid.getObjGen() : QPDFObjGen();
  }
  static bool Same(QPDFObjectHandle a, QPDFObjectHandle b) {
    return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
  }
};

// The engine's bounds: pages it counts at most, levels it walks down.
constexpr long long kEngineMaxPages = 0xFFFFF;
constexpr std::size_t kEngineMaxLevel = 1024;
// Dictionaries read before the walk gives up, by the objects in the file:
// a tree read plainly takes two reads of each node at most, and one that
// shares its nodes over and over the engine would not finish walking either.
long long MostReads(std::size_t objects) {
  return std::max<long long>(1 << 16, 4 * static_cast<long long>(objects));
}

// Thrown where the walk gives up: no numbering it could trust.
struct NoNumbering {};
// Thrown where the bytes do not read plainly: qpdf's objects read again.
struct Unreadable {};

template <typename Source>
class EngineWalk {
 public:
  using Kid = typename Source::Kid;
  using Facts = NodeFacts<Kid>;

  EngineWalk(Source& source, long long mostReads) : m_source(source), m_mostReads(mostReads) {}

  std::vector<ScannedPage> Pages(const Kid& root) {
    Facts facts;
    if (Look(root, facts) != Read::kDictionary) return {};
    // A root without /Kids is the document's one page.
    if (!facts.hasKids)
      return {{Source::ObjectOf(root), facts.hasAnnots, m_source.AnnotsOf(facts)}};
    const long long count = CountPages(root, facts);
    std::vector<ScannedPage> pages(static_cast<std::size_t>(count), ScannedPage{{}, false});
    Number(root, std::move(facts), pages);
    return pages;
  }

 private:
  Read Look(const Kid& kid, Facts& facts) {
    if (++m_reads > m_mostReads) throw NoNumbering();
    const Read read = m_source.Facts(kid, facts);
    if (read == Read::kUnreadable) throw Unreadable();
    if (read == Read::kDictionary && !facts.countKnown) throw NoNumbering();
    return read;
  }

  // The engine's own count: a node's /Count where it is of use (an integer
  // from 1 to its limit), else its kids counted (a leaf by /Type /Page, or
  // without /Type by having no /Kids), none twice on the way down; the sum
  // then stands as the node's /Count.
  long long CountPages(const Kid& root, const Facts& rootFacts) {
    struct Frame {
      Kid node;
      std::vector<Kid> kids;
      std::size_t next = 0;
      long long count = 0;
    };
    const auto usable = [](long long count) { return count > 0 && count < kEngineMaxPages; };
    const auto countOf = [this](const Kid& node, const Facts& facts) {
      const auto known = m_counted.find(Source::ObjectOf(node));
      return known != m_counted.end() && Source::ObjectOf(node) != QPDFObjGen() ? known->second
                                                                                : facts.count;
    };
    if (usable(countOf(root, rootFacts))) return countOf(root, rootFacts);
    std::vector<Frame> path;
    path.push_back({root, rootFacts.kids});
    // The nodes on the way down (a node written into /Kids is never its
    // own descendant).
    std::set<QPDFObjGen> onPath{Source::ObjectOf(root)};
    long long done = 0;
    while (!path.empty()) {
      Frame& frame = path.back();
      if (frame.next == frame.kids.size()) {
        done = frame.count;
        const QPDFObjGen object = Source::ObjectOf(frame.node);
        if (object != QPDFObjGen()) m_counted[object] = done;
        onPath.erase(object);
        path.pop_back();
        if (!path.empty() && (path.back().count += done) >= kEngineMaxPages) return 0;
        continue;
      }
      const Kid kid = frame.kids[frame.next++];
      Facts facts;
      if (Look(kid, facts) != Read::kDictionary) continue;
      const QPDFObjGen object = Source::ObjectOf(kid);
      if (object != QPDFObjGen() && onPath.count(object) != 0) continue;
      const bool branch = facts.type == "Pages" || (facts.type != "Page" && facts.hasKids);
      if (!branch) {
        if (++frame.count >= kEngineMaxPages) return 0;
        continue;
      }
      const long long count = countOf(kid, facts);
      if (usable(count)) {
        if ((frame.count += count) >= kEngineMaxPages) return 0;
      } else if (!facts.kidsArray) {
        continue;  // counts none
      } else {
        onPath.insert(object);
        path.push_back({kid, std::move(facts.kids)});
      }
    }
    return done;
  }

  // The engine's numbering: depth first through /Kids in array order, each
  // leaf (a dictionary without /Kids) the next number, a kid that is no
  // dictionary a number of no page; a node that lists itself is skipped,
  // and below the deepest level the engine walks it stops numbering.
  void Number(const Kid& root, Facts rootFacts, std::vector<ScannedPage>& pages) {
    struct Frame {
      Kid node;
      std::vector<Kid> kids;
      std::size_t next = 0;
    };
    if (!rootFacts.kidsArray) throw NoNumbering();
    std::vector<Frame> path;
    path.push_back({root, std::move(rootFacts.kids)});
    std::size_t filled = 0;
    while (!path.empty() && filled < pages.size()) {
      Frame& frame = path.back();
      if (frame.next == frame.kids.size()) {
        path.pop_back();
        continue;
      }
      const Kid kid = frame.kids[frame.next++];
      Facts facts;
      if (Look(kid, facts) != Read::kDictionary) {
        ++filled;
        continue;
      }
      if (Source::Same(kid, frame.node)) continue;
      if (!facts.hasKids) {
        pages[filled++] = {Source::ObjectOf(kid), facts.hasAnnots, m_source.AnnotsOf(facts)};
        continue;
      }
      // The engine numbers such a node by the order pages are asked for.
      if (!facts.kidsArray) throw NoNumbering();
      if (path.size() >= kEngineMaxLevel) return;
      path.push_back({kid, std::move(facts.kids)});
    }
  }

  Source& m_source;
  const long long m_mostReads;
  long long m_reads = 0;
  std::map<QPDFObjGen, long long> m_counted;
};

template <typename Source>
std::vector<ScannedPage> WalkFrom(Source& source, const typename Source::Kid& root,
                                  std::size_t objects) {
  EngineWalk<Source> walk(source, MostReads(objects));
  return walk.Pages(root);
}

}  // namespace

std::optional<std::vector<ScannedPage>> ScanPageTree(QPDF& pdf, const unsigned char* data,
                                                     std::size_t size) {
  try {
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    const std::map<QPDFObjGen, QPDFXRefEntry> xref = pdf.getXRefTable();
    if (root.isIndirect()) {
      try {
        ByteSource bytes(pdf, xref, data, size);
        return WalkFrom(bytes, root.getObjGen(), xref.size());
      } catch (const Unreadable&) {
        // read again below
      }
    }
    ObjectSource objects;
    return WalkFrom(objects, root, xref.size());
  } catch (const NoNumbering&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
