/*
 * Turns PDF text strings into Unicode code points and picks the fonts a field's value can be
 * written in. DecodeTextString chooses UTF-16BE, UTF-8 or PDFDocEncoding by the leading mark.
 * FieldFont::FromResources sorts a resource font into a Coding, and Encode, Advance and Width all
 * follow that Coding. FallbackFonts builds its own Helvetica, ZapfDingbats or CJK Type0 font on
 * first request and keeps it in m_made, so each key yields one indirect object per FallbackFonts.
 */
#include "viewer/doctools/FieldText.h"

#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>

namespace {

// UTF-16BE bytes (no mark) as code points; an unpaired surrogate reads as
// U+FFFD.
std::u32string FromUtf16(const std::string& bytes) {
  std::u32string text;
  // Steps by whole two-byte units, so an odd trailing byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit =
        (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
    // A high surrogate pairs only when a full second unit follows; e.g. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and i then skips the low unit.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) |
                           static_cast<unsigned char>(bytes[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        text += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
        continue;
      }
    }
    // A lone low surrogate, or a high one with no low one after it, becomes U+FFFD here.
    text += (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit;
  }
  return text;
}

std::u32string FromUtf8(const std::string& bytes) {
  std::u32string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // extra is the count of continuation bytes the lead byte announces; a stray continuation byte
    // (0x80-0xBF) as lead gives -1.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A stray lead, or a sequence cut off by the end of the bytes, gives one U+FFFD and decoding
    // resumes at the next byte.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size()) {
      text += 0xFFFD;
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits (0x1F, 0x0F or 0x07 for two, three or four bytes);
    // e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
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
  utf16.clear();
  // Non-zero bytes pass through unchanged; a zero must come as a pair, which stands for one zero.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\0') {
      utf16 += bytes[i];
      continue;
    }
    // A single zero, whether at the end or before a non-zero byte, shows the bytes are not in the
    // doubled form.
    if (i + 1 >= bytes.size() || bytes[i + 1] != '\0') return false;
    utf16 += '\0';
    ++i;
  }
  // The undoubled bytes must still make whole UTF-16 units.
  return utf16.size() % 2 == 0;
}

