/*
 * Turns PDF text strings into code points, chooses or builds fonts that can draw a field's text,
 * and reads back the text an existing appearance stream shows. DecodeTextString supplies Unicode
 * text to the other parts. A FieldFont either wraps a font from the form's resources or one that
 * FallbackFonts makes once per key as an indirect object in its document; Encode, Advance and
 * Width then answer for it according to its Coding. ScriptRuns splits text so that each run can
 * get its own fallback font. LookTextReader parses a look with ShownTextReader, which follows
 * fonts, positions and filled rectangles, and decodes strings through FontReader and ToUnicodeMap
 * objects held in a Cache shared by every look that one reader reads.
 */
#include "viewer/qpdfside/FieldText.h"

#include <fontconfig/fontconfig.h>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

// UTF-16BE bytes (no mark) as code points; an unpaired surrogate reads as
// U+FFFD.
std::u32string FromUtf16(const std::string& bytes) {
  std::u32string text;
  // The loop bound drops a trailing odd byte, so only whole 16-bit units are read.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit =
        (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
    // A high unit pairs only with a low unit directly after it: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, and both units are consumed.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) |
                           static_cast<unsigned char>(bytes[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        text += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
        continue;
      }
    }
    // A lone low unit, or a high unit without its low partner, becomes U+FFFD here.
    text += (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit;
  }
  return text;
}

std::u32string FromUtf8(const std::string& bytes) {
  std::u32string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte sets the count of continuation bytes: below 0x80 none, 0xC0 up one, 0xE0 up
    // two, 0xF0 up three; a continuation byte standing as a lead gives -1.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A bad lead, or a sequence cut off by the end of the bytes, costs one U+FFFD and one byte, so
    // decoding resumes at the very next byte.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size()) {
      text += 0xFFFD;
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for
    // three. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    text += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return text;
}

// hyperref's doubled form: after the second mark every zero byte of the
// UTF-16 text stands twice. False when the bytes are not of that form.
bool UndoubleZeros(const std::string& bytes, std::string& utf16) {
  // A zero byte must be followed by a second zero, and the pair becomes one: 00 00 41 reads as 00
  // 41, the UTF-16 form of 'A'. A lone zero or an odd result length refuses the form, and the
  // caller then reads the bytes as plain UTF-16.
  utf16.clear();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\0') {
      utf16 += bytes[i];
      continue;
    }
    if (i + 1 >= bytes.size() || bytes[i + 1] != '\0') return false;
    utf16 += '\0';
    ++i;
  }
  return utf16.size() % 2 == 0;
}

// Characters 0x80-0x9F of WinAnsiEncoding.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The WinAnsiEncoding code of c, or -1.
int WinAnsiCode(char32_t c) {
  // Printable ASCII and 0xA0-0xFF share their codes with Unicode, while 0x7F and the control
  // characters have no code.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // Zero slots are codes that WinAnsiEncoding leaves undefined, so they match no character.
  for (int i = 0; i < 32; ++i)
    if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == c) return 0x80 + i;
  return -1;
}

// Helvetica's advances for 0x20-0x7E (its AFM).
constexpr short kHelveticaAscii[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// The advance our alphabetic fonts give every character beyond ASCII: about
// a sans font's Greek and Cyrillic letters.
constexpr int kAlphabeticAdvance = 611;
// DejaVu Sans comes with fontconfig on Linux (others give their default
// sans face, which has these alphabets too). A TrueType face, so viewers
// find its glyphs by the characters the glyph names stand for.
constexpr const char* kAlphabeticFont = "DejaVuSans";

double HelveticaAdvance(char32_t c) {
  // Widths are in thousandths of the font size. Characters outside printable ASCII get 556, the
  // width Helvetica gives its digits.
  if (c >= 0x20 && c < 0x7F) return kHelveticaAscii[c - 0x20];
  return 556;
}

bool IsHangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) ||
         (c >= 0x3130 && c <= 0x318F);
}

bool IsKana(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0xFF66 && c <= 0xFF9F);
}

bool IsHan(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// Characters that only a CJK font draws.
bool IsCjkScript(char32_t c) {
  // Besides the three scripts, this covers the CJK radical, symbol and compatibility blocks from
  // U+2E80 to U+33FF, the CJK compatibility forms and the halfwidth and fullwidth forms.
  return IsHangul(c) || IsKana(c) || IsHan(c) || (c >= 0x2E80 && c <= 0x33FF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Alphabets a system's sans font draws besides WinAnsi's: Latin Extended,
// Greek, Cyrillic, Latin Extended Additional, punctuation and currency.
bool InAlphabets(char32_t c) {
  // U+0378 and U+0379 are unassigned in the Greek block and are left out.
  return (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x3FF && c != 0x378 && c != 0x379) ||
         (c >= 0x400 && c <= 0x52F) || (c >= 0x1E00 && c <= 0x1FFF) ||
         (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
         (c >= 0x20A0 && c <= 0x20C0);
}

// Zero-width and direction marks, which draw nothing of their own.
bool IsFormatCharacter(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// A traditional form: a Han character in Big5 but not in GB 2312, as
// fontconfig's orthographies of Chinese hold them.
bool IsTraditionalHan(char32_t c) {
  // The orthographies are fetched once, on the first call. If fontconfig has none for either
  // language, no character counts as traditional.
  static const FcCharSet* simplified = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("zh-cn"));
  static const FcCharSet* traditional = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("zh-tw"));
  return IsHan(c) && simplified != nullptr && traditional != nullptr &&
         FcCharSetHasChar(simplified, c) == FcFalse && FcCharSetHasChar(traditional, c) != FcFalse;
}

// A simplified form: a Han character in GB 2312 that neither Big5 nor the
// Japanese orthography holds.
bool IsSimplifiedHan(char32_t c) {
  static const FcCharSet* simplified = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("zh-cn"));
  static const FcCharSet* traditional = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("zh-tw"));
  static const FcCharSet* japanese = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("ja"));
  return IsHan(c) && simplified != nullptr && traditional != nullptr && japanese != nullptr &&
         FcCharSetHasChar(simplified, c) != FcFalse &&
         FcCharSetHasChar(traditional, c) == FcFalse && FcCharSetHasChar(japanese, c) == FcFalse;
}

