#include "platform/SystemFontInfo.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::uint32_t kTagTtcf = 0x74746366;  // 'ttcf'

// One face the engine asked for: a font file, the face in it, and what the
// engine is told about it.
struct FontHandle {
  std::string path;
  std::string family;
  int charset = FXFONT_DEFAULT_CHARSET;
  std::uint64_t fileSize = 0;
  bool collection = false;
  std::uint32_t faceOffset = 0;  // of the face's table directory
};

// ---------------------------------------------------------------------------
// Reading font files (from the system, but read as outside bytes: every
// offset and length is checked against the file).

bool ReadAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

class FontFile {
 public:
  explicit FontFile(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
      m_size = static_cast<std::uint64_t>(st.st_size);
  }
  ~FontFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  std::uint64_t size() const { return m_size; }
  bool Read(std::uint64_t offset, unsigned char* out, std::size_t length) const {
    return m_fd >= 0 && offset <= m_size && length <= m_size - offset &&
           ReadAt(m_fd, offset, out, length);
  }
  bool Read32(std::uint64_t offset, std::uint32_t& value) const {
    unsigned char b[4];
    if (!Read(offset, b, 4)) return false;
    value = BigEndian32(b);
    return true;
  }

 private:
  int m_fd;
  std::uint64_t m_size = 0;
};

// Fills in the file size and, for a collection, where face index starts.
bool LocateFace(FontHandle& font, int index) {
  const FontFile file(font.path);
  font.fileSize = file.size();
  std::uint32_t tag = 0;
  if (!file.Read32(0, tag)) return false;
  font.collection = tag == kTagTtcf;
  if (!font.collection) return true;
  std::uint32_t count = 0;
  if (!file.Read32(8, count) || index < 0 || static_cast<std::uint32_t>(index) >= count)
    return false;
  return file.Read32(12 + 4 * static_cast<std::uint64_t>(index), font.faceOffset) &&
         font.faceOffset < font.fileSize;
}

// Where a table of the face lies in the file; false when it has none.
bool FindTable(const FontFile& file, std::uint32_t faceOffset, std::uint32_t tag,
               std::uint64_t& offset, std::uint64_t& length) {
  unsigned char header[12];
  if (!file.Read(faceOffset, header, sizeof header)) return false;
  const unsigned tables = (unsigned{header[4]} << 8) | header[5];
  for (unsigned i = 0; i < tables; ++i) {
    unsigned char record[16];
    if (!file.Read(faceOffset + 12 + 16 * std::uint64_t{i}, record, sizeof record)) return false;
    if (BigEndian32(record) != tag) continue;
    offset = BigEndian32(record + 8);
    length = BigEndian32(record + 12);
    return offset <= file.size() && length <= file.size() - offset;
  }
  return false;
}

unsigned long FontData(const FontHandle& font, std::uint32_t table, unsigned char* buffer,
                       unsigned long size) {
  const FontFile file(font.path);
  if (file.size() == 0 || file.size() != font.fileSize) return 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  if (table == 0) {
    // For a face of a collection: from the face to the end, which tells the
    // engine which face it is.
    offset = font.collection ? font.faceOffset : 0;
    length = file.size() - offset;
  } else if (table == kTagTtcf) {
    if (!font.collection) return 0;
    length = file.size();
  } else if (!FindTable(file, font.faceOffset, table, offset, length)) {
    return 0;
  }
  if (length > 0xFFFFFFFFu) return 0;
  if (buffer == nullptr || size < length) return static_cast<unsigned long>(length);
  return file.Read(offset, buffer, static_cast<std::size_t>(length))
             ? static_cast<unsigned long>(length)
             : 0;
}

// ---------------------------------------------------------------------------
// Matching

struct CharsetInfo {
  int charset;
  const char* lang;  // fontconfig language
  // A character every font of the charset has and others lack: a syllable
  // past the first (Droid Sans Fallback has U+AC00 and hardly another), a
  // simplified form (the Japanese faces have the traditional ones).
  FcChar32 sample;
  const char* sans;  // the Noto CJK faces of the language
  const char* serif;
  const char* mono;
};

const CharsetInfo kCjkCharsets[] = {
    {FXFONT_HANGEUL_CHARSET, "ko", 0xD55C, "Noto Sans CJK KR", "Noto Serif CJK KR",
     "Noto Sans Mono CJK KR"},
    {FXFONT_SHIFTJIS_CHARSET, "ja", 0x3042, "Noto Sans CJK JP", "Noto Serif CJK JP",
     "Noto Sans Mono CJK JP"},
    {FXFONT_GB2312_CHARSET, "zh-cn", 0x8BF4, "Noto Sans CJK SC", "Noto Serif CJK SC",
     "Noto Sans Mono CJK SC"},
    {FXFONT_CHINESEBIG5_CHARSET, "zh-tw", 0x4E2D, "Noto Sans CJK TC", "Noto Serif CJK TC",
     "Noto Sans Mono CJK TC"},
};

