// The small PDF reader and incremental-update writer behind the document
// time-stamp. Reading finds only what the update needs (object offsets, the
// catalog, the pages that can carry the stamp, the AcroForm, the trailer's
// /Info and /ID); writing appends a signature field, its widget, a visible
// seal and a signature dictionary with placeholders after the unchanged
// input, with a cross-reference section of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class MappedFile;
}

// The token of key in the dictionary that text holds: the value up to its
// first white space or delimiter ("12" for /Root 12 0 R); empty when the
// dictionary has no such key or text holds none.
std::string FindDictToken(std::string_view text, std::string_view key);
// FindDictToken read as an int32: 0 when empty, "null", not a number or out
// of range.
std::int32_t ParsePdfInt(std::string_view text, std::string_view key);
// The contents of the array that key names in the dictionary text holds,
// without brackets and outer white space; empty when it is not an array.
std::string FindDictValue(std::string_view text, std::string_view key);

// The content stream of the round seal with three centred lines of text.
std::string BuildStampAppearance(std::string_view text, std::string_view date,
                                 std::string_view time, float width, float height);

class CPdfFileReader {
 public:
  // The largest object number PDF allows; the reader refuses more, so the
  // writer never numbers an object beyond it.
  static constexpr std::int32_t kMaxObjectNumber = 8388607;

  CPdfFileReader();
  ~CPdfFileReader();
  CPdfFileReader(CPdfFileReader&&) noexcept;
  CPdfFileReader& operator=(CPdfFileReader&&) noexcept;

  // Options of the update, set before BuildIncrementalUpdate.
  std::string m_subFilter = "/ETSI.RFC3161";  // written as it stands
  // The field's name; when the document has a field of that name already,
  // the next free one ("DocTimestamp2", ...) is written instead.
  std::string m_fieldName = "DocTimestamp1";
  std::string m_stampText = "Doc Timestamp";
  bool m_visible = true;
  std::int32_t m_stampPage = 0;  // 1 last page, otherwise first
  std::int32_t m_stampPos = 3;   // 0 top-left, 1 top-right, 2 bottom-left, else bottom-right
  std::uint32_t m_reservedSize = 15000;
  // When the update is made; 0 reads the clock (once) when it is built.
  std::time_t m_signTime = 0;
  // Decoded object streams kept at once, in bytes, at most (each stream is
  // at most 64 MiB); an object in a stream beyond this cannot be read, so a
  // file that needs more fails to load. Set before Load.
  std::size_t m_objectStreamBudget = std::size_t{256} << 20;

  // What reading found. The input's bytes: the mapped file (Load) or the
  // reader's own copy (LoadData); valid while the reader lives.
  std::span<const std::uint8_t> m_data;
  std::uint32_t m_startXref = 0;
  std::int32_t m_maxObjNum = 0;
  std::int32_t m_rootObj = 0;
  std::int32_t m_pagesObj = 0;
  std::int32_t m_firstPageObj = 0;                  // first leaf page of the page tree
  std::int32_t m_lastPageObj = 0;                   // last leaf page
  std::int32_t m_acroFormObj = 0;                   // 0 when absent or written inline
  std::map<std::int32_t, std::uint32_t> m_objects;  // number -> offset of "n g obj"
  std::map<std::int32_t, std::uint16_t> m_generations;
  struct CompressedObject {
    std::int32_t stream = 0;
    std::uint32_t index = 0;
  };
  std::map<std::int32_t, CompressedObject> m_compressed;  // number -> place in an object stream
  std::string m_trailerInfo;  // /Info value of the newest trailer that has one
  std::string m_trailerId;    // /ID value likewise
  bool m_encrypted = false;   // a trailer names /Encrypt
  std::string m_loadError;    // why Load failed

  // Reads the file at path (UTF-8), mapped into memory, not copied. True
  // when it was read and a catalog with at least one page was found;
  // otherwise m_loadError says why.
  bool Load(const std::string& path);
  // The same on the bytes a viewer opened: a mapping of its own of the same
  // file while those bytes are still the file's, else the opened bytes
  // themselves (kept in place by the caller while the reader is used).
  bool LoadOpened(const platform::MappedFile& opened);
  // The same on bytes already in memory.
  bool LoadData(std::vector<std::uint8_t> data);
  // The same on bytes that the caller keeps in place while the reader is
  // used, without a copy of them.
  bool LoadView(const std::uint8_t* data, std::size_t size);