// Characters the Korean and Japanese character collections hold: Latin,
// Greek, Cyrillic, punctuation and symbols, and the CJK blocks.
bool InCjkCollections(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF) ||
         (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2000 && c <= 0x2BFF) ||
         (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

FieldFont::Collection CollectionOf(const std::string& cmap) {
  using Collection = FieldFont::Collection;
  // The CMap name is matched by prefix, including its leading slash: "/UniJIS-UCS2-H" gives
  // Japan1, and a name with none of the four prefixes gives Other.
  if (cmap.rfind("/UniKS", 0) == 0) return Collection::Korea1;
  if (cmap.rfind("/UniJIS", 0) == 0) return Collection::Japan1;
  if (cmap.rfind("/UniGB", 0) == 0) return Collection::GB1;
  if (cmap.rfind("/UniCNS", 0) == 0) return Collection::CNS1;
  return Collection::Other;
}

bool IsUnicodeCMap(const std::string& name) {
  auto endsWith = [&](const char* tail) {
    const std::string t(tail);
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
  };
  // Only horizontal CMaps whose codes are UCS-2 or UTF-16 units pass, such as "/UniGB-UCS2-H". A
  // "-V" CMap or "/Identity-H" is refused.
  return name.rfind("/Uni", 0) == 0 && (endsWith("-UCS2-H") || endsWith("-UTF16-H"));
}

// Adobe Glyph List names of the characters a sans font names its glyphs
// by (Latin-1 from U+00A1, Latin Extended-A, Greek from U+0386; "-" where
// the list has none of its own), so that viewers substituting a Type 1
// face find them too; any other character goes by "uniXXXX".
constexpr const char* kLatin1GlyphNames =
    "exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine "
    "guillemotleft logicalnot hyphen registered macron degree plusminus twosuperior "
    "threesuperior acute mu paragraph periodcentered cedilla onesuperior ordmasculine "
    "guillemotright onequarter onehalf threequarters questiondown Agrave Aacute Acircumflex "
    "Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave Iacute "
    "Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
    "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute "
    "acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave "
    "iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis divide "
    "oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis";
constexpr const char* kLatinExtendedAGlyphNames =
    "Amacron amacron Abreve abreve Aogonek aogonek Cacute cacute Ccircumflex ccircumflex "
    "Cdotaccent cdotaccent Ccaron ccaron Dcaron dcaron Dcroat dcroat Emacron emacron Ebreve "
    "ebreve Edotaccent edotaccent Eogonek eogonek Ecaron ecaron Gcircumflex gcircumflex Gbreve "
    "gbreve Gdotaccent gdotaccent Gcommaaccent gcommaaccent Hcircumflex hcircumflex Hbar hbar "
    "Itilde itilde Imacron imacron Ibreve ibreve Iogonek iogonek Idotaccent dotlessi IJ ij "
    "Jcircumflex jcircumflex Kcommaaccent kcommaaccent kgreenlandic Lacute lacute Lcommaaccent "
    "lcommaaccent Lcaron lcaron Ldot ldot Lslash lslash Nacute nacute Ncommaaccent ncommaaccent "
    "Ncaron ncaron napostrophe Eng eng Omacron omacron Obreve obreve Ohungarumlaut "
    "ohungarumlaut OE oe Racute racute Rcommaaccent rcommaaccent Rcaron rcaron Sacute sacute "
    "Scircumflex scircumflex Scedilla scedilla Scaron scaron Tcommaaccent tcommaaccent Tcaron "
    "tcaron Tbar tbar Utilde utilde Umacron umacron Ubreve ubreve Uring uring Uhungarumlaut "
    "uhungarumlaut Uogonek uogonek Wcircumflex wcircumflex Ycircumflex ycircumflex Ydieresis "
    "Zacute zacute Zdotaccent zdotaccent Zcaron zcaron longs";
constexpr const char* kGreekGlyphNames =
    "Alphatonos - Epsilontonos Etatonos Iotatonos - Omicrontonos - Upsilontonos Omegatonos "
    "iotadieresistonos Alpha Beta Gamma - Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi "
    "Omicron Pi Rho - Sigma Tau Upsilon Phi Chi Psi - Iotadieresis Upsilondieresis alphatonos "
    "epsilontonos etatonos iotatonos upsilondieresistonos alpha beta gamma delta epsilon zeta "
    "eta theta iota kappa lambda - nu xi omicron pi rho sigma1 sigma tau upsilon phi chi psi "
    "omega iotadieresis upsilondieresis omicrontonos upsilontonos omegatonos";

std::string GlyphName(char32_t c) {
  // Steps over index spaces into the list. Past the end, or at a "-" entry, it returns an empty
  // name, and the caller then falls back to the uni form.
  const auto nth = [](const char* names, std::size_t index) {
    const char* p = names;
    for (std::size_t i = 0; i < index && p != nullptr; ++i) {
      p = std::strchr(p, ' ');
      if (p != nullptr) ++p;
    }
    if (p == nullptr) return std::string();
    const char* end = std::strchr(p, ' ');
    const std::string name = end != nullptr ? std::string(p, end) : std::string(p);
    return name == "-" ? std::string() : name;
  };
  std::string name;
  // For example, U+00E9 is entry 0xE9 - 0xA1 = 72 of the Latin-1 list, eacute. U+0387 meets a "-"
  // in the Greek list and becomes uni0387, as U+0416, which no list covers, becomes uni0416.
  if (c >= 0xA1 && c <= 0xFF) name = nth(kLatin1GlyphNames, c - 0xA1);
  if (c >= 0x100 && c <= 0x17F) name = nth(kLatinExtendedAGlyphNames, c - 0x100);
  if (c >= 0x386 && c <= 0x3CE) name = nth(kGreekGlyphNames, c - 0x386);
  if (!name.empty()) return name;
  char uni[12];
  std::snprintf(uni, sizeof uni, "uni%04X", static_cast<unsigned>(c));
  return uni;
}

// A ToUnicode CMap for a font whose codes are UTF-16BE code units of the BMP.
std::string IdentityUnicodeCMap() {
  // Each high byte gets one bfrange that maps its 256 codes to the same code points. The 8
  // surrogate high bytes are skipped, so 248 ranges are written, in blocks of 100, 100 and 48.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  std::string ranges;
  int count = 0;
  auto flush = [&] {
    if (count == 0) return;
    cmap += std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
    ranges.clear();
    count = 0;
  };
  for (int high = 0; high < 256; ++high) {
    if (high >= 0xD8 && high < 0xE0) continue;  // surrogates
    char line[40];
    // For high 0x4E the line reads <4E00> <4EFF> <4E00>.
    std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
    ranges += line;
    if (++count == 100) flush();
  }
  flush();
  return cmap + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// A font embedded as a subset ("ABCDEF+Name") has the glyphs of the text
// it was made for, not of another.
bool IsSubset(QPDFObjectHandle font) {
  // The name keeps its leading slash, so the six tag letters sit at indexes 1-6 and the plus at 7.
  // "/ABCDEF+Name" counts as a subset; "/Abcdef+Name" does not.
  QPDFObjectHandle base = font.getKey("/BaseFont");
  if (!base.isName()) return false;
  const std::string name = base.getName();
  if (name.size() < 8 || name[7] != '+') return false;
  return std::all_of(name.begin() + 1, name.begin() + 7,
                     [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::u32string DecodeTextString(const std::string& bytes) {
  static const std::string kMark("\xFE\xFF");
  // Encodings are told apart by their first bytes: FE FF means UTF-16BE, EF BB BF means UTF-8, and
  // anything else is PDFDocEncoding, which qpdf turns into UTF-8 before it becomes code points.
  if (bytes.compare(0, 2, kMark) == 0) {
    std::string rest = bytes.substr(2);
    std::string undoubled;
    // A second FE FF directly after the first marks the doubled-zero form. If undoubling fails,
    // the bytes after the first mark are read as ordinary UTF-16 below.
    if (rest.compare(0, 2, kMark) == 0 && UndoubleZeros(rest.substr(2), undoubled))
      return FromUtf16(undoubled);
    // Marks that stand again after the first are no part of the text.
    std::u32string text = FromUtf16(rest);
    // Leading U+FEFF characters are skipped, and text made only of marks decodes as empty.
    const std::size_t start = text.find_first_not_of(U'\uFEFF');
    return start == std::u32string::npos ? std::u32string() : text.substr(start);
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return FromUtf8(bytes.substr(3));
  return FromUtf8(QUtil::pdf_doc_to_utf8(bytes));
}

QPDFObjectHandle KeyOf(QPDFObjectHandle dict, const std::string& key) {
  // Gives null without calling getKey when dict is not a dictionary, so callers can chain lookups
  // through missing or wrongly typed entries.
  return dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
}

FieldFont FieldFont::FromResources(QPDFObjectHandle resources, const std::string& name) {
  // A default FieldFont comes back for a missing or non-dictionary font and for a subset font.
  if (!resources.isDictionary()) return {};
  QPDFObjectHandle font = KeyOf(resources.getKey("/Font"), name);
  if (!font.isDictionary() || IsSubset(font)) return {};
  QPDFObjectHandle subtype = font.getKey("/Subtype");
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  // A Type0 font is used only through a Unicode CMap, where a character's code is its own UTF-16
  // unit. The CMap's prefix names the collection that Encode checks Hangul and simplified-only Han
  // against.
  if (subtype.isNameAndEquals("/Type0"))
    return encoding.isName() && IsUnicodeCMap(encoding.getName())
               ? FieldFont(font, Coding::Ucs2, CollectionOf(encoding.getName()))
               : FieldFont();
  if (!(subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/TrueType"))) return {};
  QPDFObjectHandle base = font.getKey("/BaseFont");
  const std::string baseName = base.isName() ? base.getName() : std::string();
  if (baseName.find("Dingbats") != std::string::npos ||
      baseName.find("Symbol") != std::string::npos)
    return {};
  if (encoding.isNameAndEquals("/WinAnsiEncoding")) return FieldFont(font, Coding::WinAnsi);
  // Any other encoding (or a dictionary of differences) is trusted for
  // printable ASCII only.
  return FieldFont(font, Coding::Standard);
}

bool FieldFont::Encode(const std::u32string& text, std::string& out) const {
  // out is cleared first and keeps whatever was encoded before a failing character. The result is
  // false at the first character the coding cannot take, and also for a font with Coding::None,
  // even when the text is empty.
  out.clear();
  for (char32_t c : text) {
    switch (m_coding) {
      case Coding::None:
        return false;
      case Coding::Standard:
        if (c < 0x20 || c >= 0x7F) return false;
        out += static_cast<char>(c);
        break;
      case Coding::WinAnsi: {
        const int code = WinAnsiCode(c);
        if (code < 0) return false;
        out += static_cast<char>(code);
        break;
      }
      case Coding::Ucs2:
        // A code is the BMP code point as two big-endian bytes, so U+AC00 becomes AC 00.
        // Characters beyond the BMP and surrogates have no such code.
        if (c > 0xFFFF || (c >= 0xD800 && c < 0xE000) ||
            (IsHangul(c) && m_collection != Collection::Korea1) ||
            (IsSimplifiedHan(c) && m_collection != Collection::GB1))
          return false;
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
        break;
      case Coding::Mapped: {
        // Printable ASCII keeps its own codes; other characters use the codes from 128 up that
        // Alphabetic assigned.
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
          break;
        }
        const auto code = m_codes->find(c);
        if (code == m_codes->end()) return false;
        out += static_cast<char>(code->second);
        break;
      }
    }
  }
  return m_coding != Coding::None;
}

double FieldFont::Advance(char32_t c) const {
  // Ucs2 widths are estimates: Helvetica's widths for ASCII, 600 below U+2E80, and a full 1000
  // from U+2E80, where the CJK blocks start.
  if (m_coding == Coding::Ucs2) return c < 0x7F ? HelveticaAdvance(c) : c < 0x2E80 ? 600 : 1000;
  if (m_coding == Coding::Mapped) return c < 0x7F ? HelveticaAdvance(c) : kAlphabeticAdvance;
  // A simple font's own widths where it has them.
  QPDFObjectHandle font = m_font;
  QPDFObjectHandle widths = font.getKey("/Widths");
  QPDFObjectHandle first = font.getKey("/FirstChar");
  // /Widths is indexed by the code the font receives, so a WinAnsi font looks up U+20AC at 0x80.
  // With /FirstChar 32, 'A' (code 65) is item 33.
  const int code = m_coding == Coding::WinAnsi ? WinAnsiCode(c) : static_cast<int>(c);
  if (widths.isArray() && first.isInteger() && code >= 0) {
    const long long index = code - first.getIntValue();
    if (index >= 0 && index < widths.getArrayNItems()) {
      QPDFObjectHandle w = widths.getArrayItem(static_cast<int>(index));
      // A missing, non-numeric or zero width falls through to the name-based guesses below.
      if (w.isNumber() && w.getNumericValue() > 0) return w.getNumericValue();
    }
  }
  QPDFObjectHandle base = font.getKey("/BaseFont");
  // Courier is monospaced at 600.
  if (base.isName() && base.getName().find("Courier") != std::string::npos) return 600;
  return HelveticaAdvance(c);
}

// For "Hi" at size 12 with Helvetica's metrics: (722 + 222) * 12 / 1000 = 11.328.
double FieldFont::Width(const std::u32string& text, double size) const {
  double width = 0;
  for (char32_t c : text) width += Advance(c);
  return width * size / 1000;
}

// The unembedded CJK font of a character collection: its Acrobat name,
// ordering and Unicode CMap.
struct CjkFont {
  const char* key;
  const char* name;
  const char* cmap;
};

// key is both the key Made and For use and the /Ordering that Made writes into CIDSystemInfo.
constexpr CjkFont kCjkFonts[] = {
    {"Korea1", "HYGoThic-Medium", "UniKS-UCS2-H"},
    {"Japan1", "KozGoPr6N-Medium", "UniJIS-UCS2-H"},
    {"GB1", "AdobeHeitiStd-Regular", "UniGB-UCS2-H"},
    {"CNS1", "MHei-Medium", "UniCNS-UCS2-H"},
};

// Fonts are made once per key and then returned from m_made. Helvetica gets WinAnsiEncoding, while
// ZapfDingbats keeps its built-in encoding. Any other key is looked up in kCjkFonts.
QPDFObjectHandle FallbackFonts::Made(const std::string& key) {
  auto found = m_made.find(key);
  if (found != m_made.end()) return found->second;
  QPDFObjectHandle font;
  if (key == "Helvetica" || key == "ZapfDingbats") {
    font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + key + " >>");
    if (key == "Helvetica")
      font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  } else {
    const CjkFont* cjk = std::find_if(std::begin(kCjkFonts), std::end(kCjkFonts),
                                      [&](const CjkFont& f) { return key == f.key; });
    const std::string name = std::string("/") + cjk->name;
    std::string widths;
    // /W gives CIDs 1 to 95 the 95 Helvetica widths for space to tilde, which matches Advance's
    // ASCII estimate for Ucs2. Other CIDs take /DW 1000.
    for (short w : kHelveticaAscii) widths += " " + std::to_string(w);
    QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName " + name +
        " /Flags 4 /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 880 /Descent -120"
        " /CapHeight 720 /StemV 80 >>");
    QPDFObjectHandle cidFont =
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /CIDFontType0 /BaseFont " + name +
                                " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + key +
                                ") /Supplement 2 >>"
                                " /DW 1000 /W [1 [" +
                                widths + " ]] >>");
    cidFont.replaceKey("/FontDescriptor", m_pdf.makeIndirectObject(descriptor));
    font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                                   " /Encoding /" + cjk->cmap + " >>");
    font.replaceKey("/DescendantFonts",
                    QPDFObjectHandle::newArray({m_pdf.makeIndirectObject(cidFont)}));
    // The identity ToUnicode maps each two-byte code back to the same BMP character for text
    // extraction.
    font.replaceKey("/ToUnicode", m_pdf.newStream(IdentityUnicodeCMap()));
  }
  // The font is made indirect, so every field that uses the key refers to one shared object.
  font = m_pdf.makeIndirectObject(font);
  m_made[key] = font;
  return font;
}

std::u32string FallbackFonts::Drawable(const std::u32string& text) {
  // Keeps line breaks and the characters some fallback font can draw. Format characters, tabs and
  // characters outside the listed blocks are dropped.
  std::u32string drawable;
  for (char32_t c : text) {
    const bool lineBreak = c == U'\n' || c == U'\r';
    if (lineBreak ||
        (!IsFormatCharacter(c) && (WinAnsiCode(c) >= 0 || InCjkCollections(c) || InAlphabets(c))))
      drawable += c;
  }
  return drawable;
}

namespace {

// The script of c before its neighbours decide: Neutral for ASCII and
// blanks; nullopt for Han and symbols any CJK collection holds.
std::optional<Script> OwnScript(char32_t c) {
  // U+00A0 counts as a blank, like ASCII. Kana and Hangul fix their script. Han is placed as
  // Simplified or Traditional only when its form belongs to one; otherwise it is left open for
  // ScriptRuns.
  if (c < 0x80 || IsFormatCharacter(c) || c == 0xA0) return Script::Neutral;
  if (IsHangul(c)) return Script::Korean;
  if (IsKana(c)) return Script::Japanese;
  if (IsSimplifiedHan(c)) return Script::Simplified;
  if (IsTraditionalHan(c)) return Script::Traditional;
  if (!IsCjkScript(c) && (WinAnsiCode(c) >= 0 || InAlphabets(c))) return Script::Alphabetic;
  return std::nullopt;
}

bool IsCjk(Script script) { return script != Script::Neutral && script != Script::Alphabetic; }

}  // namespace

std::vector<ScriptRun> ScriptRuns(const std::u32string& text) {
  // For example, a shared Han character followed by kana is open at first, and the backward pass
  // below gives it Japanese.
  std::vector<std::optional<Script>> scripts;
  scripts.reserve(text.size());
  for (char32_t c : text) scripts.push_back(OwnScript(c));
  // Shared Han (and CJK symbols) take the CJK script before, else after.
  std::optional<Script> cjk;
  // Forward pass: an open character takes the last CJK script seen, even across Latin or neutral
  // text in between.
  for (std::optional<Script>& s : scripts)
    if (s && IsCjk(*s))
      cjk = s;
    else if (!s && cjk)
      s = cjk;
  cjk.reset();
  // Backward pass: open characters before the first CJK script take the next one after them. If
  // the text has no CJK script at all, they take Simplified.
  for (auto s = scripts.rbegin(); s != scripts.rend(); ++s)
    if (*s && IsCjk(**s))
      cjk = *s;
    else if (!*s)
      *s = cjk.value_or(Script::Simplified);
  std::vector<ScriptRun> runs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Script script = *scripts[i];
    // A neutral character extends the current run whatever its script: a Greek word, a space, then
    // kana give an Alphabetic run that holds the space, then a Japanese run.
    if (!runs.empty() && (script == Script::Neutral || runs.back().script == script)) {
      runs.back().text += text[i];
    } else if (!runs.empty() && runs.back().script == Script::Neutral) {
      // Neutral characters that lead the text go with the first script.
      runs.back().script = script;
      runs.back().text += text[i];
    } else {
      runs.push_back({script, std::u32string(1, text[i])});
    }
  }
  return runs;
}

// A TrueType font without a file, under a name viewers find a sans face
// with these alphabets for, whose codes 128 up name the glyphs of the
// text's characters beyond ASCII.
FieldFont FallbackFonts::Alphabetic(const std::u32string& text) {
  // Characters from 0x7F up get codes from 128 in code-point order, so at most 128 fit below 256;
  // more than that gives a default FieldFont.
  std::set<char32_t> beyondAscii;
  for (char32_t c : text)
    if (c >= 0x7F) beyondAscii.insert(c);
  if (beyondAscii.size() > 128) return {};
  std::string key = "Alphabetic";
  // The key lists the code points, so texts with the same set share one font. The same set yields
  // the same codes, so the map built before the cache lookup agrees with a cached font.
  for (char32_t c : beyondAscii) key += ":" + std::to_string(c);
  auto codes = std::make_shared<FieldFont::Codes>();
  std::string differences = "128";
  std::string widths;
  for (short w : kHelveticaAscii) widths += " " + std::to_string(w);
  // Widths start at /FirstChar 32: 95 Helvetica widths, zero for 127, then 611 for each added
  // code. Text with U+00E9 and U+0416 yields codes 128 and 129, /Differences [128 /eacute
  // /uni0416] and /LastChar 129.
  widths += " 0";  // 127
  for (char32_t c : beyondAscii) {
    differences += " /" + GlyphName(c);
    widths += " " + std::to_string(kAlphabeticAdvance);
    codes->emplace(c, static_cast<unsigned char>(128 + codes->size()));
  }
  auto found = m_made.find(key);
  if (found != m_made.end()) return FieldFont(found->second, codes);
  QPDFObjectHandle descriptor = m_pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /" + std::string(kAlphabeticFont) +
      " /Flags 32 /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 900 /Descent -200"
      " /CapHeight 720 /StemV 80 >>"));
  QPDFObjectHandle font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(kAlphabeticFont) +
      " /FirstChar 32 /LastChar " + std::to_string(127 + beyondAscii.size()) + " /Widths [" +
      widths + " ] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" +
      differences + "] >> >>");
  font.replaceKey("/FontDescriptor", descriptor);
  font = m_pdf.makeIndirectObject(font);
  m_made[key] = font;
  return FieldFont(font, codes);
}

