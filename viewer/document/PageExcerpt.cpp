#include "viewer/document/PageExcerpt.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "viewer/document/PdfBytes.h"

using namespace pdfbytes;

namespace {

// The page copy's own limits (DecidedPage): the fields up a widget's
// /Parent chain, the pages up a page's for what it inherits, and the
// annotations of a page it draws.
constexpr int kMaxFieldDepth = 32;
constexpr int kMaxInheritDepth = 1024;
constexpr std::size_t kMaxAnnotations = 5000;
// A page tree deeper or larger than this is left to qpdf's reading.
constexpr std::size_t kMaxTreeDepth = 64;
constexpr std::size_t kMaxTreeObjects = 1000000;
// A page's copy reads a few thousand objects (500 widgets with their looks
// and fonts: about 2,000); one that reaches more than this is left to the
// whole file's reading, which bounds what a copy may reach, rather than
// walked twice.
constexpr std::size_t kMaxExcerptObjects = 20000;
constexpr std::size_t kMaxSections = 1000;
// "startxref" is looked for this far from the end, as readers do.
constexpr std::size_t kStartXrefReach = 1024;
// Object streams decoded for one document, together.
constexpr std::size_t kDecodedBudget = std::size_t{256} << 20;

// The file, or the page, does not read plainly: no excerpt is made.
struct Unplain {};

[[noreturn]] void Refuse() { throw Unplain{}; }

std::string_view Trimmed(std::string_view raw) {
  while (!raw.empty() && IsWhite(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && IsWhite(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  return raw;
}

const unsigned char* BytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The keys of an annotation or field the page copy does not follow. Of
// /AA it reads only whether a format action is there.
bool LeftBehind(std::string_view key) {
  static constexpr std::string_view kLeft[] = {"/P",   "/A",      "/Dest", "/Popup",
                                               "/IRT", "/Parent", "/Kids", "/AA"};
  return std::find(std::begin(kLeft), std::end(kLeft), key) != std::end(kLeft);
}

// The references written in text, in order. A text that does not read as
// whole tokens to its end is refused: a reference could hide past the point
// where reading stopped.
std::vector<Reference> ReferencesIn(std::string_view text) {
  Cursor cursor(BytesOf(text), text.size());
  std::vector<Reference> found;
  Span token, last, beforeLast;
  Cursor::Kind kind, lastKind = Cursor::kEnd, beforeLastKind = Cursor::kEnd;
  while ((kind = cursor.Next(token)) != Cursor::kEnd) {
    if (kind == Cursor::kWord && cursor.Text(token) == "R" && lastKind == Cursor::kWord &&
        beforeLastKind == Cursor::kWord) {
      const auto number = Unsigned(cursor.Text(beforeLast));
      const auto generation = Unsigned(cursor.Text(last));
      if (number && generation && *number >= 1 && *number <= kMaxObjectNumber &&
          *generation <= kMaxGeneration)
        found.push_back({*number, *generation});
    }
    beforeLast = last;
    beforeLastKind = lastKind;
    last = token;
    lastKind = kind;
  }
  cursor.SkipSpace();
  if (cursor.at() < text.size()) Refuse();
  return found;
}

// text as exactly one reference "N G R".
std::optional<Reference> OneReference(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || !IsDigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  const std::vector<Reference> refs = ReferencesIn(text);
  if (refs.size() != 1) return std::nullopt;
  Cursor cursor(BytesOf(text), text.size());
  Span value;
  if (!cursor.SkipValue(value) || value.begin != 0) return std::nullopt;
  cursor.SkipSpace();
  if (cursor.at() < text.size()) return std::nullopt;
  return refs.front();
}

// The entries of the one dictionary text holds, keys written once each.
class PlainDict {
 public:
  explicit PlainDict(std::string_view text) : m_cursor(BytesOf(text), text.size()) {
    if (!m_dict.Read(m_cursor) || !m_dict.KeysUnique()) Refuse();
  }
  PlainDict(const PlainDict&) = delete;
  PlainDict& operator=(const PlainDict&) = delete;

  std::string_view Raw(std::string_view key) const { return m_dict.Raw(key); }
  std::vector<std::pair<std::string_view, std::string_view>> Entries() const {
    return m_dict.Entries();
  }

 private:
  Cursor m_cursor;
  Dictionary m_dict;
};

// Whether the cursor, inside an array, stands at its closing bracket.
bool AtArrayEnd(Cursor& cursor) {
  cursor.SkipSpace();
  return cursor.StartsWith("]");
}

bool IsDictText(std::string_view text) { return Trimmed(text).substr(0, 2) == "<<"; }

// Where an object lies, as the newest cross-reference section that names
// it says.
struct Located {
  enum Kind { kAbsent, kFree, kInFile, kInStream } kind = kAbsent;
  std::uint64_t where = 0;       // offset, or the object stream's number
  std::uint32_t generation = 0;  // the generation, or the index in the stream
};

// An object's value as written, in the file or in a decoded object stream.
struct Value {
  std::string_view text;
  bool stream = false;
};

}  // namespace

// The file's cross-reference, read lazily: each section's layout is read
// once, an object's row only when the object is asked for.
class CPageExcerpts::Reader {
 public:
  Reader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

  void ReadXref() {
    std::size_t offset = StartXref();
    std::set<std::size_t> visited;
    while (true) {
      if (visited.size() >= kMaxSections || !visited.insert(offset).second) Refuse();
      Cursor cursor(m_data, m_size, offset);
      const bool table = cursor.StartsWith("xref");
      m_sections.emplace_back();
      std::string_view trailerText = table ? ReadTable(offset) : ReadStream(offset);
      const PlainDict trailer(trailerText);
      if (!trailer.Raw("/Encrypt").empty()) m_encrypted = true;
      if (m_encrypted || !trailer.Raw("/XRefStm").empty()) Refuse();
      if (const auto size = Unsigned(Trimmed(trailer.Raw("/Size"))))
        m_objectCount = std::max(m_objectCount, *size);
      if (m_sections.size() == 1) {
        const auto root = OneReference(trailer.Raw("/Root"));
        if (!root) Refuse();
        m_root = *root;
      }
      const std::string_view prev = trailer.Raw("/Prev");
      if (prev.empty()) break;
      const auto next = Unsigned(Trimmed(prev));
      if (!next || *next >= m_size) Refuse();
      offset = static_cast<std::size_t>(*next);
    }
  }

  Located Find(std::uint64_t number) const {
    for (const Section& section : m_sections) {
      // The subsections are sorted and disjoint (CheckDisjoint).
      const auto after =
          std::upper_bound(section.subsections.begin(), section.subsections.end(), number,
                           [](std::uint64_t n, const Subsection& sub) { return n < sub.first; });
      if (after == section.subsections.begin()) continue;
      const Subsection& sub = *std::prev(after);
      if (number - sub.first >= sub.count) continue;
      return section.table ? TableRow(sub, number) : StreamRow(section, sub, number);
    }
    return {};
  }

  // The value of the object the reference names; nullopt where qpdf reads
  // null for it (no such object, a free one, another generation).
  std::optional<Value> Resolve(Reference ref) {
    const Located at = Find(ref.number);
    if (!Matches(at, ref)) return std::nullopt;
    return Read(ref.number, at);
  }

  static bool Matches(const Located& at, Reference ref) {
    return (at.kind == Located::kInFile && at.generation == ref.generation) ||
           (at.kind == Located::kInStream && ref.generation == 0);
  }

  Value Read(std::uint64_t number, const Located& at) {
    if (at.kind == Located::kInFile) return ReadInFile(m_data, m_size, number, at);
    if (at.kind != Located::kInStream) Refuse();
    const ObjectStream& stream = StreamOf(at.where);
    if (at.generation >= stream.objects.size() || stream.objects[at.generation].first != number)
      Refuse();
    const std::string& data = stream.data;
    Cursor cursor(BytesOf(data), data.size(), stream.objects[at.generation].second);
    Span value;
    if (!cursor.SkipValue(value)) Refuse();
    return {cursor.Text(value), false};
  }

  Reference Root() const { return m_root; }
  std::uint64_t ObjectCount() const { return m_objectCount; }
  bool Encrypted() const { return m_encrypted; }

 private:
  struct Subsection {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::size_t at = 0;  // of its first row: in the file, or in a stream's rows
  };
  struct Section {
    bool table = true;
    std::vector<Subsection> subsections;
    std::string rows;  // a stream's decoded rows
    std::size_t widths[3] = {0, 0, 0};
  };
  struct ObjectStream {
    std::string data;
    std::vector<std::pair<std::uint64_t, std::size_t>> objects;  // number, offset in data
  };

  std::size_t StartXref() const {
    const std::size_t from = m_size > kStartXrefReach ? m_size - kStartXrefReach : 0;
    const std::string_view tail(reinterpret_cast<const char*>(m_data) + from, m_size - from);
    const std::size_t keyword = tail.rfind("startxref");
    if (keyword == std::string_view::npos) Refuse();
    Cursor cursor(m_data, m_size, from + keyword + 9);
    Span word;
    if (cursor.Next(word) != Cursor::kWord) Refuse();
    const auto offset = Unsigned(cursor.Text(word));
    if (!offset || *offset >= m_size) Refuse();
    return static_cast<std::size_t>(*offset);
  }

  // A table's subsections, each row 20 bytes as the format fixes them; its
  // trailer dictionary.
  std::string_view ReadTable(std::size_t offset) {
    Section& section = m_sections.back();
    Cursor cursor(m_data, m_size, offset + 4);
    while (true) {
      cursor.SkipSpace();
      if (cursor.StartsWith("trailer")) break;
      Span first, count;
      if (cursor.Next(first) != Cursor::kWord || cursor.Next(count) != Cursor::kWord) Refuse();
      const auto firstNumber = Unsigned(cursor.Text(first));
      const auto rows = Unsigned(cursor.Text(count));
      cursor.SkipSpace();
      const std::size_t at = cursor.at();
      if (!firstNumber || !rows || *rows > (m_size - at) / 20) Refuse();
      Subsection sub{*firstNumber, *rows, at};
      if (*rows > 0 && (!Row(at) || !Row(at + 20 * (*rows - 1)))) Refuse();
      section.subsections.push_back(sub);
      cursor = Cursor(m_data, m_size, at + 20 * static_cast<std::size_t>(*rows));
    }
    CheckDisjoint(section);
    Cursor trailer(m_data, m_size, cursor.at() + 7);
    Span dict;
    if (!trailer.SkipValue(dict)) Refuse();
    return trailer.Text(dict);
  }

  // A cross-reference stream's rows, decoded; its dictionary.
  std::string_view ReadStream(std::size_t offset) {
    Section& section = m_sections.back();
    section.table = false;
    Cursor cursor(m_data, m_size, offset);
    Span number, generation, keyword;
    if (cursor.Next(number) != Cursor::kWord || cursor.Next(generation) != Cursor::kWord ||
        cursor.Next(keyword) != Cursor::kWord || cursor.Text(keyword) != "obj")
      Refuse();
    Span dictSpan;
    Cursor dictCursor = cursor;
    if (!dictCursor.SkipValue(dictSpan)) Refuse();
    const std::string_view dictText = dictCursor.Text(dictSpan);
    Dictionary dict;
    if (!dict.Read(cursor) || !dict.KeysUnique() || !IsName(dict.Raw("/Type"), "/XRef")) Refuse();
    section.rows = StreamData(dict, cursor, kMaxObjectStream);

    const std::vector<std::uint64_t> widths = Integers(dict.Raw("/W"));
    if (widths.size() != 3 || widths[1] == 0) Refuse();
    std::size_t rowSize = 0;
    for (int i = 0; i < 3; ++i) {
      if (widths[i] > 8) Refuse();
      section.widths[i] = static_cast<std::size_t>(widths[i]);
      rowSize += section.widths[i];
    }
    std::vector<std::uint64_t> index = Integers(dict.Raw("/Index"));
    if (dict.Raw("/Index").empty()) {
      const auto size = dict.Integer("/Size");
      if (!size) Refuse();
      index = {0, *size};
    }
    if (index.size() % 2 != 0) Refuse();
    std::size_t at = 0;
    for (std::size_t i = 0; i < index.size(); i += 2) {
      if (index[i + 1] > (section.rows.size() - at) / rowSize) Refuse();
      section.subsections.push_back({index[i], index[i + 1], at});
      at += static_cast<std::size_t>(index[i + 1]) * rowSize;
    }
    CheckDisjoint(section);
    return dictText;
  }

  // Rows of one section that name one object twice are read differently by
  // different readers.
  static void CheckDisjoint(Section& section) {
    std::vector<Subsection>& subs = section.subsections;
    std::sort(subs.begin(), subs.end(),
              [](const Subsection& a, const Subsection& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < subs.size(); ++i)
      if (subs[i].first - subs[i - 1].first < subs[i - 1].count) Refuse();
  }

  // The numbers of an array of unsigned integers.
  static std::vector<std::uint64_t> Integers(std::string_view raw) {
    raw = Trimmed(raw);
    if (raw.size() < 2 || raw.front() != '[' || raw.back() != ']') return {};
    Cursor cursor(BytesOf(raw), raw.size() - 1, 1);
    std::vector<std::uint64_t> values;
    Span word;
    while (cursor.Next(word) == Cursor::kWord) {
      const auto value = Unsigned(cursor.Text(word));
      if (!value) Refuse();
      values.push_back(*value);
    }
    if (cursor.at() < raw.size() - 1) Refuse();
    return values;
  }

  // The decoded data of the stream whose dictionary the cursor just read.
  std::string StreamData(const Dictionary& dict, Cursor& cursor, std::size_t most) {
    Cursor after(m_data, m_size, cursor.at());
    const auto start = StreamDataStart(after, m_size);
    std::optional<std::uint64_t> length = dict.Integer("/Length");
    if (!length) {
      const auto ref = OneReference(dict.Raw("/Length"));
      const auto value = ref ? Resolve(*ref) : std::nullopt;
      if (value) length = Unsigned(Trimmed(value->text));
    }
    if (!start || !length || *length > m_size - *start ||
        !EndsAt(m_data, m_size, *start + static_cast<std::size_t>(*length)))
      Refuse();
    auto decoded = Decoded(dict, m_data + *start, static_cast<std::size_t>(*length), most);
    if (!decoded) Refuse();
    return std::move(*decoded);
  }

  // One row of a table, checked in full: 10 digits of offset, 5 of
  // generation, the kind, and a two-byte end of line.
  std::optional<Located> Row(std::size_t at) const {
    if (at + 20 > m_size) return std::nullopt;
    const unsigned char* row = m_data + at;
    for (int i = 0; i < 18; ++i) {
      const bool digit = i != 10 && i != 16 && i != 17;
      if (digit ? !IsDigit(row[i]) : (i != 17 && row[i] != ' ')) return std::nullopt;
    }
    const bool endOfLine = (row[18] == '\r' && row[19] == '\n') ||
                           (row[18] == ' ' && (row[19] == '\n' || row[19] == '\r'));
    if ((row[17] != 'n' && row[17] != 'f') || !endOfLine) return std::nullopt;
    if (row[17] == 'f') return Located{Located::kFree, 0, 0};
    const std::string_view text(reinterpret_cast<const char*>(row), 20);
    const auto offset = Unsigned(text.substr(0, 10));
    const auto generation = Unsigned(text.substr(11, 5));
    if (*offset == 0 || *offset >= m_size || *generation > kMaxGeneration) return std::nullopt;
    return Located{Located::kInFile, *offset, static_cast<std::uint32_t>(*generation)};
  }

  Located TableRow(const Subsection& sub, std::uint64_t number) const {
    const auto row = Row(sub.at + 20 * static_cast<std::size_t>(number - sub.first));
    if (!row) Refuse();
    return *row;
  }

  Located StreamRow(const Section& section, const Subsection& sub, std::uint64_t number) const {
    const std::size_t rowSize = section.widths[0] + section.widths[1] + section.widths[2];
    std::size_t at = sub.at + rowSize * static_cast<std::size_t>(number - sub.first);
    const auto field = [&](std::size_t width, std::uint64_t otherwise) {
      if (width == 0) return otherwise;
      std::uint64_t value = 0;
      for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(section.rows[at++]);
      return value;
    };
    const std::uint64_t type = field(section.widths[0], 1);
    const std::uint64_t second = field(section.widths[1], 0);
    const std::uint64_t third = field(section.widths[2], 0);
    if (type == 0) return {Located::kFree, 0, 0};
    if (type == 1 && second > 0 && second < m_size && third <= kMaxGeneration)
      return {Located::kInFile, second, static_cast<std::uint32_t>(third)};
    if (type == 2 && second >= 1 && second <= kMaxObjectNumber && third <= 0xFFFFFFFFu)
      return {Located::kInStream, second, static_cast<std::uint32_t>(third)};
    Refuse();
  }

  // The value of object number written at the offset at names in data.
  static Value ReadInFile(const unsigned char* data, std::size_t size, std::uint64_t number,
                          const Located& at) {
    Cursor cursor(data, size, static_cast<std::size_t>(at.where));
    Span n, g, keyword, value;
    if (cursor.Next(n) != Cursor::kWord || Unsigned(cursor.Text(n)) != number ||
        cursor.Next(g) != Cursor::kWord || Unsigned(cursor.Text(g)) != at.generation ||
        cursor.Next(keyword) != Cursor::kWord || cursor.Text(keyword) != "obj" ||
        !cursor.SkipValue(value))
      Refuse();
    Cursor after(data, size, value.end);
    after.SkipSpace();
    return {cursor.Text(value), IsDictText(cursor.Text(value)) && after.StartsWith("stream")};
  }

  const ObjectStream& StreamOf(std::uint64_t number) {
    const auto known = m_streams.find(number);
    if (known != m_streams.end()) return known->second;
    const Located at = Find(number);
    if (at.kind != Located::kInFile || at.generation != 0) Refuse();
    Cursor cursor(m_data, m_size, static_cast<std::size_t>(at.where));
    Span n, g, keyword;
    Dictionary dict;
    if (cursor.Next(n) != Cursor::kWord || Unsigned(cursor.Text(n)) != number ||
        cursor.Next(g) != Cursor::kWord || cursor.Next(keyword) != Cursor::kWord ||
        cursor.Text(keyword) != "obj" || !dict.Read(cursor) || !dict.KeysUnique() ||
        !IsName(dict.Raw("/Type"), "/ObjStm"))
      Refuse();
    const auto count = dict.Integer("/N");
    const auto first = dict.Integer("/First");
    if (!count || !first || m_decoded >= kDecodedBudget) Refuse();
    ObjectStream stream;
    stream.data = StreamData(dict, cursor, kDecodedBudget - m_decoded);
    m_decoded += stream.data.size();
    if (*first > stream.data.size()) Refuse();
    Cursor header(BytesOf(stream.data), static_cast<std::size_t>(*first));
    for (std::uint64_t i = 0; i < *count; ++i) {
      Span numberWord, offsetWord;
      if (header.Next(numberWord) != Cursor::kWord || header.Next(offsetWord) != Cursor::kWord)
        Refuse();
      const auto object = Unsigned(header.Text(numberWord));
      const auto offset = Unsigned(header.Text(offsetWord));
      if (!object || !offset || *offset >= stream.data.size() - *first) Refuse();
      stream.objects.emplace_back(*object, static_cast<std::size_t>(*first + *offset));
    }
    return m_streams.emplace(number, std::move(stream)).first->second;
  }

  const unsigned char* m_data;
  std::size_t m_size;
  std::vector<Section> m_sections;  // newest first
  std::map<std::uint64_t, ObjectStream> m_streams;
  std::size_t m_decoded = 0;
  Reference m_root;
  std::uint64_t m_objectCount = 0;
  bool m_encrypted = false;

 public:
  // What the document reading found: the pages in the engine's order, every
  // object of the page tree, and the form's entries a page copy reads.
  std::vector<Reference> m_pages;
  std::unordered_set<std::uint64_t> m_treeObjects;
  std::string m_formEntries;
  bool m_hasForm = false;
};

namespace {

using Reader = CPageExcerpts::Reader;

// The objects one page's copy reads: every object reached from the roots
// the copy starts at, short of another page or page-tree node (which qpdf's
// copy does not cross: it makes them null, as a missing object reads).
class Closure {
 public:
  explicit Closure(Reader& reader) : m_reader(reader) {}

  // The references written in a value the copy takes as it stands: one
  // naming a page would be copied as that page, which an excerpt cannot
  // give, so it is refused.
  void FromValue(std::string_view text) {
    for (const Reference& ref : ReferencesIn(text)) Add(ref, true);
    Drain();
  }

  // The annotations of the page's /Annots (its value as written).
  void Annotations(std::string_view text) {
    if (const auto ref = OneReference(text)) {
      const auto array = Resolve(*ref);
      if (!array) return;
      Include(*ref);
      text = array->text;
    }
    text = Trimmed(text);
    if (text.empty() || text.front() != '[') return;
    Cursor cursor(BytesOf(text), text.size(), 1);
    Span element;
    for (std::size_t i = 0; i < kMaxAnnotations && !AtArrayEnd(cursor); ++i) {
      if (!cursor.SkipValue(element)) Refuse();
      const std::string_view value = cursor.Text(element);
      if (const auto annot = OneReference(value)) {
        NodeChain(*annot);
      } else if (IsDictText(value)) {
        const PlainDict dict(value);
        Node(dict);
        if (const auto parent = OneReference(dict.Raw("/Parent"))) NodeChain(*parent);
      }
    }
  }

  const std::map<std::uint64_t, Located>& Included() const { return m_included; }
  std::uint64_t HighestNumber() const { return m_highest; }

 private:
  std::optional<Value> Resolve(Reference ref) {
    m_highest = std::max(m_highest, ref.number);
    return m_reader.Resolve(ref);
  }

  // An annotation or field and the fields above it, as far as the copy
  // follows /Parent: each taken whatever it is, for the copy reads its
  // entries, not the object.
  void NodeChain(Reference ref) {
    std::set<std::uint64_t> seen;
    for (int depth = 0; depth <= kMaxFieldDepth && seen.insert(ref.number).second; ++depth) {
      const auto value = Resolve(ref);
      if (!value || value->stream || !IsDictText(value->text)) return;
      Include(ref);
      const PlainDict dict(value->text);
      Node(dict);
      const auto parent = OneReference(dict.Raw("/Parent"));
      if (!parent) return;
      ref = *parent;
    }
  }

  // The entries of an annotation or field the copy reads.
  void Node(const PlainDict& dict) {
    for (const auto& [key, value] : dict.Entries()) {
      if (!LeftBehind(key)) {
        FromValue(value);
      } else if (key == "/AA") {
        for (const Reference& ref : ReferencesIn(value)) Add(ref, false);
        Drain();
      }
    }
  }

  void Add(Reference ref, bool top) {
    if (m_included.count(ref.number) != 0) return;
    const auto value = Resolve(ref);
    if (!value) return;
    if (IsPageObject(ref.number, *value)) {
      if (top) Refuse();
      return;
    }
    Include(ref);
    for (const Reference& next : ReferencesIn(value->text)) m_pending.push_back(next);
  }

  void Drain() {
    while (!m_pending.empty()) {
      const Reference ref = m_pending.back();
      m_pending.pop_back();
      Add(ref, false);
    }
  }

  void Include(Reference ref) {
    const Located at = m_reader.Find(ref.number);
    if (at.kind != Located::kInFile && at.kind != Located::kInStream) Refuse();
    m_included.emplace(ref.number, at);
    if (at.kind == Located::kInStream) {
      const Located stream = m_reader.Find(at.where);
      if (stream.kind != Located::kInFile) Refuse();
      m_included.emplace(at.where, stream);
    }
    if (m_included.size() > kMaxExcerptObjects) Refuse();
  }

  bool IsPageObject(std::uint64_t number, const Value& value) const {
    if (m_reader.m_treeObjects.count(number) != 0) return true;
    if (value.stream || !IsDictText(value.text)) return false;
    const PlainDict dict(value.text);
    const std::string_view type = Trimmed(dict.Raw("/Type"));
    if (!type.empty() && IsDigit(static_cast<unsigned char>(type.front()))) Refuse();
    return type == "/Page" || type == "/Pages";
  }

  Reader& m_reader;
  std::map<std::uint64_t, Located> m_included;
  std::vector<Reference> m_pending;
  std::uint64_t m_highest = 0;
};

// Whether qpdf reads value as present: not null, nor a reference to
// nothing or to null.
bool Present(Reader& reader, std::string_view value) {
  value = Trimmed(value);
  if (value.empty() || value == "null") return false;
  const auto ref = OneReference(value);
  if (!ref) return true;
  const auto target = reader.Resolve(*ref);
  return target && Trimmed(target->text) != "null";
}

// The value of key the page inherits from the nodes above it, as the copy
// finds it: the first that has one up the /Parent chain.
std::optional<std::string_view> Inherited(Reader& reader, const PlainDict& page,
                                          std::uint64_t pageNumber, std::string_view key) {
  std::set<std::uint64_t> seen{pageNumber};
  auto parent = OneReference(page.Raw("/Parent"));
  for (int depth = 1; parent && depth <= kMaxInheritDepth; ++depth) {
    if (!seen.insert(parent->number).second) return std::nullopt;
    const auto value = reader.Resolve(*parent);
    if (!value || value->stream || !IsDictText(value->text)) return std::nullopt;
    const PlainDict node(value->text);
    if (Present(reader, node.Raw(key))) return node.Raw(key);
    parent = OneReference(node.Raw("/Parent"));
  }
  return std::nullopt;
}

}  // namespace

CPageExcerpts::CPageExcerpts(const unsigned char* data, std::size_t size)
    : m_data(data), m_size(size) {}

CPageExcerpts::~CPageExcerpts() = default;

bool CPageExcerpts::ReadDocument() {
  m_reader = std::make_unique<Reader>(m_data, m_size);
  Reader& reader = *m_reader;
  try {
    reader.ReadXref();
    const auto catalogValue = reader.Resolve(reader.Root());
    if (!catalogValue || catalogValue->stream) Refuse();
    const PlainDict catalog(catalogValue->text);
    const auto pagesRoot = OneReference(catalog.Raw("/Pages"));
    if (!pagesRoot) Refuse();

    // The engine numbers the leaves depth first, as qpdf lists them, where
    // each is reached once and the root's /Count says how many there are.
    struct Level {
      std::string_view kids;
      std::size_t next = 1;
    };
    std::vector<Level> path;
    std::optional<std::uint64_t> rootCount;
    const auto enter = [&](Reference node, const Value& value) {
      const PlainDict dict(value.text);
      const std::string_view kids = Trimmed(dict.Raw("/Kids"));
      if (kids.empty() || kids.front() != '[' || path.size() >= kMaxTreeDepth) Refuse();
      if (path.empty()) rootCount = Unsigned(Trimmed(dict.Raw("/Count")));
      reader.m_treeObjects.insert(node.number);
      path.push_back({kids});
    };
    const auto root = reader.Resolve(*pagesRoot);
    if (!root || root->stream) Refuse();
    enter(*pagesRoot, *root);
    while (!path.empty()) {
      Level& level = path.back();
      Cursor cursor(BytesOf(level.kids), level.kids.size(), level.next);
      if (AtArrayEnd(cursor)) {
        path.pop_back();
        continue;
      }
      Span kid;
      if (!cursor.SkipValue(kid)) Refuse();
      level.next = kid.end;
      const auto ref = OneReference(cursor.Text(kid));
      const auto value = ref ? reader.Resolve(*ref) : std::nullopt;
      if (!value || value->stream || !IsDictText(value->text) ||
          reader.m_treeObjects.count(ref->number) != 0 ||
          reader.m_treeObjects.size() >= kMaxTreeObjects)
        Refuse();
      const PlainDict dict(value->text);
      if (!dict.Raw("/Kids").empty()) {
        enter(*ref, *value);
      } else {
        reader.m_treeObjects.insert(ref->number);
        reader.m_pages.push_back(*ref);
      }
    }
    if (!rootCount || *rootCount != reader.m_pages.size()) Refuse();

    if (const std::string_view formValue = catalog.Raw("/AcroForm"); !formValue.empty()) {
      std::optional<Value> form = Value{formValue, false};
      if (const auto ref = OneReference(formValue)) form = reader.Resolve(*ref);
      if (form && !form->stream && IsDictText(form->text)) {
        const PlainDict dict(form->text);
        reader.m_hasForm = true;
        for (const char* key : {"/DR", "/DA", "/Q", "/NeedAppearances"})
          if (!dict.Raw(key).empty())
            reader.m_formEntries += std::string(" ") + key + " " + std::string(dict.Raw(key));
      }
    }
    return true;
  } catch (const Unplain&) {
  } catch (const std::bad_alloc&) {
  }
  m_encrypted = reader.Encrypted();
  m_unplain = true;
  return false;
}

bool CPageExcerpts::Read() {
  if (m_unplain) return false;
  if (!m_read) {
    m_read = true;
    if (!ReadDocument()) return false;
  }
  return true;
}

std::optional<int> CPageExcerpts::FormPageCount() {
  if (!Read() || !m_reader->m_hasForm) return std::nullopt;
  return static_cast<int>(m_reader->m_pages.size());
}

std::optional<std::string> CPageExcerpts::Tail(int index, int pageCount) {
  if (!Read()) return std::nullopt;
  Reader& reader = *m_reader;
  if (pageCount < 0 || static_cast<std::size_t>(pageCount) != reader.m_pages.size()) {
    m_unplain = true;
    return std::nullopt;
  }
  if (index < 0 || index >= pageCount) return std::nullopt;
  try {
    const Reference pageRef = reader.m_pages[static_cast<std::size_t>(index)];
    const auto pageValue = reader.Resolve(pageRef);
    if (!pageValue) return std::nullopt;
    const PlainDict page(pageValue->text);

    Closure closure(reader);
    std::string entries;
    const auto inheritable = [](std::string_view key) {
      return key == "/Resources" || key == "/MediaBox" || key == "/CropBox" || key == "/Rotate";
    };
    for (const auto& [key, value] : page.Entries()) {
      // An inheritable entry the page holds as null is the tree's.
      if (key == "/Parent" || key == "/B" || (inheritable(key) && !Present(reader, value)))
        continue;
      entries += std::string(" ") + std::string(key) + " " + std::string(value);
      if (key == "/Annots")
        closure.Annotations(value);
      else
        closure.FromValue(value);
    }
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
      if (Present(reader, page.Raw(key))) continue;
      if (const auto value = Inherited(reader, page, pageRef.number, key)) {
        entries += std::string(" ") + key + " " + std::string(*value);
        closure.FromValue(*value);
      }
    }
    if (!reader.m_formEntries.empty()) closure.FromValue(reader.m_formEntries);

    std::vector<Entry> rows;
    for (const auto& [number, at] : closure.Included()) {
      const auto n = static_cast<std::uint32_t>(number);
      if (at.kind == Located::kInFile)
        rows.push_back({n, 1, static_cast<std::uint16_t>(at.generation), at.where, at.generation});
      else if (at.kind == Located::kInStream)
        rows.push_back({n, 2, 0, at.where, at.generation});
    }
    // The excerpt's own catalog, page tree and page come after every number
    // the file uses or its objects name.
    std::uint64_t first =
        std::max<std::uint64_t>(reader.ObjectCount(), closure.HighestNumber() + 1);
    if (!rows.empty()) first = std::max<std::uint64_t>(first, rows.back().number + 1);
    if (first + 3 > kMaxObjectNumber) return std::nullopt;
    const std::string catalog = std::to_string(first), pages = std::to_string(first + 1),
                      pageCopy = std::to_string(first + 2);
    std::string objects;
    const auto add = [&](std::uint64_t number, const std::string& text) {
      rows.push_back(
          {static_cast<std::uint32_t>(number), 1, 0, TailObjectsStart(m_size) + objects.size(), 0});
      objects += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
    };
    add(first, "<< /Type /Catalog /Pages " + pages + " 0 R" +
                   (reader.m_hasForm ? " /AcroForm <<" + reader.m_formEntries + " >>" : "") +
                   " >>");
    add(first + 1, "<< /Type /Pages /Kids [" + pageCopy + " 0 R] /Count 1 >>");
    add(first + 2, "<<" + entries + " /Parent " + pages + " 0 R >>");
    return XrefStreamTail(m_size, std::move(rows), Reference{first, 0}, objects);
  } catch (const Unplain&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}