  bool ReadStartXref();
  bool ReadXrefTable(std::uint32_t offset);
  bool ReadXrefStream(std::uint32_t offset);
  bool ReadCatalog();

  // The object's value (dictionary, array, ...) as written, with the white
  // space before it; empty when the object is unknown, is not where the
  // cross-reference data put it, or cannot be read.
  std::string GetObjectText(std::int32_t number) const;

  // The input followed by one incremental update. contentsOffset is the
  // offset of the first hex digit after "/Contents <", byteRangeOffset that
  // of the first character after "/ByteRange [". False with error set when
  // the update cannot be built.
  bool BuildIncrementalUpdate(std::vector<std::uint8_t>& out, std::uint32_t& contentsOffset,
                              std::uint32_t& byteRangeOffset, std::string& error);
  // The update alone: the bytes that follow the input (a line feed first
  // when the input does not end with one). The offsets count from the start
  // of the whole output, input included.
  bool BuildUpdate(std::vector<std::uint8_t>& update, std::uint32_t& contentsOffset,
                   std::uint32_t& byteRangeOffset, std::string& error);

  // Puts bytes right after the input in memory and returns input and bytes
  // as one range, valid while the reader lives; m_data stays the input. A
  // mapped input is not copied for this. Once per load; nullopt when memory
  // runs out.
  std::optional<std::span<const std::uint8_t>> JoinAfterInput(
      const std::vector<std::uint8_t>& bytes);
  // The input's mapped file (Load, LoadOpened); null when the input is in
  // memory.
  const platform::MappedFile* MappedInput() const { return m_file.get(); }

 private:
  // Where the section just read points on: /Prev and a hybrid file's /XRefStm.
  struct SectionLinks {
    std::uint32_t prev = 0;
    std::uint32_t xrefStm = 0;
  };
  struct ObjectStream {
    std::string data;
    std::vector<std::pair<std::int32_t, std::size_t>> entries;  // number, offset in data
  };
  bool Fail(std::string reason);
  void ClearFound();
  bool ReadLoaded();
  // The fully qualified names of the fields in the AcroForm's /Fields tree.
  std::set<std::string> FieldNames(const std::string& fields) const;
  void CollectFieldNames(const std::string& array, const std::string& parent,
                         std::set<std::string>& names, std::set<std::int32_t>& seen,
                         int depth) const;
  std::string FreeFieldName(const std::string& fields) const;
  bool ReadSection(std::uint32_t offset);
  bool ReadTrailer(std::string_view dict);
  void AddObject(std::int64_t number, std::uint64_t offset, std::uint64_t generation);
  void AddCompressed(std::int64_t number, std::uint64_t stream, std::uint64_t index);
  void ScanObjects();
  std::optional<std::size_t> ObjectValueStart(std::int32_t number) const;
  std::optional<std::string> StreamAfterDict(std::size_t dictStart, int depth,
                                             std::string& reason) const;
  const ObjectStream* LoadObjectStream(std::int32_t number, int depth) const;
  std::string ObjectText(std::int32_t number, int depth) const;
  std::string ResolvedValue(const std::string& value, int depth) const;
  std::int32_t FindLeafPage(std::int32_t node, bool last, std::set<std::int32_t>& seen,
                            int depth) const;
  // False (m_loadError set) when the page tree holds another number of pages
  // than its /Count says.
  bool CheckPageCount();
  // The leaf pages below node, counted up to limit at most.
  std::int64_t CountLeafPages(std::int32_t node, std::int64_t limit, std::set<std::int32_t>& seen,
                              int depth) const;
  std::string InheritedPageEntry(std::int32_t page, std::string_view key) const;
  std::string Ref(std::int32_t number) const;
  std::string ObjHeader(std::int32_t number) const;
  std::string_view Bytes() const;

  std::unique_ptr<platform::MappedFile> m_file;  // the input, when Load mapped it
  std::vector<std::uint8_t> m_ownData;           // the input, when LoadData took it
  SectionLinks m_links;
  std::set<std::uint32_t> m_sectionsRead;
  mutable std::map<std::int32_t, std::optional<ObjectStream>> m_objectStreams;
  mutable std::size_t m_objectStreamBytes = 0;  // decoded bytes kept in m_objectStreams
};