FieldFont FallbackFonts::For(const std::u32string& text) {
  // Fonts are tried from narrowest to widest. Pure WinAnsi text, including empty text, gets
  // Helvetica. Text with no CJK-only character gets the alphabetic font, which is default past 128
  // characters beyond ASCII. Otherwise a CJK font is used if every character lies in the
  // collections. A default FieldFont means nothing fits.
  const bool winAnsi =
      std::all_of(text.begin(), text.end(), [](char32_t c) { return WinAnsiCode(c) >= 0; });
  if (winAnsi) return FieldFont(Made("Helvetica"), FieldFont::Coding::WinAnsi);
  const bool alphabetic = std::all_of(
      text.begin(), text.end(), [](char32_t c) { return WinAnsiCode(c) >= 0 || InAlphabets(c); });
  if (alphabetic && std::none_of(text.begin(), text.end(), IsCjkScript)) return Alphabetic(text);
  // Symbols, and text beside CJK: the CJK collections hold them.
  if (!std::all_of(text.begin(), text.end(), InCjkCollections)) return {};
  const auto any = [&](bool (*is)(char32_t)) { return std::any_of(text.begin(), text.end(), is); };
  // Hangul outranks kana, and kana outranks traditional-only Han, so text holding both kana and
  // Hangul gets Korea1. The collection is passed on, so Encode still refuses simplified-only Han
  // outside GB1.
  const char* key = any(IsHangul)           ? "Korea1"
                    : any(IsKana)           ? "Japan1"
                    : any(IsTraditionalHan) ? "CNS1"
                                            : "GB1";
  const CjkFont* font =
      std::find_if(std::begin(kCjkFonts), std::end(kCjkFonts),
                   [&](const CjkFont& f) { return std::strcmp(key, f.key) == 0; });
  return FieldFont(Made(key), FieldFont::Coding::Ucs2, CollectionOf(std::string("/") + font->cmap));
}

