// The reading half of CPdfFileReader: cross-reference data, catalog, page
// tree and object texts.
#include "viewer/docstamp/PdfFileReader.h"

#include <algorithm>
#include <charconv>

#include "platform/MappedFile.h"
#include "viewer/docstamp/PdfStreamDecoder.h"
#include "viewer/docstamp/PdfSyntax.h"

using pdfsyntax::DictEntry;
using pdfsyntax::EntryValue;
using pdfsyntax::ParseDict;
using pdfsyntax::ParseReference;

namespace {

// The largest object number PDF allows; also keeps every sum below int32.
constexpr std::int64_t kMaxObjectNumber = CPdfFileReader::kMaxObjectNumber;
// ReadLoaded refuses any data longer than this, and Load passes one byte more as the mapping's
// size limit, so every accepted offset fits in 31 bits.
constexpr std::uint64_t kMaxFileSize = 0x7FFFFFFF;
// Objects that lead to other objects (lengths, object streams, page nodes)
// are followed at most this deep.
constexpr int kMaxDepth = 32;

using pdfsyntax::IsDigit;

// Up to ten decimal digits at pos (any 32-bit offset or count); nullopt when
// there are none.
std::optional<std::uint64_t> ReadDecimal(std::string_view text, std::size_t& pos) {
  // Ten digits can exceed 32 bits (9999999999), so callers that need a uint32 still check the
  // value, as ParseUnsigned does.
  return pdfsyntax::ReadDigits(text, pos, 10);
}

// An offset or other unsigned 32-bit number written as the whole value.
std::optional<std::uint32_t> ParseUnsigned(std::string_view value) {
  // Succeeds only when digits fill the whole value: "12 0 R" and "-3" both give nullopt.
  std::size_t pos = 0;
  const auto number = ReadDecimal(value, pos);
  if (!number || pos != value.size() || *number > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

// ResolvedValue uses this on an object's text, which starts right after "obj" with its line break,
// so the text can be compared and parsed as a bare value.
std::string Trimmed(std::string_view text) {
  std::size_t first = pdfsyntax::SkipWhitespace(text, 0);
  std::size_t last = text.size();
  while (last > first && pdfsyntax::IsWhitespace(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// Reading stops at the first element that is not an unsigned number, so "[1 x 2]" gives {1}; a
// value that is not an array gives an empty vector.
std::vector<std::uint32_t> UnsignedArray(std::string_view value) {
  std::vector<std::uint32_t> numbers;
  const auto contents = pdfsyntax::ArrayContents(value);
  if (!contents) return numbers;
  for (const std::string& element : pdfsyntax::ArrayElements(*contents)) {
    const auto number = ParseUnsigned(element);
    if (!number) break;
    numbers.push_back(*number);
  }
  return numbers;
}

// "n g obj" at pos (white space before it allowed); the position after "obj".
std::optional<std::size_t> ObjectHeaderEnd(std::string_view text, std::size_t pos,
                                           std::int64_t number, std::int64_t generation) {
  pos = pdfsyntax::SkipWhitespace(text, pos);
  const auto n = ReadDecimal(text, pos);
  if (!n || static_cast<std::int64_t>(*n) != number) return std::nullopt;
  std::size_t at = pdfsyntax::SkipWhitespace(text, pos);
  // ReadDecimal stops after ten digits, so without this check an eleven-digit run would split into
  // a number and a generation.
  if (at == pos) return std::nullopt;
  const auto g = ReadDecimal(text, at);
  if (!g || static_cast<std::int64_t>(*g) != generation) return std::nullopt;
  at = pdfsyntax::SkipWhitespace(text, at);
  if (text.compare(at, 3, "obj") != 0) return std::nullopt;
  return at + 3;
}

// Callers keep pos + width inside bytes. Width 0 gives 0, and widths up to 8 fit in 64 bits.
// Example: bytes 01 02 with width 2 give 0x0102 = 258.
std::uint64_t BigEndian(std::string_view bytes, std::size_t pos, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[pos + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

// Only the first token of the value is returned, so an indirect value "5 0 R" gives "5", not the
// referenced object. The result is empty when text is no dictionary or lacks key.
std::string FindDictToken(std::string_view text, std::string_view key) {
  const auto entries = ParseDict(text);
  if (!entries) return {};
  const auto value = EntryValue(*entries, key);
  if (!value) return {};
  std::size_t end = 0;
  while (end < value->size() && !pdfsyntax::IsWhitespace((*value)[end]) &&
         !pdfsyntax::IsDelimiter((*value)[end]))
    ++end;
  return value->substr(0, end);
}

// A leading '+' is skipped because from_chars accepts only '-'. An empty, unreadable or
// out-of-range token gives 0, which the caller cannot tell apart from a written 0.
std::int32_t ParsePdfInt(std::string_view text, std::string_view key) {
  const std::string token = FindDictToken(text, key);
  std::int32_t value = 0;
  const char* begin = token.data();
  if (!token.empty() && token[0] == '+') ++begin;
  const auto result = std::from_chars(begin, token.data() + token.size(), value);
  if (result.ec != std::errc()) return 0;
  return value;
}

// Gives the inside of an array value without its brackets. A key whose value is a name or a number
// gives an empty string, as does a missing key.
std::string FindDictValue(std::string_view text, std::string_view key) {
  const auto entries = ParseDict(text);
  if (!entries) return {};
  const auto value = EntryValue(*entries, key);
  if (!value) return {};
  return pdfsyntax::ArrayContents(*value).value_or("");
}

// The view lives only as long as m_data's source: the mapping, m_ownData or the caller's buffer.
std::string_view CPdfFileReader::Bytes() const {
  return {reinterpret_cast<const char*>(m_data.data()), m_data.size()};
}

// Keeps only the first reason, so the earliest cause of a failed load is the one reported. It
// always returns false, so callers can write return Fail(...).
bool CPdfFileReader::Fail(std::string reason) {
  if (m_loadError.empty()) m_loadError = std::move(reason);
  return false;
}

CPdfFileReader::CPdfFileReader() = default;
CPdfFileReader::~CPdfFileReader() = default;
CPdfFileReader::CPdfFileReader(CPdfFileReader&&) noexcept = default;
CPdfFileReader& CPdfFileReader::operator=(CPdfFileReader&&) noexcept = default;

bool CPdfFileReader::Load(const std::string& path) {
  // Mapped, not streamed: a FIFO or device is refused instead of blocking.
  // Nor copied: the pages come from the file cache as they are read.
  auto file = std::make_unique<platform::MappedFile>();
  QString error;
  const bool opened = file->Open(QString::fromStdString(path), kMaxFileSize + 1, error);
  // m_data is taken from the new mapping even when opening failed, so it never points into the
  // mapping just released.
  m_ownData.clear();
  m_file = std::move(file);
  m_data = {m_file->data(), m_file->size()};
  if (!opened) {
    ClearFound();
    return Fail(error.isEmpty() ? std::string("the file cannot be opened") : error.toStdString());
  }
  return ReadLoaded();
}

// When OpenSame fails, the caller's mapping is read in place through LoadView, so that mapping
// must outlive this reader's use of it.
bool CPdfFileReader::LoadOpened(const platform::MappedFile& opened) {
  auto file = std::make_unique<platform::MappedFile>();
  if (!file->OpenSame(opened)) return LoadView(opened.data(), opened.fileSize());
  m_ownData.clear();
  m_file = std::move(file);
  m_data = {m_file->data(), m_file->size()};
  return ReadLoaded();
}

// The reader owns these bytes, and m_data views m_ownData until the next load or JoinAfterInput.
bool CPdfFileReader::LoadData(std::vector<std::uint8_t> data) {
  m_file.reset();
  m_ownData = std::move(data);
  m_data = m_ownData;
  return ReadLoaded();
}

// Caller-owned bytes are read without a copy. A null pointer gives empty data, which ReadLoaded
// refuses because %PDF- is missing.
bool CPdfFileReader::LoadView(const std::uint8_t* data, std::size_t size) {
  m_file.reset();
  m_ownData.clear();
  m_data = data == nullptr ? std::span<const std::uint8_t>() : std::span(data, size);
  return ReadLoaded();
}

// Appends bytes after the input and returns a view of input plus bytes. m_data keeps covering only
// the first inputSize bytes, so later reads still see just the original document. The result is
// nullopt only when appending to the mapping fails.
std::optional<std::span<const std::uint8_t>> CPdfFileReader::JoinAfterInput(
    const std::vector<std::uint8_t>& bytes) {
  const std::size_t inputSize = m_data.size();
  if (m_file) {
    if (!m_file->Append(bytes.data(), bytes.size())) return std::nullopt;
    // The pointer is taken again from the mapping after Append, so m_data follows the mapping if
    // Append moved its data.
    m_data = {m_file->data(), inputSize};
    return std::span<const std::uint8_t>(m_file->data(), m_file->size());
  }
  // The caller's bytes (LoadView) are not ours to extend: copied first.
  if (m_ownData.data() != m_data.data()) m_ownData.assign(m_data.begin(), m_data.end());
  // The insert may reallocate m_ownData, so m_data is rebuilt from the buffer's new address.
  m_ownData.insert(m_ownData.end(), bytes.begin(), bytes.end());
  m_data = {m_ownData.data(), inputSize};
  return std::span<const std::uint8_t>(m_ownData);
}

// Resets everything that ReadLoaded derives, including the error and the cache of decoded object
// streams, so nothing from earlier data survives a new load. The bytes themselves are left alone.
void CPdfFileReader::ClearFound() {
  m_startXref = 0;
  m_maxObjNum = m_rootObj = m_pagesObj = m_firstPageObj = m_lastPageObj = m_acroFormObj = 0;
  m_objects.clear();
  m_generations.clear();
  m_compressed.clear();
  m_trailerInfo.clear();
  m_trailerId.clear();
  m_encrypted = false;
  m_loadError.clear();
  m_sectionsRead.clear();
  m_objectStreams.clear();
  m_objectStreamBytes = 0;
}

// The order matters because each step needs the ones before it: size, header, cross-reference
// chain, encryption check, then catalog and page tree.
bool CPdfFileReader::ReadLoaded() {
  ClearFound();
  if (m_data.size() > kMaxFileSize) return Fail("files of 2 GiB or more are not supported");
  // The header must sit at offset 0; a file with any bytes before %PDF- is refused.
  if (Bytes().substr(0, 5) != "%PDF-") return Fail("the file does not start with %PDF-");
  if (!ReadStartXref()) return false;
  // Its objects cannot be read without the key (an object stream, a page tree
  // inside one), and an update written in clear beside them would make a copy
  // nobody could read: the cause is named before anything else fails.
  if (m_encrypted)
    return Fail("the document is encrypted; encrypted documents cannot be time-stamped");
  return ReadCatalog();
}

bool CPdfFileReader::ReadStartXref() {
  const std::string_view bytes = Bytes();
  // The last "startxref" is used, since a file updated in place holds one per update and the final
  // one names the newest section.
  const std::size_t keyword = bytes.rfind("startxref");
  if (keyword == std::string_view::npos) return Fail("no startxref");
  std::size_t pos = keyword + 9;
  while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\r' || bytes[pos] == '\n'))
    ++pos;
  const auto offset = ReadDecimal(bytes, pos);
  // An offset of 0 passes this check but reads no section, because the loop below stops at 0;
  // m_rootObj then stays 0 and the load fails below.
  if (!offset || *offset >= bytes.size()) return Fail("startxref points outside the file");
  m_startXref = static_cast<std::uint32_t>(*offset);

  // Newest section first; its /XRefStm before its /Prev. An older section
  // that cannot be read ends the chain.
  std::uint32_t next = m_startXref;
  for (bool newest = true; next != 0 && next < bytes.size(); newest = false) {
    if (!m_sectionsRead.insert(next).second) break;  // /Prev loop
    if (!ReadSection(next)) {
      if (newest) return false;
      break;
    }
    // Copied first because the stream read next goes through ReadTrailer, which would overwrite
    // m_links with the stream's own /Prev or /XRefStm.
    const SectionLinks links = m_links;
    if (links.xrefStm != 0 && links.xrefStm < bytes.size() &&
        m_sectionsRead.insert(links.xrefStm).second)
      ReadXrefStream(links.xrefStm);
    next = links.prev;
  }
  m_loadError.clear();  // what an older section lacked does not matter
  // Only when no section gave any entry is the whole file scanned for object headers. The catalog
  // still has to come from a trailer.
  if (m_objects.empty() && m_compressed.empty()) ScanObjects();
  if (m_rootObj <= 0) return Fail("the trailer names no catalog (/Root)");
  return true;
}

// An 'x' first byte means an "xref" table; anything else is tried as a cross-reference stream
// object. The caller keeps offset inside the data. m_links is reset so that a section without
// /Prev ends the chain.
bool CPdfFileReader::ReadSection(std::uint32_t offset) {
  m_links = {};
  if (m_data[offset] == 'x') return ReadXrefTable(offset);
  return ReadXrefStream(offset);
}

bool CPdfFileReader::ReadXrefTable(std::uint32_t offset) {
  const std::string_view bytes = Bytes();
  if (bytes.compare(offset, 4, "xref") != 0) return Fail("no cross-reference table at its offset");
  std::size_t pos = offset + 4;
  for (;;) {
    pos = pdfsyntax::SkipWhitespace(bytes, pos);
    // Subsections follow one another until a non-digit, normally the 't' of "trailer".
    if (pos >= bytes.size() || !IsDigit(bytes[pos])) break;
    const auto first = ReadDecimal(bytes, pos);
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) ++pos;
    const auto count = ReadDecimal(bytes, pos);
    if (!first || !count) return Fail("malformed cross-reference subsection");
    pos = pdfsyntax::SkipWhitespace(bytes, pos);
    std::uint64_t k = 0;
    // Each entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
    // space, 'n' or 'f', then two end-of-line bytes. Example: "0000000017 00000 n\r\n" adds object
    // first + k at offset 17.
    for (; k < *count && pos + 20 <= bytes.size(); ++k, pos += 20) {
      const std::string_view entry = bytes.substr(pos, 20);
      std::size_t at = 0;
      const auto entryOffset = ReadDecimal(entry, at);
      std::size_t genAt = 11;
      const auto generation = ReadDecimal(entry, genAt);
      if (!entryOffset || at != 10 || entry[10] != ' ' || !generation || genAt != 16 ||
          entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f'))
        return Fail("malformed cross-reference entry");
      // Free entries ('f') add nothing.
      if (entry[17] == 'n')
        AddObject(static_cast<std::int64_t>(*first + k), *entryOffset, *generation);
    }
    if (k < *count) break;  // the table runs past the end of the file
  }
  // The search starts where the entries ended. The dictionary begins after the seven bytes of
  // "trailer", and ValueEnd finds where it closes.
  const std::size_t trailer = bytes.find("trailer", pos);
  if (trailer == std::string_view::npos) return Fail("cross-reference table without trailer");
  const std::size_t dictStart = trailer + 7;
  const auto dictEnd = pdfsyntax::ValueEnd(bytes, dictStart);
  if (!dictEnd) return Fail("unreadable trailer");
  return ReadTrailer(bytes.substr(dictStart, *dictEnd - dictStart));
}

// Merges one trailer into what is already known. /Size can only raise m_maxObjNum; /Root, /Info
// and /ID are kept from the first trailer read that has them, which is the newest; an /Encrypt
// other than null in any trailer marks the file encrypted.
bool CPdfFileReader::ReadTrailer(std::string_view dict) {
  const auto entries = ParseDict(dict);
  if (!entries) return Fail("unreadable trailer");
  if (const auto size = EntryValue(*entries, "/Size")) {
    const auto number = ParseUnsigned(*size);
    // /Size counts objects 0 to n-1, so /Size 10 raises m_maxObjNum to 9. A /Size above
    // kMaxObjectNumber + 1 fails the section.
    if (!number || *number > kMaxObjectNumber + 1) return Fail("unreadable or too large /Size");
    if (*number > 0 && m_maxObjNum < static_cast<std::int32_t>(*number) - 1)
      m_maxObjNum = static_cast<std::int32_t>(*number) - 1;
  }
  if (m_rootObj == 0) {
    if (const auto root = EntryValue(*entries, "/Root")) {
      if (const auto ref = ParseReference(*root)) m_rootObj = ref->number;
    }
  }
  const auto info = EntryValue(*entries, "/Info");
  if (m_trailerInfo.empty() && info) m_trailerInfo = *info;
  const auto id = EntryValue(*entries, "/ID");
  if (m_trailerId.empty() && id) m_trailerId = *id;
  const auto encrypt = EntryValue(*entries, "/Encrypt");
  if (encrypt && *encrypt != "null") m_encrypted = true;
  // A missing or unreadable /Prev leaves 0, which ends the chain in ReadStartXref.
  if (const auto prev = EntryValue(*entries, "/Prev"))
    m_links.prev = ParseUnsigned(*prev).value_or(0);
  if (const auto stm = EntryValue(*entries, "/XRefStm"))
    m_links.xrefStm = ParseUnsigned(*stm).value_or(0);
  return true;
}

// Reads the "n g obj" header at offset, then its /XRef dictionary and decoded stream, and adds
// each entry. Type 1 is an object at a file offset, type 2 an object inside an object stream; type
// 0 and other types add nothing.
bool CPdfFileReader::ReadXrefStream(std::uint32_t offset) {
  const std::string_view bytes = Bytes();
  std::size_t pos = offset;
  // The number and generation are read here only to learn what ObjectHeaderEnd must match; it then
  // checks the same bytes again.
  const auto number = ReadDecimal(bytes, pos);
  pos = pdfsyntax::SkipWhitespace(bytes, pos);
  const auto generation = ReadDecimal(bytes, pos);
  const auto headerEnd = number && generation
                             ? ObjectHeaderEnd(bytes, offset, static_cast<std::int64_t>(*number),
                                               static_cast<std::int64_t>(*generation))
                             : std::nullopt;
  if (!headerEnd) return Fail("no cross-reference data at its offset");
  const auto dict = ParseDict(bytes, *headerEnd);
  if (!dict || EntryValue(*dict, "/Type") != "/XRef")
    return Fail("no cross-reference stream at its offset");
  std::string reason;
  const auto data = StreamAfterDict(*headerEnd, 0, reason);
  if (!data) return Fail("cross-reference stream: " + reason);

  std::vector<std::uint32_t> widths = {1, 4, 2};
  if (const auto w = EntryValue(*dict, "/W")) widths = UnsignedArray(*w);
  // A width above 8 would overflow the 64-bit value that BigEndian builds.
  if (widths.size() < 3 || widths[0] > 8 || widths[1] > 8 || widths[2] > 8)
    return Fail("cross-reference stream with unreadable /W");
  const auto sizeValue = EntryValue(*dict, "/Size");
  const auto size = sizeValue ? ParseUnsigned(*sizeValue) : std::nullopt;
  if (!size) return Fail("cross-reference stream without a readable /Size");
  // Without /Index, the entries cover objects 0 to /Size - 1.
  std::vector<std::uint32_t> index = {0, *size};
  if (const auto value = EntryValue(*dict, "/Index")) index = UnsignedArray(*value);

  const int w0 = static_cast<int>(widths[0]), w1 = static_cast<int>(widths[1]),
            w2 = static_cast<int>(widths[2]);
  const std::size_t entryLength = static_cast<std::size_t>(w0 + w1 + w2);
  if (entryLength == 0) return Fail("cross-reference stream with empty entries");
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < index.size(); i += 2) {
    // Entries stop at the end of the decoded data even when /Index promises more. at runs on
    // across subsections, since their entries follow one another in the stream.
    for (std::uint64_t k = 0; k < index[i + 1] && at + entryLength <= data->size();
         ++k, at += entryLength) {
      // A type width of 0 makes every entry type 1. Example with /W [1 2 1]: bytes 01 00 2A 00
      // give type 1, offset 42, generation 0.
      const std::uint64_t type = w0 == 0 ? 1 : BigEndian(*data, at, w0);
      const std::uint64_t field2 = BigEndian(*data, at + static_cast<std::size_t>(w0), w1);
      const std::uint64_t field3 = BigEndian(*data, at + static_cast<std::size_t>(w0 + w1), w2);
      const auto objectNumber = static_cast<std::int64_t>(index[i] + k);
      if (type == 1) AddObject(objectNumber, field2, field3);
      if (type == 2) AddCompressed(objectNumber, field2, field3);
    }
  }
  // A stream's trailer keys sit in its own dictionary, so ReadTrailer reads them from there.
  return ReadTrailer(bytes.substr(*headerEnd));
}

// Numbers outside 1 to kMaxObjectNumber, offsets past the data and generations over 65535 are
// dropped. The first entry for a number wins, so with the newest section read first, the newest
// entry is kept.
void CPdfFileReader::AddObject(std::int64_t number, std::uint64_t offset,
                               std::uint64_t generation) {
  if (number < 1 || number > kMaxObjectNumber || offset >= m_data.size() || generation > 65535)
    return;
  const auto n = static_cast<std::int32_t>(number);
  if (m_objects.count(n) != 0 || m_compressed.count(n) != 0) return;
  m_objects[n] = static_cast<std::uint32_t>(offset);
  // Generation 0 is not stored; Ref, ObjHeader and ObjectValueStart use 0 when a number has no
  // entry here.
  if (generation != 0) m_generations[n] = static_cast<std::uint16_t>(generation);
  if (m_maxObjNum < n) m_maxObjNum = n;
}

// Records that object number is the index-th object inside object stream stream. The same
// first-entry-wins rule as AddObject applies, and the stream's number must itself be a valid
// object number.
void CPdfFileReader::AddCompressed(std::int64_t number, std::uint64_t stream, std::uint64_t index) {
  if (number < 1 || number > kMaxObjectNumber || stream < 1 ||
      stream > static_cast<std::uint64_t>(kMaxObjectNumber) || index > 0xFFFFFFFFu)
    return;
  const auto n = static_cast<std::int32_t>(number);
  if (m_objects.count(n) != 0 || m_compressed.count(n) != 0) return;
  m_compressed[n] = {static_cast<std::int32_t>(stream), static_cast<std::uint32_t>(index)};
  if (m_maxObjNum < n) m_maxObjNum = n;
}

// Matches only "n 0 obj" with single spaces, so other spacing and nonzero generations are not
// found. A later match for the same number is ignored by AddObject.
void CPdfFileReader::ScanObjects() {
  const std::string_view bytes = Bytes();
  for (std::size_t pos = 0; pos + 7 < bytes.size(); ++pos) {
    // A number starts after a non-digit: the 2 of "12 0 obj" is no object.
    if (bytes[pos] < '1' || bytes[pos] > '9' || (pos > 0 && IsDigit(bytes[pos - 1]))) continue;
    std::size_t end = pos;
    const auto number = ReadDecimal(bytes, end);
    if (number && bytes.compare(end, 6, " 0 obj") == 0)
      AddObject(static_cast<std::int64_t>(*number), pos, 0);
    // Moves past the digits just read. end moved at least one byte, since pos held a digit from 1
    // to 9.
    pos = end - 1;
  }
}

// Reads the /Pages reference and an optional /AcroForm reference, then finds the first and last
// leaf pages.
bool CPdfFileReader::ReadCatalog() {
  if (m_rootObj < 1) return Fail("the trailer names no catalog (/Root)");
  const std::string catalog = GetObjectText(m_rootObj);
  const auto entries = ParseDict(catalog);
  if (!entries) return Fail("the catalog cannot be read");
  const auto pages = EntryValue(*entries, "/Pages");
  const auto pagesRef = pages ? ParseReference(*pages) : std::nullopt;
  if (!pagesRef) return Fail("the catalog names no page tree");
  m_pagesObj = pagesRef->number;
  const auto acroForm = EntryValue(*entries, "/AcroForm");
  const auto acroFormRef = acroForm ? ParseReference(*acroForm) : std::nullopt;
  m_acroFormObj = acroFormRef ? acroFormRef->number : 0;

  std::set<std::int32_t> seen;
  m_firstPageObj = FindLeafPage(m_pagesObj, false, seen, 0);
  // Each walk marks every node it visits, so the second walk needs an empty set.
  seen.clear();
  m_lastPageObj = FindLeafPage(m_pagesObj, true, seen, 0);
  if (m_firstPageObj < 1 || m_lastPageObj < 1) return Fail("the page tree holds no readable page");
  return CheckPageCount();
}

// A viewer shows as many pages as the page tree's /Count says when it says
// any; a tree that holds another number has a last page that is not the one
// on screen, so the document is refused, as merge and split refuse it.
bool CPdfFileReader::CheckPageCount() {
  // A missing, zero, negative or unreadable /Count leaves declared at 0, and the tree is accepted.
  // A referenced count is resolved first.
  const auto root = ParseDict(GetObjectText(m_pagesObj));
  const auto count = root ? EntryValue(*root, "/Count") : std::nullopt;
  std::int64_t declared = 0;
  if (count) {
    const std::string value = ResolvedValue(*count, 0);
    std::from_chars(value.data(), value.data() + value.size(), declared);
  }
  // Without a count of its own the viewer counts the pages itself.
  if (declared <= 0) return true;
  // No file holds more pages than objects: counting stops past either.
  std::set<std::int32_t> seen;
  // The limit is one above the declared count, so a tree with one page too many is caught.
  // Example: /Count 3 with four leaves stops at 4 and reports "more than 3".
  const std::int64_t held =
      CountLeafPages(m_pagesObj, std::min<std::int64_t>(declared, kMaxObjectNumber) + 1, seen, 0);
  if (held == declared) return true;
  return Fail("the page tree's /Count (" + std::to_string(declared) +
              ") disagrees with the pages below it (" +
              (held > declared ? "more than " + std::to_string(declared) : std::to_string(held)) +
              "): the pages a viewer shows, and so the page for the stamp, are not known");
}

// A node without /Kids counts as 1 unless its /Type is /Pages. Nodes seen before or deeper than
// kMaxDepth count 0, so a loop or a shared node cannot inflate the count. Each child gets only the
// allowance left after its siblings.
std::int64_t CPdfFileReader::CountLeafPages(std::int32_t node, std::int64_t limit,
                                            std::set<std::int32_t>& seen, int depth) const {
  if (depth > kMaxDepth || !seen.insert(node).second) return 0;
  const auto entries = ParseDict(GetObjectText(node));
  if (!entries) return 0;
  const auto kids = EntryValue(*entries, "/Kids");
  if (!kids) return EntryValue(*entries, "/Type") == "/Pages" ? 0 : 1;
  const auto contents = pdfsyntax::ArrayContents(ResolvedValue(*kids, depth));
  if (!contents) return 0;
  std::int64_t held = 0;
  for (const std::string& element : pdfsyntax::ArrayElements(*contents)) {
    const auto ref = ParseReference(element);
    if (ref) held += CountLeafPages(ref->number, limit - held, seen, depth + 1);
    // Past the limit the count is wrong however many more there are.
    if (held >= limit) break;
  }
  return held;
}

// A depth-first search for the first leaf, or for the last one when the kids are walked in
// reverse. A kid that yields no leaf (unreadable, empty or already seen) is passed over for the
// next.
std::int32_t CPdfFileReader::FindLeafPage(std::int32_t node, bool last,
                                          std::set<std::int32_t>& seen, int depth) const {
  if (depth > kMaxDepth || !seen.insert(node).second) return 0;
  const auto entries = ParseDict(GetObjectText(node));
  if (!entries) return 0;
  const auto kids = EntryValue(*entries, "/Kids");
  // A /Pages node without /Kids is an empty branch, not a page, so it gives 0.
  if (!kids) return EntryValue(*entries, "/Type") == "/Pages" ? 0 : node;
  const auto contents = pdfsyntax::ArrayContents(ResolvedValue(*kids, depth));
  if (!contents) return 0;
  std::vector<std::string> elements = pdfsyntax::ArrayElements(*contents);
  if (last) std::reverse(elements.begin(), elements.end());
  for (const std::string& element : elements) {
    const auto ref = ParseReference(element);
    if (!ref) continue;
    if (const std::int32_t leaf = FindLeafPage(ref->number, last, seen, depth + 1)) return leaf;
  }
  return 0;
}

// Walks up the /Parent links from page and returns key's value from the nearest node that has it,
// resolved when it is a reference. At most kMaxDepth + 1 nodes are visited, and an unreadable node
// ends the walk with an empty string.
std::string CPdfFileReader::InheritedPageEntry(std::int32_t page, std::string_view key) const {
  std::int32_t node = page;
  for (int depth = 0; depth <= kMaxDepth && node > 0; ++depth) {
    const auto entries = ParseDict(GetObjectText(node));
    if (!entries) return {};
    if (const auto value = EntryValue(*entries, key)) return ResolvedValue(*value, 0);
    const auto parent = EntryValue(*entries, "/Parent");
    const auto ref = parent ? ParseReference(*parent) : std::nullopt;
    node = ref ? ref->number : 0;
  }
  return {};
}

// Only one level is followed: "n g R" becomes the referenced object's trimmed text, and any other
// value comes back unchanged. depth + 1 keeps reference chains bounded by kMaxDepth.
std::string CPdfFileReader::ResolvedValue(const std::string& value, int depth) const {
  const auto ref = ParseReference(value);
  if (!ref) return value;
  return Trimmed(ObjectText(ref->number, depth + 1));
}

// Works only for objects stored directly. It checks that the header at the recorded offset carries
// this number and generation, and gives nullopt for compressed or unknown objects or a mismatched
// header.
std::optional<std::size_t> CPdfFileReader::ObjectValueStart(std::int32_t number) const {
  const auto found = m_objects.find(number);
  if (found == m_objects.end()) return std::nullopt;
  const auto generation = m_generations.find(number);
  return ObjectHeaderEnd(Bytes(), found->second, number,
                         generation == m_generations.end() ? 0 : generation->second);
}

std::optional<std::string> CPdfFileReader::StreamAfterDict(std::size_t dictStart, int depth,
                                                           std::string& reason) const {
  const std::string_view bytes = Bytes();
  const auto dict = ParseDict(bytes, dictStart);
  const auto dictEnd = pdfsyntax::ValueEnd(bytes, dictStart);
  if (!dict || !dictEnd) {
    reason = "unreadable stream dictionary";
    return std::nullopt;
  }
  std::size_t pos = pdfsyntax::SkipWhitespace(bytes, *dictEnd);
  if (bytes.compare(pos, 6, "stream") != 0) {
    reason = "no stream after the dictionary";
    return std::nullopt;
  }
  pos += 6;
  // The line break after "stream" is consumed: CRLF, LF or a lone CR.
  if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
  if (pos < bytes.size() && bytes[pos] == '\n') ++pos;

  // /Length when it ends where "endstream" follows, else up to "endstream".
  std::optional<std::size_t> length;
  if (const auto value = EntryValue(*dict, "/Length")) {
    const std::string resolved = ResolvedValue(*value, depth + 1);
    if (const auto number = ParseUnsigned(resolved)) length = *number;
  }
  // Comparing against bytes.size() - pos avoids overflowing pos + length. Example: /Length 100 is
  // used only when "endstream" follows byte pos + 100, after any white space.
  if (length && *length <= bytes.size() - pos) {
    const std::size_t after = pdfsyntax::SkipWhitespace(bytes, pos + *length);
    if (bytes.compare(after, 9, "endstream") != 0) length.reset();
  } else {
    length.reset();
  }
  if (!length) {
    const std::size_t end = bytes.find("endstream", pos);
    if (end == std::string_view::npos) {
      reason = "stream without endstream";
      return std::nullopt;
    }
    std::size_t stop = end;
    // Without a usable /Length, the data runs to the first "endstream", minus the end-of-line just
    // before it.
    if (stop > pos && bytes[stop - 1] == '\n') --stop;
    if (stop > pos && bytes[stop - 1] == '\r') --stop;
    length = stop - pos;
  }
  return pdfstream::DecodeStream(bytes.substr(pos, *length), *dict, reason);
}

// Decoded streams are cached by number, failures included. The slot is made before decoding, so a
// stream that reaches itself again through /Length or its own objects finds the empty slot and
// gets nullptr instead of recursing.
const CPdfFileReader::ObjectStream* CPdfFileReader::LoadObjectStream(std::int32_t number,
                                                                     int depth) const {
  if (const auto cached = m_objectStreams.find(number); cached != m_objectStreams.end())
    return cached->second ? &*cached->second : nullptr;
  auto& slot = m_objectStreams[number];  // stays empty when the stream is unreadable
  const auto start = ObjectValueStart(number);
  if (!start) return nullptr;
  const auto dict = ParseDict(Bytes(), *start);
  if (!dict || EntryValue(*dict, "/Type") != "/ObjStm") return nullptr;
  const auto count = ParseUnsigned(EntryValue(*dict, "/N").value_or(""));
  const auto first = ParseUnsigned(EntryValue(*dict, "/First").value_or(""));
  std::string reason;
  auto data = StreamAfterDict(*start, depth + 1, reason);
  // /First is where object data starts, after the header of number-offset pairs.
  if (!count || !first || !data || *first > data->size()) return nullptr;
  // Many large streams kept together could exhaust memory.
  if (m_objectStreamBytes > m_objectStreamBudget ||
      data->size() > m_objectStreamBudget - m_objectStreamBytes)
    return nullptr;
  ObjectStream stream;
  const std::string_view header = std::string_view(*data).substr(0, *first);
  std::size_t pos = 0;
  // Reads /N pairs of object number and offset. Offsets are relative to /First and are stored
  // absolute; a malformed pair ends the list early. Example: /First 20 and the pair "7 15" put
  // object 7 at byte 35.
  for (std::uint32_t i = 0; i < *count; ++i) {
    pos = pdfsyntax::SkipWhitespace(header, pos);
    const auto objectNumber = ReadDecimal(header, pos);
    pos = pdfsyntax::SkipWhitespace(header, pos);
    const auto offset = ReadDecimal(header, pos);
    if (!objectNumber || !offset || *objectNumber > kMaxObjectNumber ||
        *offset > data->size() - *first)
      break;
    stream.entries.emplace_back(static_cast<std::int32_t>(*objectNumber), *first + *offset);
  }
  // Only a stream that is kept counts against the budget.
  m_objectStreamBytes += data->size();
  stream.data = std::move(*data);
  slot = std::move(stream);
  return &*slot;
}

// A directly stored object is cut from just after its "obj" to the end of its value. A compressed
// one comes from its object stream, and the entry at its index must carry the same number, or the
// result is empty.
std::string CPdfFileReader::ObjectText(std::int32_t number, int depth) const {
  // depth grows through /Length lookups and reference resolution, so chains of references end at
  // kMaxDepth.
  if (depth > kMaxDepth) return {};
  const std::string_view bytes = Bytes();
  if (const auto start = ObjectValueStart(number)) {
    const auto end = pdfsyntax::ValueEnd(bytes, *start);
    if (!end) return {};
    return std::string(bytes.substr(*start, *end - *start));
  }
  const auto compressed = m_compressed.find(number);
  if (compressed == m_compressed.end()) return {};
  const ObjectStream* stream = LoadObjectStream(compressed->second.stream, depth);
  if (stream == nullptr || compressed->second.index >= stream->entries.size()) return {};
  const auto& [storedNumber, offset] = stream->entries[compressed->second.index];
  if (storedNumber != number) return {};
  const auto end = pdfsyntax::ValueEnd(stream->data, offset);
  if (!end) return {};
  return stream->data.substr(offset, *end - offset);
}

std::string CPdfFileReader::GetObjectText(std::int32_t number) const {
  return ObjectText(number, 0);
}

// Uses the recorded generation, or 0 when none was recorded: object 5 with generation 2 gives "5 2
// R".
std::string CPdfFileReader::Ref(std::int32_t number) const {
  const auto generation = m_generations.find(number);
  return std::to_string(number) + " " +
         std::to_string(generation == m_generations.end() ? 0 : generation->second) + " R";
}

// The object header for number, built the same way as Ref but ending in "obj" and a newline.
std::string CPdfFileReader::ObjHeader(std::int32_t number) const {
  const auto generation = m_generations.find(number);
  return std::to_string(number) + " " +
         std::to_string(generation == m_generations.end() ? 0 : generation->second) + " obj\n";
}
