// The rebuilt cross-reference of a damaged file: one bounded pass over its
// bytes. Every read is checked against the bytes it reads from; each
// dictionary is read within a window of its own, and no byte is read as a
// dictionary twice, so the pass stays linear in the file's size whatever the
// file holds.
#include "viewer/document/XrefRebuild.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kMaxObjectNumber = 8388607;  // the largest a PDF file may use
constexpr std::uint64_t kMaxGeneration = 65535;
constexpr std::size_t kMaxEntries = std::size_t{1} << 22;
constexpr std::size_t kDictionaryWindow = std::size_t{1} << 16;
// Object streams hold dictionaries, never pictures: one larger than this
// is no object stream a writer made.
constexpr std::size_t kMaxObjectStream = std::size_t{64} << 20;
// All object streams together decode to at most this, or eight times the
// file where that is more: streams that inflate without end (one after
// another) cost no more than a few passes over the file.
constexpr std::size_t kMinDecodedBudget = std::size_t{256} << 20;

bool IsWhite(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(unsigned char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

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
std::optional<std::uint64_t> Unsigned(std::string_view digits) {
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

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
bool IsName(std::string_view raw, std::string_view name) {
  if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']')
    raw = raw.substr(1, raw.size() - 2);
  while (!raw.empty() && IsWhite(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && IsWhite(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  return raw == name;
}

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
std::optional<std::size_t> HeaderStart(const unsigned char* data, std::size_t at,
                                       Reference& found) {
  std::size_t i = at;
  const auto skip = [&](auto accept, std::size_t most) {
    const std::size_t end = i;
    while (i > 0 && end - i < most && accept(data[i - 1])) --i;
    return end - i;
  };
  if (skip(IsWhite, 16) == 0) return std::nullopt;
  const std::size_t genEnd = i;
  const std::size_t genDigits = skip(IsDigit, 6);
  if (genDigits == 0 || genDigits > 5) return std::nullopt;
  const std::size_t genBegin = i;
  if (skip(IsWhite, 16) == 0) return std::nullopt;
  const std::size_t numberEnd = i;
  const std::size_t numberDigits = skip(IsDigit, 11);
  if (numberDigits == 0 || numberDigits > 10) return std::nullopt;
  if (i > 0 && !IsWhite(data[i - 1]) && !IsDelimiter(data[i - 1])) return std::nullopt;
  const auto number = Unsigned({reinterpret_cast<const char*>(data + i), numberEnd - i});
  const auto gen = Unsigned({reinterpret_cast<const char*>(data + genBegin), genEnd - genBegin});
  if (!number || !gen || *number == 0 || *number > kMaxObjectNumber || *gen > kMaxGeneration)
    return std::nullopt;
  found = {*number, *gen};
  return i;
}

// Where the data of the stream whose dictionary ends at the cursor starts;
// nullopt where no "stream" follows the dictionary.
std::optional<std::size_t> StreamDataStart(Cursor& cursor, std::size_t size) {
  cursor.SkipSpace();
  if (!cursor.StartsWith("stream")) return std::nullopt;
  std::size_t at = cursor.at() + 6;
  if (at < size && cursor.bytes()[at] == '\r') ++at;
  if (at < size && cursor.bytes()[at] == '\n') ++at;
  return at;
}

// Whether "endstream" follows at (after blanks): a stream's /Length holds.
bool EndsAt(const unsigned char* data, std::size_t size, std::size_t at) {
  Cursor after(data, size, at);
  after.SkipSpace();
  return after.StartsWith("endstream");
}

// The stream's data decoded: as stored, or inflated; nullopt for any other
// filter or parameters.
std::optional<std::string> Decoded(const Dictionary& dict, const unsigned char* data,
                                   std::size_t length, std::size_t most) {
  const std::string_view filter = dict.Raw("/Filter");
  if (filter.empty()) {
    if (length > most) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), length);
  }
  if (!IsName(filter, "/FlateDecode") || dict.Has("/DecodeParms")) return std::nullopt;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(length);
  int rc = Z_OK;
  most = std::min(most, kMaxObjectStream);
  while (rc == Z_OK && out.size() < most) {
    const std::size_t had = out.size();
    out.resize(std::min(most, had + (std::size_t{1} << 16)));
    z.next_out = reinterpret_cast<unsigned char*>(&out[had]);
    z.avail_out = static_cast<uInt>(out.size() - had);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends early: keep what it gave
  }
  inflateEnd(&z);
  return out;
}

class Rebuild {
 public:
  // With spans, the pass only notes where each stream's data lies.
  Rebuild(const unsigned char* data, std::size_t size, std::vector<ByteSpan>* spans = nullptr)
      : m_data(data),
        m_size(size),
        m_decodeBudget(
            std::max(kMinDecodedBudget,
                     size > std::numeric_limits<std::size_t>::max() / 8 ? size : size * 8)),
        m_spans(spans) {}

  std::optional<std::string> Run() {
    static constexpr char kObj[] = "obj";
    std::size_t at = 0;
    while (at < m_size) {
      const void* hit = memmem(m_data + at, m_size - at, kObj, 3);
      if (hit == nullptr) break;
      const auto found = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - m_data);
      at = found + 3;
      if (at < m_size && !IsWhite(m_data[at]) && !IsDelimiter(m_data[at])) continue;
      Reference object;
      const auto start = HeaderStart(m_data, found, object);
      if (!start) continue;
      if (!Add({static_cast<std::uint32_t>(object.number), 1,
                static_cast<std::uint16_t>(object.generation), *start,
                static_cast<std::uint32_t>(object.generation)}))
        return std::nullopt;
      if (at >= m_readUpTo) at = std::max(at, ReadBody(object, at));
    }
    if (m_spans != nullptr || m_encrypted || m_overflow) return std::nullopt;
    return Tail();
  }

 private:
  bool Add(const Entry& entry) {
    if (m_entries.size() >= kMaxEntries) {
      m_overflow = true;
      return false;
    }
    m_entries.push_back(entry);
    return true;
  }

  // Reads the object's dictionary after its header (ending at at), and the
  // object stream it heads; where its data can be stepped over, the offset
  // after it.
  std::size_t ReadBody(Reference object, std::size_t at) {
    const std::size_t window = std::min(m_size, at + kDictionaryWindow);
    Cursor cursor(m_data, window, at);
    cursor.SkipSpace();
    if (!cursor.StartsWith("<<")) return at;  // no dictionary: nothing more to learn
    Dictionary dict;
    if (!dict.Read(cursor)) {
      // Unbalanced within its window, which was read to its end.
      m_readUpTo = window;
      return at;
    }
    m_readUpTo = cursor.at();
    Note(dict, object);
    Cursor after(m_data, m_size, cursor.at());
    const auto dataStart = StreamDataStart(after, m_size);
    if (!dataStart) return cursor.at();
    const auto length = dict.Integer("/Length");
    const bool known = length && *length <= m_size - *dataStart &&
                       EndsAt(m_data, m_size, *dataStart + static_cast<std::size_t>(*length));
    if (m_spans != nullptr) return NoteSpan(*dataStart, known ? length : std::nullopt);
    if (IsName(dict.Raw("/Type"), "/ObjStm"))
      ReadObjectStream(dict, object, *dataStart, known ? length : std::nullopt);
    return known ? *dataStart + static_cast<std::size_t>(*length) : cursor.at();
  }

  // Notes the stream data at dataStart, of that length or up to the next
  // "endstream"; the offset after it.
  std::size_t NoteSpan(std::size_t dataStart, std::optional<std::uint64_t> length) {
    std::size_t end = m_size;
    if (length) {
      end = dataStart + static_cast<std::size_t>(*length);
    } else if (const void* found = memmem(m_data + dataStart, m_size - dataStart, "endstream", 9)) {
      end = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - m_data);
    }
    m_spans->push_back({dataStart, end});
    m_readUpTo = end;
    return end;
  }

  // What the dictionary tells of the document: a catalog, the catalog a
  // cross-reference stream names, or encryption.
  void Note(const Dictionary& dict, Reference object) {
    const std::string_view type = dict.Raw("/Type");
    if (IsName(type, "/Catalog")) m_lastCatalog = object;
    if (IsName(type, "/XRef")) {
      if (const auto root = dict.Ref("/Root")) m_namedRoot = root;
      if (dict.Has("/Encrypt")) m_encrypted = true;
    }
    // An encryption dictionary, by password or by certificate.
    const std::string_view filter = dict.Raw("/Filter");
    if ((IsName(filter, "/Standard") && dict.Has("/O") && dict.Has("/U")) ||
        (dict.Has("/Recipients") && dict.Has("/V")))
      m_encrypted = true;
  }

  void ReadObjectStream(const Dictionary& dict, Reference stream, std::size_t dataStart,
                        std::optional<std::uint64_t> length) {
    const auto count = dict.Integer("/N");
    const auto first = dict.Integer("/First");
    if (!count || !first || stream.generation != 0) return;
    if (!length) {
      // Its /Length is a reference or wrong: the data ends at "endstream".
      const std::size_t reach = std::min(m_size - dataStart, kMaxObjectStream);
      const void* end = memmem(m_data + dataStart, reach, "endstream", 9);
      if (end == nullptr) return;
      length =
          static_cast<std::size_t>(static_cast<const unsigned char*>(end) - m_data) - dataStart;
    }
    if (*length > kMaxObjectStream) return;
    const auto decoded =
        Decoded(dict, m_data + dataStart, static_cast<std::size_t>(*length), m_decodeBudget);
    if (!decoded) return;
    m_decodeBudget -= decoded->size();
    if (*first > decoded->size()) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(decoded->data());
    Cursor header(bytes, static_cast<std::size_t>(*first));
    std::size_t checkedUpTo = 0;
    for (std::uint64_t index = 0; index < *count && index <= 0xFFFFFFFFu; ++index) {
      Span numberWord, offsetWord;
      if (header.Next(numberWord) != Cursor::kWord || header.Next(offsetWord) != Cursor::kWord)
        return;
      const auto number = Unsigned(header.Text(numberWord));
      const auto offset = Unsigned(header.Text(offsetWord));
      if (!number || !offset || *number == 0 || *number > kMaxObjectNumber ||
          *offset >= decoded->size() - *first)
        continue;
      if (!Add({static_cast<std::uint32_t>(*number), 2, 0, stream.number,
                static_cast<std::uint32_t>(index)}))
        return;
      // Each object is looked at as a catalog once, where it lies past the
      // last one looked at: the work stays within the decoded bytes.
      const std::size_t begin = static_cast<std::size_t>(*first + *offset);
      if (begin < checkedUpTo) continue;
      Cursor object(bytes, std::min(decoded->size(), begin + kDictionaryWindow), begin);
      Dictionary held;
      if (held.Read(object) && IsName(held.Raw("/Type"), "/Catalog"))
        m_lastCatalog = Reference{*number, 0};
      checkedUpTo = object.at();
    }
  }

  // The last entry of every object, in the file's order.
  std::vector<Entry> Latest() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
    std::vector<Entry> latest;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
      if (i + 1 == m_entries.size() || m_entries[i + 1].number != m_entries[i].number)
        latest.push_back(m_entries[i]);
    return latest;
  }

  std::optional<std::string> Tail() {
    std::vector<Entry> latest = Latest();
    const auto holds = [&latest](Reference object) {
      const auto it =
          std::lower_bound(latest.begin(), latest.end(), object.number,
                           [](const Entry& e, std::uint64_t number) { return e.number < number; });
      return it != latest.end() && it->number == object.number &&
             (it->type == 2 ? object.generation == 0 : it->generation == object.generation);
    };
    std::optional<Reference> root;
    if (m_namedRoot && holds(*m_namedRoot)) {
      root = m_namedRoot;
    } else if (m_lastCatalog && holds(*m_lastCatalog)) {
      root = m_lastCatalog;
    }
    if (!root) return std::nullopt;
    const std::uint64_t self = latest.back().number + 1;
    const std::string leading = "\n";
    const std::uint64_t offset = m_size + leading.size();
    latest.push_back({static_cast<std::uint32_t>(self), 1, 0, offset, 0});

    std::string rows;
    rows.reserve(latest.size() * 13);
    std::string index;
    for (std::size_t i = 0; i < latest.size();) {
      std::size_t run = i + 1;
      while (run < latest.size() && latest[run].number == latest[run - 1].number + 1) ++run;
      index += std::to_string(latest[i].number) + " " + std::to_string(run - i) + " ";
      i = run;
    }
    for (const Entry& e : latest) {
      rows += static_cast<char>(e.type);
      for (int shift = 56; shift >= 0; shift -= 8)
        rows += static_cast<char>((e.field2 >> shift) & 0xFF);
      for (int shift = 24; shift >= 0; shift -= 8)
        rows += static_cast<char>((e.field3 >> shift) & 0xFF);
    }
    return leading + std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " +
           std::to_string(self + 1) + " /Root " + std::to_string(root->number) + " " +
           std::to_string(root->generation) + " R /W [1 8 4] /Index [" + index + "] /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
  }

  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_decodeBudget;
  std::size_t m_readUpTo = 0;
  std::vector<Entry> m_entries;
  std::optional<Reference> m_namedRoot;
  std::optional<Reference> m_lastCatalog;
  bool m_encrypted = false;
  bool m_overflow = false;
  std::vector<ByteSpan>* m_spans;
};

}  // namespace

std::optional<std::string> RebuiltXrefTail(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  try {
    return Rebuild(data, size).Run();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::vector<ByteSpan> StreamDataSpans(const unsigned char* data, std::size_t size) {
  std::vector<ByteSpan> spans;
  if (data == nullptr || size == 0) return spans;
  try {
    Rebuild(data, size, &spans).Run();
  } catch (const std::bad_alloc&) {
  }
  return spans;
}