FieldFont FallbackFonts::ZapfDingbats() {
  return FieldFont(Made("ZapfDingbats"), FieldFont::Coding::Standard);
}

namespace {

// Codes of a ToUnicode CMap (bfchar and bfrange) and what they stand for.
// Ranges wider than two bytes' worth of codes, and CMaps that name more
// codes than room allows, are read no further.
class ToUnicodeMap {
 public:
  // The tokens are walked once. A bfchar entry is complete at two operands and a bfrange at three,
  // or, when its third operand is "[", at the closing "]".
  ToUnicodeMap(const std::string& cmap, std::size_t room) : m_room(std::min(room, kMaxEntries)) {
    std::vector<std::string> tokens = Tokens(cmap);
    enum class Mode { None, Char, Range } mode = Mode::None;
    std::vector<std::string> operands;
    for (const std::string& token : tokens) {
      if (token == "beginbfchar" || token == "beginbfrange") {
        mode = token == "beginbfchar" ? Mode::Char : Mode::Range;
        operands.clear();
        continue;
      }
      if (token == "endbfchar" || token == "endbfrange") {
        mode = Mode::None;
        continue;
      }
      if (mode == Mode::None) continue;
      operands.push_back(token);
      if (mode == Mode::Char && operands.size() == 2) {
        Add(operands[0], operands[1]);
        operands.clear();
      } else if (mode == Mode::Range && operands.size() >= 3) {
        // Keep collecting the array's strings until its closing bracket.
        if (operands[2] == "[" && operands.back() != "]") continue;
        AddRange(operands);
        operands.clear();
      }
    }
  }
  // Appends the code's text, which may be more than one character.
  bool Find(unsigned code, std::u32string& text) const {
    const auto found = m_codes.find(code);
    if (found == m_codes.end()) return false;
    text += found->second;
    return true;
  }
  // Codes tried: what reading the CMap cost, kept within the room.
  std::size_t Tried() const { return m_tried; }
  // Entries were left out for want of room.
  bool Cut() const { return m_cut; }

