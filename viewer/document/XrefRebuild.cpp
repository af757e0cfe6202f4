// The rebuilt cross-reference of a damaged file: one bounded pass over its
// bytes. Every read is checked against the bytes it reads from; each
// dictionary is read within a window of its own, and no byte is read as a
// dictionary twice, so the pass stays linear in the file's size whatever the
// file holds.
#include "viewer/document/XrefRebuild.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/document/PdfBytes.h"

namespace {

using namespace pdfbytes;

constexpr std::size_t kMaxEntries = std::size_t{1} << 22;
constexpr std::size_t kDictionaryWindow = std::size_t{1} << 16;
// All object streams together decode to at most this, or eight times the
// file where that is more: streams that inflate without end (one after
// another) cost no more than a few passes over the file.
constexpr std::size_t kMinDecodedBudget = std::size_t{256} << 20;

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
    return XrefStreamTail(m_size, std::move(latest), *root);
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