const CharsetInfo* CjkCharset(int charset) {
  for (const CharsetInfo& info : kCjkCharsets)
    if (info.charset == charset) return &info;
  return nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "ABCDEF+Batang,Bold" -> "Batang": no subset tag, no style after a comma.
std::string FamilyOf(const char* face) {
  std::string name = face != nullptr ? face : "";
  if (const auto plus = name.find('+'); plus == 6) name.erase(0, 7);
  if (const auto comma = name.find(','); comma != std::string::npos) name.erase(comma);
  return name;
}

// Letters and digits only, lower case: "Times New Roman" == "TimesNewRoman".
std::string Comparable(const std::string& name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Serif families by name, the Windows CJK ones included (Batang and the
// Myeongjo, Mincho, Song and Ming faces are serif; Gulim, Dotum and the
// Gothic and Hei faces are not).
bool NamesSerif(const std::string& family) {
  static const char* const kSerif[] = {"batang",  "gungsuh",  "myeongjo", "myungjo", "mincho",
                                       "song",    "ming",     "serif",    "times",   "roman",
                                       "georgia", "garamond", "cambria",  "kai"};
  const std::string lower = Lower(family);
  if (lower.find("sans") != std::string::npos) return false;
  return std::any_of(std::begin(kSerif), std::end(kSerif),
                     [&](const char* s) { return lower.find(s) != std::string::npos; });
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

Pattern MatchFamilies(const std::vector<std::string>& families, int weight, bool italic, bool mono,
                      const char* lang) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return {};
  for (const std::string& family : families)
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (mono) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  if (lang != nullptr)
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

// The face that holds the most of a language's characters, whatever its
// family: a system without the Noto CJK faces may have others (Droid Sans
// Fallback, the IPA fonts).
Pattern MatchCoverage(int weight, bool italic, const FcCharSet* chars) {
  Pattern pattern(FcPatternCreate());
  if (!pattern || chars == nullptr) return {};
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, const_cast<FcCharSet*>(chars));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

bool Covers(const FcPattern* font, FcChar32 sample) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
  return FcCharSetHasChar(chars, sample) != FcFalse;
}

bool HasFamily(const FcPattern* font, const std::string& wanted) {
  const std::string want = Comparable(wanted);
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (Comparable(reinterpret_cast<const char*>(family)) == want) return true;
  }
  return false;
}

// wanted: the names the document's font goes by; exact when one is the
// found font's family.
SystemFontMatch ToMatch(const FcPattern* font, const std::vector<std::string>& wanted) {
  SystemFontMatch match;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0;
  if (font == nullptr || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return match;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
    match.family = reinterpret_cast<const char*>(family);
  match.path = reinterpret_cast<const char*>(file);
  match.faceIndex = index & 0xFFFF;  // the upper bits name a variable font's instance
  match.exact = std::any_of(wanted.begin(), wanted.end(),
                            [&](const std::string& name) { return HasFamily(font, name); });
  return match;
}

void EnsureFontconfig() {
  static const bool ready = FcInit() != FcFalse;
  (void)ready;
}

// ---------------------------------------------------------------------------
// The engine's interface

void* MapFont(FPDF_SYSFONTINFO*, int weight, FPDF_BOOL italic, int charset, int pitchFamily,
              const char* face, FPDF_BOOL* exact) {
  const SystemFontMatch match = MatchSystemFont(weight, italic != 0, charset, pitchFamily, face);
  if (exact != nullptr) *exact = match.exact ? 1 : 0;
  if (match.path.empty()) return nullptr;
  auto font = std::make_unique<FontHandle>();
  font->path = match.path;
  font->family = match.family;
  font->charset = charset;
  if (!LocateFace(*font, match.faceIndex)) return nullptr;
  return font.release();
}

void* GetFont(FPDF_SYSFONTINFO* info, const char* face) {
  FPDF_BOOL exact = 0;
  return MapFont(info, FXFONT_FW_NORMAL, 0, FXFONT_DEFAULT_CHARSET, 0, face, &exact);
}

unsigned long GetFontData(FPDF_SYSFONTINFO*, void* handle, unsigned int table,
                          unsigned char* buffer, unsigned long size) {
  if (handle == nullptr) return 0;
  return FontData(*static_cast<const FontHandle*>(handle), table, buffer, size);
}

unsigned long GetFaceName(FPDF_SYSFONTINFO*, void* handle, char* buffer, unsigned long size) {
  if (handle == nullptr) return 0;
  const std::string& family = static_cast<const FontHandle*>(handle)->family;
  const unsigned long needed = static_cast<unsigned long>(family.size() + 1);
  if (buffer != nullptr && size >= needed) std::memcpy(buffer, family.c_str(), needed);
  return needed;
}

int GetFontCharset(FPDF_SYSFONTINFO*, void* handle) {
  return handle != nullptr ? static_cast<const FontHandle*>(handle)->charset
                           : FXFONT_DEFAULT_CHARSET;
}

void DeleteFont(FPDF_SYSFONTINFO*, void* handle) { delete static_cast<FontHandle*>(handle); }

// Tells the engine every installed family, with the CJK charsets it covers,
// so the engine can match a document's font names against them.
void EnumFonts(FPDF_SYSFONTINFO*, void* mapper) {
  EnsureFontconfig();
  Pattern pattern(FcPatternCreate());
  if (!pattern) return;
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern.get(), objects);
  FcObjectSetDestroy(objects);
  if (fonts == nullptr) return;
  std::set<std::pair<std::string, int>> added;
  const auto add = [&](const char* family, int charset) {
    if (added.emplace(family, charset).second) FPDF_AddInstalledFont(mapper, family, charset);
  };
  for (int i = 0; i < fonts->nfont; ++i) {
    FcLangSet* langs = nullptr;
    FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &langs);
    FcChar8* family = nullptr;
    for (int f = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, f, &family) == FcResultMatch;
         ++f) {
      const char* name = reinterpret_cast<const char*>(family);
      add(name, FXFONT_ANSI_CHARSET);
      for (const CharsetInfo& cjk : kCjkCharsets) {
        if (langs != nullptr &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(cjk.lang)) == FcLangEqual)
          add(name, cjk.charset);
      }
    }
  }
  FcFontSetDestroy(fonts);
}