  static constexpr std::size_t kMaxEntries = 1 << 17;

 private:
  // Hex strings (without their brackets), "[", "]" and words.
  static std::vector<std::string> Tokens(const std::string& cmap) {
    // Digits, slashes and other punctuation are skipped, so counts such as the one before
    // beginbfchar never become operands.
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < cmap.size();) {
      const char c = cmap[i];
      if (c == '<' && i + 1 < cmap.size() && cmap[i + 1] != '<') {
        const std::size_t end = cmap.find('>', i);
        if (end == std::string::npos) break;
        tokens.push_back("<" + cmap.substr(i + 1, end - i - 1));
        i = end + 1;
      } else if (c == '[' || c == ']') {
        tokens.emplace_back(1, c);
        ++i;
      } else if (std::isalpha(static_cast<unsigned char>(c))) {
        std::size_t end = i;
        while (end < cmap.size() && std::isalnum(static_cast<unsigned char>(cmap[end]))) ++end;
        tokens.push_back(cmap.substr(i, end - i));
        i = end;
      } else {
        ++i;
      }
    }
    return tokens;
  }
  static bool Bytes(const std::string& token, std::string& bytes) {
    bytes.clear();
    if (token.empty() || token[0] != '<') return false;
    std::string digits;
    for (char c : token.substr(1))
      if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    // An odd digit count is padded with a trailing 0, so <ABC> reads as bytes AB C0.
    if (digits.size() % 2 != 0) digits += '0';
    for (std::size_t i = 0; i < digits.size(); i += 2)
      bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return !bytes.empty();
  }
  static bool Code(const std::string& token, unsigned& code) {
    std::string bytes;
    // Source codes are one or two bytes long; longer ones are left out.
    if (!Bytes(token, bytes) || bytes.size() > 2) return false;
    code = 0;
    for (unsigned char b : bytes) code = (code << 8) | b;
    return true;
  }
  // Every code a range or entry names counts, so that ranges naming the
  // same codes again cost no more than the room either.
  bool Room() {
    if (m_tried < m_room) {
      ++m_tried;
      return true;
    }
    m_cut = true;
    return false;
  }
  void Add(const std::string& source, const std::string& target) {
    unsigned code = 0;
    std::string bytes;
    if (Code(source, code) && Bytes(target, bytes) && Room()) m_codes[code] = FromUtf16(bytes);
  }
  void AddRange(const std::vector<std::string>& operands) {
    unsigned low = 0;
    unsigned high = 0;
    // A range must not run backwards and may span at most 65536 codes (high - low <= 0xFFFF).
    if (!Code(operands[0], low) || !Code(operands[1], high) || high < low || high - low > 0xFFFF)
      return;
    std::string bytes;
    if (operands[2] == "[") {
      // The k-th array string maps low + k. Strings past high are left out, and the bound i + 1 <
      // size stops before the closing bracket.
      for (std::size_t i = 3; i + 1 < operands.size() && low + (i - 3) <= high; ++i)
        if (Bytes(operands[i], bytes) && Room())
          m_codes[low + static_cast<unsigned>(i - 3)] = FromUtf16(bytes);
      return;
    }
    if (!Bytes(operands[2], bytes) || bytes.size() < 2) return;
    for (unsigned code = low; code <= high && Room(); ++code) {
      // The last UTF-16 unit counts up through the range.
      std::string unit = bytes;
      // For example, <0041> <0043> <0061> maps codes 0x41, 0x42 and 0x43 to U+0061, U+0062 and
      // U+0063.
      const unsigned last = ((static_cast<unsigned char>(unit[unit.size() - 2]) << 8) |
                             static_cast<unsigned char>(unit.back())) +
                            (code - low);
      unit[unit.size() - 2] = static_cast<char>((last >> 8) & 0xFF);
      unit.back() = static_cast<char>(last & 0xFF);
      m_codes[code] = FromUtf16(unit);
    }
  }