// Characters 0x80-0x9F of WinAnsiEncoding.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The WinAnsiEncoding code of c, or -1.
int WinAnsiCode(char32_t c) {
  // Printable ASCII and 0xA0-0xFF are their own codes; other characters are looked up in the high
  // table, where 0 marks an unused slot, so control characters and 0x7F give -1.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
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

double HelveticaAdvance(char32_t c) {
  // Characters outside printable ASCII get a fixed advance of 556.
  if (c >= 0x20 && c < 0x7F) return kHelveticaAscii[c - 0x20];
  return 556;
}

bool IsHangul(char32_t c) {
  // Hangul syllables and both Jamo blocks: For uses these to pick the Korean fallback, and Encode
  // refuses them in a Unicode font not marked as Korean.
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) ||
         (c >= 0x3130 && c <= 0x318F);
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

bool IsUnicodeCMap(const std::string& name) {
  // Accepts names such as /UniJIS-UCS2-H or /UniKS-UTF16-H: the /Uni prefix and a horizontal UCS2
  // or UTF16 suffix, whose codes are the two-byte units Encode writes.
  auto endsWith = [&](const char* tail) {
    const std::string t(tail);
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
  };
  return name.rfind("/Uni", 0) == 0 && (endsWith("-UCS2-H") || endsWith("-UTF16-H"));
}

// A ToUnicode CMap for a font whose codes are UTF-16BE code units of the BMP.
std::string IdentityUnicodeCMap() {
  // The header declares one two-byte codespace that spans every code.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  std::string ranges;
  int count = 0;
  // flush writes the pending lines as one beginbfrange block with their count, so no block holds
  // more than 100 entries.
  auto flush = [&] {
    if (count == 0) return;
    cmap += std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
    ranges.clear();
    count = 0;
  };
  // One range per high byte maps <hh00>-<hhFF> onto the same code points, e.g. <4E00> <4EFF>
  // <4E00>. Skipping the eight surrogate high bytes leaves 248 ranges, written as blocks of 100,
  // 100 and 48.
  for (int high = 0; high < 256; ++high) {
    if (high >= 0xD8 && high < 0xE0) continue;  // surrogates
    char line[40];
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
  QPDFObjectHandle base = font.getKey("/BaseFont");
  if (!base.isName()) return false;
  const std::string name = base.getName();
  // name[0] is the name's slash, so six capitals sit at 1-6 and the '+' at index 7, which needs at
  // least 8 characters.
  if (name.size() < 8 || name[7] != '+') return false;
  return std::all_of(name.begin() + 1, name.begin() + 7,
                     [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::u32string DecodeTextString(const std::string& bytes) {
  static const std::string kMark("\xFE\xFF");
  // compare on a string shorter than the mark simply compares unequal, so empty and one-byte
  // strings fall through to PDFDocEncoding.
  if (bytes.compare(0, 2, kMark) == 0) {
    std::string rest = bytes.substr(2);
    std::string undoubled;
    // With two marks in a row the doubled-zero form is tried first; bytes not of that form are
    // read below as ordinary UTF-16.
    if (rest.compare(0, 2, kMark) == 0 && UndoubleZeros(rest.substr(2), undoubled))
      return FromUtf16(undoubled);
    // Marks that stand again after the first are no part of the text.
    std::u32string text = FromUtf16(rest);
    // Only leading U+FEFF characters are trimmed; a string of nothing but marks reads as empty.
    const std::size_t start = text.find_first_not_of(U'\uFEFF');
    return start == std::u32string::npos ? std::u32string() : text.substr(start);
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return FromUtf8(bytes.substr(3));
  // Unmarked bytes go through qpdf's PDFDocEncoding-to-UTF-8 conversion and are then decoded as
  // UTF-8.
  return FromUtf8(QUtil::pdf_doc_to_utf8(bytes));
}

FieldFont FieldFont::FromResources(QPDFObjectHandle resources, const std::string& name) {
  // A missing or ill-typed entry gives the default, unusable font rather than an error. A subset
  // font is refused because its glyphs cover only the text it was made for.
  if (!resources.isDictionary()) return {};
  QPDFObjectHandle font = resources.getKey("/Font").getKey(name);
  if (!font.isDictionary() || IsSubset(font)) return {};
  QPDFObjectHandle subtype = font.getKey("/Subtype");
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  // A Type0 font is usable only over a Unicode CMap; a /UniKS name marks it as Korean, so Encode
  // will write Hangul in it.
  if (subtype.isNameAndEquals("/Type0"))
    return encoding.isName() && IsUnicodeCMap(encoding.getName())
               ? FieldFont(font, Coding::Ucs2, encoding.getName().rfind("/UniKS", 0) == 0)
               : FieldFont();
  if (!(subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/TrueType"))) return {};
  QPDFObjectHandle base = font.getKey("/BaseFont");
  const std::string baseName = base.isName() ? base.getName() : std::string();
  // Symbol and Dingbats fonts are refused because their codes do not stand for Latin characters.
  if (baseName.find("Dingbats") != std::string::npos ||
      baseName.find("Symbol") != std::string::npos)
    return {};
  if (encoding.isNameAndEquals("/WinAnsiEncoding")) return FieldFont(font, Coding::WinAnsi);
  // Any other encoding (or a dictionary of differences) is trusted for
  // printable ASCII only.
  return FieldFont(font, Coding::Standard);
}

bool FieldFont::Encode(const std::u32string& text, std::string& out) const {
  out.clear();
  for (char32_t c : text) {
    // Coding::None fails on the first character; for an empty text the loop never runs and the
    // last line decides.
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
        // Only BMP characters outside the surrogate range have a two-byte code, and Hangul also
        // needs m_hangul.
        if (c > 0xFFFF || (c >= 0xD800 && c < 0xE000) || (IsHangul(c) && !m_hangul)) return false;
        // Written high byte first, e.g. U+AC00 becomes the bytes AC 00.
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
        break;
    }
  }
  return m_coding != Coding::None;
}

double FieldFont::Advance(char32_t c) const {
  // Unicode CMap fonts use estimates: Helvetica's advances below 0x7F, 600 below the CJK blocks
  // that start at U+2E80, and 1000 from there on.
  if (m_coding == Coding::Ucs2) return c < 0x7F ? HelveticaAdvance(c) : c < 0x2E80 ? 600 : 1000;
  // A simple font's own widths where it has them.
  QPDFObjectHandle font = m_font;
  QPDFObjectHandle widths = font.getKey("/Widths");
  QPDFObjectHandle first = font.getKey("/FirstChar");
  // The width index is the byte Encode would write: the WinAnsi code for WinAnsi, or the code
  // point itself for Standard.
  const int code = m_coding == Coding::WinAnsi ? WinAnsiCode(c) : static_cast<int>(c);
  if (widths.isArray() && first.isInteger() && code >= 0) {
    // E.g. /FirstChar 32 and 'A' (65) read item 33 of /Widths; an index out of range, a
    // non-number, or a width of zero or less falls through to the estimates below.
    const long long index = code - first.getIntValue();
    if (index >= 0 && index < widths.getArrayNItems()) {
      QPDFObjectHandle w = widths.getArrayItem(static_cast<int>(index));
      if (w.isNumber() && w.getNumericValue() > 0) return w.getNumericValue();
    }
  }
  QPDFObjectHandle base = font.getKey("/BaseFont");
  // Without a usable width, any Courier font gets the monospaced 600 and every other font gets
  // Helvetica's advances.
  if (base.isName() && base.getName().find("Courier") != std::string::npos) return 600;
  return HelveticaAdvance(c);
}

double FieldFont::Width(const std::u32string& text, double size) const {
  double width = 0;
  for (char32_t c : text) width += Advance(c);
  // Advances are in thousandths of the size: two characters of advance 500 at 12 give 1000 * 12 /
  // 1000 = 12.
  return width * size / 1000;
}

QPDFObjectHandle FallbackFonts::Made(const std::string& key) {
  // Each key is built once per FallbackFonts; later calls return the same indirect object.
  auto found = m_made.find(key);
  if (found != m_made.end()) return found->second;
  QPDFObjectHandle font;
  if (key == "Helvetica" || key == "ZapfDingbats") {
    // Helvetica and ZapfDingbats are unembedded standard Type1 fonts; only Helvetica gets
    // WinAnsiEncoding, which matches the WinAnsi Coding that For pairs it with.
    font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + key + " >>");
    if (key == "Helvetica")
      font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  } else {
    // Any other key builds a CID-keyed font and becomes the /Ordering of its CIDSystemInfo; Korea1
    // selects the Korean name and CMap, and any other key the Japanese ones.
    const bool korean = key == "Korea1";
    const std::string name = korean ? "/HYGoThic-Medium" : "/KozGoPr6N-Medium";
    std::string widths;
    // /W gives CIDs 1 to 95 the Helvetica ASCII advances, the same estimate Advance uses for
    // ASCII; every other CID takes /DW 1000.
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
    // The descriptor and the CID font become indirect objects of m_pdf, so the whole font lives in
    // the document this FallbackFonts was made for.
    cidFont.replaceKey("/FontDescriptor", m_pdf.makeIndirectObject(descriptor));
    font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                                   " /Encoding /" + (korean ? "UniKS" : "UniJIS") + "-UCS2-H >>");
    font.replaceKey("/DescendantFonts",
                    QPDFObjectHandle::newArray({m_pdf.makeIndirectObject(cidFont)}));
    // The identity ToUnicode maps each two-byte code back to the same code point for text
    // extraction.
    font.replaceKey("/ToUnicode", m_pdf.newStream(IdentityUnicodeCMap()));
  }
  font = m_pdf.makeIndirectObject(font);
  m_made[key] = font;
  return font;
}

FieldFont FallbackFonts::For(const std::u32string& text) {
  // Helvetica is tried first; empty text counts as WinAnsi because all_of holds on an empty range.
  const bool winAnsi =
      std::all_of(text.begin(), text.end(), [](char32_t c) { return WinAnsiCode(c) >= 0; });
  if (winAnsi) return FieldFont(Made("Helvetica"), FieldFont::Coding::WinAnsi);
  // One character outside the CJK collections leaves no font of ours, so the result is unusable.
  if (!std::all_of(text.begin(), text.end(), InCjkCollections)) return {};
  // Any Hangul picks the Korean font, whose hangul flag lets Encode write it; otherwise the
  // Japanese font is used.
  const bool korean = std::any_of(text.begin(), text.end(), IsHangul);
  return FieldFont(Made(korean ? "Korea1" : "Japan1"), FieldFont::Coding::Ucs2, korean);
}

FieldFont FallbackFonts::ZapfDingbats() {
  // Standard coding limits ZapfDingbats text to printable ASCII codes.
  return FieldFont(Made("ZapfDingbats"), FieldFont::Coding::Standard);
}
