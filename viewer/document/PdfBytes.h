// Reading a PDF file's own bytes without a PDF library: its tokens, the
// entries of one dictionary, object headers, stream data and object streams,
// and the cross-reference stream that names objects of the file for qpdf to
// read in place (TailedInputSource). Every read is checked against the bytes
// it reads from. No qpdf and no Qt.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfbytes {

inline constexpr std::uint64_t kMaxObjectNumber = 8388607;  // the largest a PDF file may use
inline constexpr std::uint64_t kMaxGeneration = 65535;
// Object streams hold dictionaries, never pictures: one larger than this
// is no object stream a writer made.
inline constexpr std::size_t kMaxObjectStream = std::size_t{64} << 20;

inline bool IsWhite(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline bool IsDelimiter(unsigned char c) {
  // Every byte of a large file passes here: a table, not a search.
  static constexpr auto kDelimiters = [] {
    std::array<bool, 256> table{};
    for (const char d : std::string_view("()<>[]{}/%")) table[static_cast<unsigned char>(d)] = true;
    return table;
  }();
  return kDelimiters[c];
}

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The bytes [begin, end) of one value within the bytes a Cursor reads.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Reads PDF tokens from n bytes at p, never past them.
class Cursor {
 public:
  enum Kind { kEnd, kOpenDict, kCloseDict, kOpenArray, kCloseArray, kString, kName, kWord };

  Cursor(const unsigned char* p, std::size_t n, std::size_t at = 0) : m_p(p), m_n(n), m_at(at) {}

  std::size_t at() const { return m_at; }
  const unsigned char* bytes() const { return m_p; }

  void SkipSpace() {
    while (m_at < m_n) {
      if (IsWhite(m_p[m_at])) {
        ++m_at;
      } else if (m_p[m_at] == '%') {
        while (m_at < m_n && m_p[m_at] != '\n' && m_p[m_at] != '\r') ++m_at;
      } else {
        return;
      }
    }
  }

  bool StartsWith(std::string_view text) const {
    return m_n - m_at >= text.size() && std::memcmp(m_p + m_at, text.data(), text.size()) == 0;
  }

  // The next token; kEnd where the bytes end first.
  Kind Next(Span& token) {
    SkipSpace();
    token.begin = m_at;
    if (m_at >= m_n) return kEnd;
    const unsigned char c = m_p[m_at];
    Kind kind = kWord;
    if (StartsWith("<<")) {
      m_at += 2;
      kind = kOpenDict;
    } else if (StartsWith(">>")) {
      m_at += 2;
      kind = kCloseDict;
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
      ++m_at;
      kind = c == '[' || c == '{' ? kOpenArray : kCloseArray;
    } else if (c == '(') {
      if (!SkipLiteralString()) return kEnd;
      kind = kString;
    } else if (c == '<') {
      const void* close = std::memchr(m_p + m_at, '>', m_n - m_at);
      if (close == nullptr) return kEnd;
      m_at = static_cast<std::size_t>(static_cast<const unsigned char*>(close) - m_p) + 1;
      kind = kString;
    } else if (c == ')' || c == '>') {
      return kEnd;  // unbalanced
    } else {
      if (c == '/') {
        ++m_at;
        kind = kName;
      }
      while (m_at < m_n && !IsWhite(m_p[m_at]) && !IsDelimiter(m_p[m_at])) ++m_at;
    }
    token.end = m_at;
    return kind;
  }

  // One whole value: a token, an array or dictionary with all it holds, or
  // a reference "N G R".
  bool SkipValue(Span& value) {
    Span token;
    Kind kind = Next(token);
    value.begin = token.begin;
    if (kind == kEnd || kind == kCloseDict || kind == kCloseArray) return false;
    std::size_t depth = kind == kOpenDict || kind == kOpenArray ? 1 : 0;
    while (depth > 0) {
      kind = Next(token);
      if (kind == kEnd) return false;
      if (kind == kOpenDict || kind == kOpenArray) ++depth;
      if (kind == kCloseDict || kind == kCloseArray) --depth;
    }
    value.end = token.end;
    if (kind == kWord && IsUnsigned(token)) {
      // Perhaps a reference: two more words, the second "R".
      const std::size_t after = m_at;
      Span gen, r;
      if (Next(gen) == kWord && IsUnsigned(gen) && Next(r) == kWord && Text(r) == "R") {
        value.end = r.end;
      } else {
        m_at = after;
      }
    }
    return true;
  }

  std::string_view Text(Span span) const {
    return {reinterpret_cast<const char*>(m_p + span.begin), span.end - span.begin};
  }

  bool IsUnsigned(Span span) const {
    if (span.end == span.begin) return false;
    for (std::size_t i = span.begin; i < span.end; ++i)
      if (!IsDigit(m_p[i])) return false;
    return true;
  }

 private:
  bool SkipLiteralString() {
    std::size_t depth = 0;
    while (m_at < m_n) {
      const unsigned char c = m_p[m_at++];
      if (c == '\\') {
        ++m_at;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return m_at <= m_n;
      }
    }
    return false;
  }

  const unsigned char* m_p;
  std::size_t m_n;
  std::size_t m_at;
};

// An unsigned decimal integer of at most 19 digits, or nullopt.
std::optional<std::uint64_t> Unsigned(std::string_view digits);

struct Reference {
  std::uint64_t number = 0;
  std::uint64_t generation = 0;
};

// The top-level entries of one dictionary: key (with its slash) and value.
class Dictionary {
 public:
  // The dictionary that starts at the cursor (after blanks); false where
  // none does or it does not end within the cursor's bytes.
  bool Read(Cursor& cursor) {
    Span token;
    if (cursor.Next(token) != Cursor::kOpenDict) return false;
    m_cursor = &cursor;
    for (;;) {
      Span key;
      const Cursor::Kind kind = cursor.Next(key);
      if (kind == Cursor::kCloseDict) return true;
      Span value;
      if (kind != Cursor::kName || !cursor.SkipValue(value)) return false;
      m_entries.emplace_back(cursor.Text(key), value);
    }
  }

  std::string_view Raw(std::string_view key) const {
    for (const auto& [name, value] : m_entries)
      if (name == key) return m_cursor->Text(value);
    return {};
  }

  bool Has(std::string_view key) const { return !Raw(key).empty(); }

  // Whether no key is written twice (readers differ on which one counts).
  bool KeysUnique() const {
    std::vector<std::string_view> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }

  // The entries in the order written: key (with its slash) and value.
  std::vector<std::pair<std::string_view, std::string_view>> Entries() const {
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    for (const auto& [name, value] : m_entries) entries.emplace_back(name, m_cursor->Text(value));
    return entries;
  }

  std::optional<std::uint64_t> Integer(std::string_view key) const { return Unsigned(Raw(key)); }

  std::optional<Reference> Ref(std::string_view key) const {
    const std::string_view raw = Raw(key);
    Cursor words(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    Span number, generation, r;
    if (words.Next(number) != Cursor::kWord || words.Next(generation) != Cursor::kWord ||
        words.Next(r) != Cursor::kWord || words.Text(r) != "R")
      return std::nullopt;
    const auto n = Unsigned(words.Text(number));
    const auto g = Unsigned(words.Text(generation));
    if (!n || !g) return std::nullopt;
    return Reference{*n, *g};
  }

 private:
  Cursor* m_cursor = nullptr;
  std::vector<std::pair<std::string_view, Span>> m_entries;
};

// A name value equal to name, written as a name or as an array of that one
// name ("/FlateDecode" or "[/FlateDecode]").
bool IsName(std::string_view raw, std::string_view name);

// One row of the cross-reference: an object at an offset of the file
// (type 1) or the index-th of object stream `stream` (type 2).
struct Entry {
  std::uint32_t number;
  std::uint8_t type;
  std::uint16_t generation;
  std::uint64_t field2;  // offset, or the object stream's number
  std::uint32_t field3;  // generation, or the index in the stream
};

// The object header "N G obj" whose "obj" starts at at: where it starts.
std::optional<std::size_t> HeaderStart(const unsigned char* data, std::size_t at, Reference& found);

// Where the data of the stream whose dictionary ends at the cursor starts;
// nullopt where no "stream" follows the dictionary.
std::optional<std::size_t> StreamDataStart(Cursor& cursor, std::size_t size);

// Whether "endstream" follows at (after blanks): a stream's /Length holds.
bool EndsAt(const unsigned char* data, std::size_t size, std::size_t at);

// The stream's data decoded, at most most bytes of it: as stored, or
// inflated; nullopt for any other filter or parameters.
std::optional<std::string> Decoded(const Dictionary& dict, const unsigned char* data,
                                   std::size_t length, std::size_t most);

// Where objects of a tail (XrefStreamTail) start in the file it ends.
inline std::uint64_t TailObjectsStart(std::uint64_t size) { return size + 1; }

// The bytes that, read after a file of size bytes, end it with objects
// (whole "N G obj ... endobj" texts, starting at TailObjectsStart), a
// cross-reference stream naming entries (sorted by number, one each, theirs
// among them) and the catalog root, and the startxref that points at it.
std::string XrefStreamTail(std::uint64_t size, std::vector<Entry> entries, Reference root,
                           const std::string& objects = {});

}  // namespace pdfbytes