  // The cap that Room tests against; m_tried counts the codes charged so far.
  std::size_t m_room;
  std::size_t m_tried = 0;
  bool m_cut = false;
  // A later entry for a code replaces an earlier one.
  std::map<unsigned, std::u32string> m_codes;
};

// How the strings shown in one font read as text.
class FontReader {
 public:
  // cmap: the font's ToUnicode CMap as read (null when it has none or it
  // could not be read).
  FontReader(QPDFObjectHandle font, std::shared_ptr<const ToUnicodeMap> cmap)
      : m_map(std::move(cmap)) {
    // With no flag set and no map (Cache passes none for a non-dictionary), Read fails for any
    // non-empty string.
    if (!font.isDictionary()) return;
    QPDFObjectHandle toUnicode = font.getKey("/ToUnicode");
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    m_twoBytes = font.getKey("/Subtype").isNameAndEquals("/Type0");
    // Three ways to read, tried in order: codes that are UTF-16 units themselves, the ToUnicode
    // map, and a simple font's encoding with its Differences. A Type0 font without either of the
    // first two stays unreadable.
    if (m_twoBytes && encoding.isName() && IsUnicodeCMap(encoding.getName())) {
      m_unicodeCodes = true;
      // The map is dropped because the codes already give the text.
      m_map.reset();
    } else if (toUnicode.isStream()) {
      // A CMap that could not be read leaves the font unreadable.
    } else if (!m_twoBytes) {
      m_simple = true;
      QPDFObjectHandle differences = KeyOf(encoding, "/Differences");
      if (encoding.isDictionary() && differences.isArray()) ReadDifferences(differences);
    }
  }
  // False when a code of bytes does not read back.
  bool Read(const std::string& bytes, std::u32string& text) const {
    if (m_unicodeCodes) {
      text += FromUtf16(bytes);
      return true;
    }
    // Two-byte fonts read big-endian pairs, and an odd last byte is dropped.
    const std::size_t step = m_twoBytes ? 2 : 1;
    for (std::size_t i = 0; i + step <= bytes.size(); i += step) {
      const unsigned code = step == 2 ? (static_cast<unsigned char>(bytes[i]) << 8) |
                                            static_cast<unsigned char>(bytes[i + 1])
                                      : static_cast<unsigned char>(bytes[i]);
      if (m_map) {
        if (!m_map->Find(code, text)) return false;
      } else if (!m_simple) {
        return false;
      } else if (const auto named = m_differences.find(code); named != m_differences.end()) {
        if (named->second == 0) return false;
        text += named->second;
      } else {
        // Codes without a Differences entry read as WinAnsi's characters for 0x80-0x9F and as the
        // same code point otherwise.
        text += code >= 0x80 && code < 0xA0 ? kWinAnsiHigh[code - 0x80] : code;
      }
    }
    return true;
  }