void Release(FPDF_SYSFONTINFO*) {}

FPDF_SYSFONTINFO g_fontInfo = {1,          &Release,     &EnumFonts,   &MapFont,
                               &GetFont,   &GetFontData, &GetFaceName, &GetFontCharset,
                               &DeleteFont};

}  // namespace

SystemFontMatch MatchSystemFont(int weight, bool italic, int charset, int pitchFamily,
                                const char* face) {
  EnsureFontconfig();
  const std::string family = FamilyOf(face);
  const bool mono = (pitchFamily & FXFONT_FF_FIXEDPITCH) != 0;
  const bool serif = (pitchFamily & FXFONT_FF_ROMAN) != 0 || NamesSerif(family);
  const CharsetInfo* cjk = CjkCharset(charset);

  std::vector<std::string> names;
  if (!family.empty()) names.push_back(family);
  // "Arial-BoldMT" may be installed as "Arial".
  if (const auto dash = family.find('-'); dash != std::string::npos && dash > 0)
    names.push_back(family.substr(0, dash));
  std::vector<std::string> families = names;
  families.emplace_back(mono ? "monospace" : serif ? "serif" : "sans-serif");

  Pattern font = MatchFamilies(families, weight, italic, mono, cjk ? cjk->lang : nullptr);
  // A CJK text needs a face that has its characters: the Noto CJK face of the
  // language, in the document's style, when the family does not.
  if (cjk != nullptr && (!font || !Covers(font.get(), cjk->sample))) {
    const char* fallback = mono ? cjk->mono : serif ? cjk->serif : cjk->sans;
    font = MatchFamilies({fallback, cjk->sans}, weight, italic, false, cjk->lang);
    if (!font || !Covers(font.get(), cjk->sample))
      font = MatchCoverage(weight, italic,
                           FcLangGetCharSet(reinterpret_cast<const FcChar8*>(cjk->lang)));
    if (!font || !Covers(font.get(), cjk->sample)) {
      // At least a face with the language's sample character.
      FcCharSet* sample = FcCharSetCreate();
      if (sample != nullptr && FcCharSetAddChar(sample, cjk->sample) != FcFalse)
        font = MatchCoverage(weight, italic, sample);
      if (sample != nullptr) FcCharSetDestroy(sample);
    }
    if (font && !Covers(font.get(), cjk->sample)) font.reset();
  }
  return ToMatch(font.get(), names);
}

void InstallSystemFontInfo() {
  static const bool installed = [] {
    FPDF_SetSystemFontInfo(&g_fontInfo);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
