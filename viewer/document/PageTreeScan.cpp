#include "viewer/document/PageTreeScan.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <charconv>
#include <climits>
#include <cstdio>
#include <exception>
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
  bool SkipReferenceTail() {
    const qpdf_offset_t at = m_input->tell();
    long long generation = 0;
    if (NextInteger(generation) && IsWord(Next(), "R")) return true;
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

// What the walk needs of one dictionary of the tree.
struct NodeFacts {
  bool hasKids = false;
  std::vector<QPDFObjGen> kids;
  bool hasAnnots = false;
};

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

// A direct array of references, and nothing else.
bool ReadReferences(Tokens& tokens, std::vector<QPDFObjGen>& out) {
  if (tokens.Next().getType() != Type::tt_array_open) return false;
  for (;;) {
    const Token token = tokens.Next();
    if (token.getType() == Type::tt_array_close) return true;
    long long number = 0, generation = 0;
    if (!Tokens::IntegerOf(token, number) || !tokens.NextInteger(generation) ||
        !Tokens::IsWord(tokens.Next(), "R") || number <= 0 || number > INT_MAX || generation < 0 ||
        generation > INT_MAX)
      return false;
    out.emplace_back(static_cast<int>(number), static_cast<int>(generation));
  }
}

bool ReadNodeFacts(Tokens& tokens, NodeFacts& facts) {
  if (tokens.Next().getType() != Type::tt_dict_open) return false;
  for (;;) {
    const Token key = tokens.Next();
    if (key.getType() == Type::tt_dict_close) return true;
    if (key.getType() != Type::tt_name) return false;
    if (key.getValue() == "/Kids") {
      // A second /Kids would replace the first for qpdf.
      if (facts.hasKids) return false;
      facts.hasKids = true;
      if (!ReadReferences(tokens, facts.kids)) return false;
      continue;
    }
    if (key.getValue() == "/Annots") facts.hasAnnots = true;
    if (!SkipValue(tokens, tokens.Next())) return false;
  }
}

// Where each object's bytes lie, by the cross-reference table qpdf read: in
// the file, or in an object stream (decoded once, when first needed).
class ObjectBytes {
 public:
  ObjectBytes(QPDF& pdf, const unsigned char* data, std::size_t size)
      : m_pdf(pdf),
        m_xref(pdf.getXRefTable()),
        m_fileBytes(const_cast<unsigned char*>(data), size),  // read only
        m_file(std::make_shared<BufferInputSource>("document", &m_fileBytes)) {}

  // The facts of object's dictionary; false when its bytes are not where
  // the table says or are no dictionary the walk can read.
  bool Read(QPDFObjGen object, NodeFacts& facts) {
    const auto entry = m_xref.find(object);
    if (entry == m_xref.end()) return false;
    std::shared_ptr<InputSource> input;
    if (entry->second.getType() == 1) {
      input = InFile(object, entry->second.getOffset());
    } else if (entry->second.getType() == 2) {
      input =
          InStream(object, entry->second.getObjStreamNumber(), entry->second.getObjStreamIndex());
    }
    if (input == nullptr) return false;
    Tokens tokens(input);
    return ReadNodeFacts(tokens, facts);
  }

 private:
  struct ObjectStream {
    bool loaded = false;
    std::shared_ptr<Buffer> data;
    std::shared_ptr<InputSource> input;
    std::vector<std::pair<long long, qpdf_offset_t>> objects;  // number, where
  };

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
    ObjectStream& stream = m_streams[number];
    if (!stream.loaded) {
      stream.loaded = true;
      if (!Load(number, stream)) stream.objects.clear();
    }
    if (object.getGen() != 0 || index < 0 ||
        static_cast<std::size_t>(index) >= stream.objects.size())
      return nullptr;
    const auto& [listed, at] = stream.objects[static_cast<std::size_t>(index)];
    if (listed != object.getObj()) return nullptr;
    stream.input->seek(at, SEEK_SET);
    return stream.input;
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
  std::map<QPDFObjGen, QPDFXRefEntry> m_xref;
  Buffer m_fileBytes;
  std::shared_ptr<InputSource> m_file;
  std::map<int, ObjectStream> m_streams;
};

struct Level {
  QPDFObjGen node;
  std::vector<QPDFObjGen> kids;
  std::size_t next = 0;
};

}  // namespace

std::optional<std::vector<ScannedPage>> ScanPageTree(QPDF& pdf, const unsigned char* data,
                                                     std::size_t size) {
  try {
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isIndirect()) return std::nullopt;
    ObjectBytes bytes(pdf, data, size);
    NodeFacts rootFacts;
    if (!bytes.Read(root.getObjGen(), rootFacts) || !rootFacts.hasKids) return std::nullopt;
    // Depth first, on a stack of its own: the nodes on the way down, each
    // with the kid it goes on with.
    std::vector<Level> path;
    path.push_back({root.getObjGen(), std::move(rootFacts.kids)});
    std::set<QPDFObjGen> reached{root.getObjGen()};
    std::vector<ScannedPage> pages;
    while (!path.empty()) {
      if (path.back().next == path.back().kids.size()) {
        path.pop_back();
        continue;
      }
      const QPDFObjGen kid = path.back().kids[path.back().next++];
      // Reached twice: a loop, or a page or node listed twice, which qpdf
      // handles in its own ways.
      if (!reached.insert(kid).second) return std::nullopt;
      NodeFacts facts;
      if (!bytes.Read(kid, facts)) return std::nullopt;
      if (facts.hasKids) {
        path.push_back({kid, std::move(facts.kids)});
      } else {
        pages.push_back({kid, facts.hasAnnots});
      }
    }
    return pages;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