 private:
  // Glyph names read back: "uniXXXX", a single letter or digit; 0 for
  // any other.
  void ReadDifferences(QPDFObjectHandle differences) {
    // code is the next code to name; each name takes it and moves it on, so [65 /A /B] names 65
    // and 66. Names before any number, or at codes outside 0-255, are skipped.
    long long code = -1;
    for (QPDFObjectHandle item : differences.aitems()) {
      if (item.isInteger()) {
        code = item.getIntValue();
      } else if (item.isName() && code >= 0 && code < 256) {
        const std::string name = item.getName().substr(1);
        char32_t c = 0;
        // A single alphanumeric name reads as itself; /uni00E9 reads as U+00E9. Any other name
        // stores 0, which makes Read fail for that code.
        if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
          c = static_cast<unsigned char>(name[0]);
        else if (name.size() == 7 && name.compare(0, 3, "uni") == 0 &&
                 std::all_of(name.begin() + 3, name.end(),
                             [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); }))
          c = static_cast<char32_t>(std::stoul(name.substr(3), nullptr, 16));
        m_differences[static_cast<unsigned>(code++)] = c;
      }
    }
  }

  bool m_twoBytes = false;
  bool m_unicodeCodes = false;
  bool m_simple = false;
  std::shared_ptr<const ToUnicodeMap> m_map;
  std::map<unsigned, char32_t> m_differences;
};

// A PDF matrix [a b c d e f].
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This matrix, then other.
  Matrix Then(const Matrix& o) const {
    // Row-vector product this times o: a translation by (2, 5) followed by one by (0, 10) gives a
    // translation by (2, 15).
    return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
            c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
  }
  double Y(double x, double y) const { return x * b + y * d + f; }
};

}  // namespace

// Fonts and CMaps read so far, by object, and the CMap codes they hold.
struct LookTextReader::Cache {
  // All CMaps together hold at most this many codes: a few full Unicode
  // fonts' worth, far beyond any form's.
  static constexpr std::size_t kMaxCodes = 1 << 20;

  std::shared_ptr<const ToUnicodeMap> CMap(QPDFObjectHandle stream) {
    // CMaps are cached by object id, including failures stored as null, so a bad or oversized CMap
    // is read once. A direct stream is not cached. A stream that qpdf fails to decode leaves the
    // map null, and its font then reads as unreadable.
    if (!stream.isStream()) return nullptr;
    const QPDFObjGen key = stream.getObjGen();
    if (const auto found = maps.find(key); found != maps.end()) return found->second;
    std::shared_ptr<const ToUnicodeMap> map;
    try {
      std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
      // The room passed in is what earlier CMaps left of kMaxCodes, and Tried never exceeds it, so
      // the codes charged across all CMaps stay within kMaxCodes.
      auto read = std::make_shared<ToUnicodeMap>(
          std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
          kMaxCodes - codes);
      codes += read->Tried();
      // A CMap cut short for want of room reads as none.
      if (!read->Cut()) map = std::move(read);
    } catch (const std::exception&) {
    }
    if (key.isIndirect()) maps.emplace(key, map);
    return map;
  }
  const FontReader* Font(QPDFObjectHandle font) {
    // Indirect fonts are cached by object id. Direct ones are kept in direct, so the returned
    // pointer stays valid for as long as the Cache.
    const bool indirect = font.isIndirect();
    if (indirect)
      if (const auto found = fonts.find(font.getObjGen()); found != fonts.end())
        return found->second.get();
    auto reader = std::make_unique<FontReader>(
        font, font.isDictionary() ? CMap(font.getKey("/ToUnicode")) : nullptr);
    const FontReader* made = reader.get();
    if (indirect)
      fonts.emplace(font.getObjGen(), std::move(reader));
    else
      direct.push_back(std::move(reader));
    return made;
  }

  std::map<QPDFObjGen, std::shared_ptr<const ToUnicodeMap>> maps;
  std::map<QPDFObjGen, std::unique_ptr<FontReader>> fonts;
  std::vector<std::unique_ptr<FontReader>> direct;
  std::size_t codes = 0;
};

namespace {

// Follows a look's text operators with the font each is shown in, where
// each string stands, and which rectangles are filled in a colour.
class ShownTextReader : public QPDFObjectHandle::ParserCallbacks {
 public:
  ShownTextReader(QPDFObjectHandle fonts, LookTextReader::Cache& cache)
      : m_fonts(fonts), m_cache(cache) {}
  void handleObject(QPDFObjectHandle object) override {
    // qpdf passes operands before their operator. They gather in m_operands and are cleared after
    // each operator.
    if (!object.isOperator()) {
      m_operands.push_back(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    const std::size_t n = m_operands.size();
    // A font is looked up once per resource name within a look. A name missing from /Font gives a
    // reader that fails, which marks later strings as unreadable.
    if (op == "Tf" && n >= 1 && m_operands.front().isName()) {
      const std::string name = m_operands.front().getName();
      auto found = m_byName.find(name);
      if (found == m_byName.end())
        found = m_byName.emplace(name, m_cache.Font(KeyOf(m_fonts, name))).first;
      m_font = found->second;
    } else if (op == "Tj" && n >= 1) {
      Show(m_operands.back());
    } else if (op == "'" && n >= 1) {
      NextLine();
      Show(m_operands.back());
    } else if (op == "\"" && n == 3) {
      // The " operator takes word and character spacing first, so its string is the third operand.
      NextLine();
      Show(m_operands[2]);
    } else if (op == "TJ" && n >= 1 && m_operands.back().isArray()) {
      Show(m_operands.back().getArrayAsVector());
    } else if (op == "Do" || op == "BI" || op == "sh") {
      // XObjects, inline images and shadings draw something other than text.
      shown.drawsOther = true;
    } else {
      FollowState(op);
    }
    m_operands.clear();
  }
  void handleEOF() override {}

  ShownText shown;

 private:
  // Only what q and Q save and restore; the text and line matrices lie outside it.
  struct State {
    Matrix ctm;
    bool whiteFill = false;
  };

  // A missing or non-numeric operand reads as 0.
  double Operand(std::size_t i) const {
    if (i >= m_operands.size()) return 0;
    QPDFObjectHandle operand = m_operands[i];
    return operand.isNumber() ? operand.getNumericValue() : 0;
  }
  bool Numbers(std::size_t count) const {
    if (m_operands.size() != count) return false;
    return std::all_of(m_operands.begin(), m_operands.end(),
                       [](QPDFObjectHandle o) { return o.isNumber(); });
  }
  // After "0 -14 TD" the leading is 14, so T*, ' and " move 14 further down.
  void NextLine() { MoveLine(0, -m_leading); }
  void MoveLine(double x, double y) {
    // The offset applies in text space before the current line matrix, and the text matrix
    // restarts at the new line's start.
    m_line = Matrix{1, 0, 0, 1, x, y}.Then(m_line);
    m_text = m_line;
  }
  // Where the text state, the graphics state and the path go.
  void FollowState(const std::string& op) {
    if (op == "q") {
      m_states.push_back(m_state);
    } else if (op == "Q") {
      if (!m_states.empty()) {
        m_state = m_states.back();
        m_states.pop_back();
      }
    } else if (op == "cm" && Numbers(6)) {
      m_state.ctm =
          Matrix{Operand(0), Operand(1), Operand(2), Operand(3), Operand(4), Operand(5)}.Then(
              m_state.ctm);
    } else if (op == "BT") {
      m_text = m_line = Matrix{};
    } else if (op == "Tm" && Numbers(6)) {
      m_text = m_line =
          Matrix{Operand(0), Operand(1), Operand(2), Operand(3), Operand(4), Operand(5)};
    } else if ((op == "Td" || op == "TD") && Numbers(2)) {
      if (op == "TD") m_leading = -Operand(1);
      MoveLine(Operand(0), Operand(1));
    } else if (op == "TL" && Numbers(1)) {
      m_leading = Operand(0);
    } else if (op == "T*") {
      NextLine();
    } else if (op == "g" && Numbers(1)) {
      // The fill counts as white at full gray, full RGB or zero CMYK; white fills are background,
      // not highlights.
      m_state.whiteFill = Operand(0) >= 1;
    } else if (op == "rg" && Numbers(3)) {
      m_state.whiteFill = Operand(0) >= 1 && Operand(1) >= 1 && Operand(2) >= 1;
    } else if (op == "k" && Numbers(4)) {
      m_state.whiteFill = Operand(0) <= 0 && Operand(1) <= 0 && Operand(2) <= 0 && Operand(3) <= 0;
    } else if (op == "re" && Numbers(4)) {
      // Only the rectangle's vertical extent through the CTM is kept, as (lowest, highest) y. With
      // a CTM that moves up by 10, "0 2 50 12 re" records (12, 24).
      const double x = Operand(0);
      const double y = Operand(1);
      const double w = Operand(2);
      const double h = Operand(3);
      const double ys[4] = {m_state.ctm.Y(x, y), m_state.ctm.Y(x + w, y), m_state.ctm.Y(x, y + h),
                            m_state.ctm.Y(x + w, y + h)};
      m_rects.emplace_back(*std::min_element(ys, ys + 4), *std::max_element(ys, ys + 4));
    } else if (op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" ||
               op == "b*") {
      // Rectangles filled in a colour other than white become highlights, and the fill ends the
      // path either way.
      if (!m_state.whiteFill)
        shown.highlights.insert(shown.highlights.end(), m_rects.begin(), m_rects.end());
      m_rects.clear();
    } else if (op == "n" || op == "S" || op == "s" || op == "W" || op == "W*") {
      // Stroking or ending the path without painting discards its rectangles. A clip with W or W*
      // leaves them to the operator that follows.
      if (op != "W" && op != "W*") m_rects.clear();
    }
  }
  void Show(QPDFObjectHandle string) { Show(std::vector<QPDFObjectHandle>{string}); }
  // The strings of one text operator (a TJ array's, its spacing left out)
  // as one line.
  void Show(const std::vector<QPDFObjectHandle>& strings) {
    // The strings of one operator join into one line, and TJ spacing numbers are skipped because
    // they are not strings.
    std::u32string text;
    for (QPDFObjectHandle string : strings) {
      if (!string.isString() || string.getStringValue().empty()) continue;
      // showsText is set even when a string cannot be read, so callers can tell unreadable text
      // from no text.
      shown.showsText = true;
      // A string with no current font, or one that fails to read, clears readable; whatever it
      // appended before failing stays in text.
      if (m_font == nullptr || !m_font->Read(string.getStringValue(), text)) shown.readable = false;
    }
    if (text.empty()) return;
    shown.text += text;
    // The line's y is the text origin in device space, the f of the text matrix times the CTM: a
    // Tm translation of (2, 5) under a CTM translation of (0, 10) gives 15.
    shown.lines.push_back({text, m_text.Then(m_state.ctm).f});
  }

  QPDFObjectHandle m_fonts;
  LookTextReader::Cache& m_cache;
  std::vector<QPDFObjectHandle> m_operands;
  // Font readers by resource name, for this look only.
  std::map<std::string, const FontReader*> m_byName;
  const FontReader* m_font = nullptr;
  State m_state;
  std::vector<State> m_states;
  Matrix m_text;
  Matrix m_line;
  // Set by TL and TD and read by T*, ' and ".
  double m_leading = 0;
  // The (low, high) y of each rectangle in the path being built, until a painting operator takes
  // or discards them.
  std::vector<std::pair<double, double>> m_rects;
};

}  // namespace

// Defined here, where Cache is complete, because std::unique_ptr<Cache> needs the full type to
// create and delete it.
LookTextReader::LookTextReader() : m_cache(std::make_unique<Cache>()) {}
LookTextReader::~LookTextReader() = default;

ShownText LookTextReader::Read(QPDFObjectHandle look) {
  // Fonts come from the look's own /Resources /Font. A look that is not a stream is not parsed,
  // and the reader's ShownText is returned as it stands.
  ShownTextReader reader(look.isStream() ? KeyOf(look.getDict().getKey("/Resources"), "/Font")
                                         : QPDFObjectHandle::newNull(),
                         *m_cache);
  try {
    if (look.isStream()) look.parseAsContents(&reader);
  } catch (const std::exception&) {
    // A look qpdf cannot read is the producer's, not ours to judge.
    reader.shown.drawsOther = true;
  }
  return reader.shown;
}

// Builds a fresh reader for each call, so nothing is cached between looks. Reading many looks
// through one LookTextReader shares its fonts and its CMap budget.
ShownText ReadShownText(QPDFObjectHandle look) { return LookTextReader().Read(look); }
