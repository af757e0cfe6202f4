#include "viewer/document/SignatureFields.h"

#include <QString>
#include <array>

#include "platform/HexDigit.h"
#include "viewer/docstamp/PdfFileReader.h"
#include "viewer/docstamp/PdfSyntax.h"

namespace {

// A value as written, or the object it refers to.
std::string Resolved(const CPdfFileReader& reader, const std::string& value) {
  const auto ref = pdfsyntax::ParseReference(value);
  return ref ? reader.GetObjectText(ref->number) : value;
}

std::optional<std::string> ResolvedEntry(const CPdfFileReader& reader, const std::string& dict,
                                         std::string_view key) {
  const auto entries = pdfsyntax::ParseDict(dict);
  if (!entries) return std::nullopt;
  const auto value = pdfsyntax::EntryValue(*entries, key);
  if (!value) return std::nullopt;
  std::string resolved = Resolved(reader, *value);
  const std::size_t first = pdfsyntax::SkipWhitespace(resolved, 0);
  std::size_t last = resolved.size();
  while (last > first && pdfsyntax::IsWhitespace(resolved[last - 1])) --last;
  return resolved.substr(first, last - first);
}

std::optional<std::string> LiteralBytes(std::string_view value) {
  std::string out;
  int depth = 0;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) return i + 1 == value.size() ? std::optional(out) : std::nullopt;
    if (c == '\r') {  // any end of line stands for one line feed
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += '\n';
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= value.size()) return std::nullopt;
    const char e = value[i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case '\r':  // a line continued
        if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        break;
      case '\n':
        break;
      default:
        if (e >= '0' && e <= '7') {
          int code = e - '0';
          for (int n = 1;
               n < 3 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7'; ++n)
            code = code * 8 + (value[++i] - '0');
          out += static_cast<char>(code & 0xFF);
        } else {
          out += e;  // \( \) \\ and any other character stand for themselves
        }
    }
  }
  return std::nullopt;
}

std::optional<std::string> HexBytes(std::string_view value) {
  if (value.size() < 2 || value.back() != '>') return std::nullopt;
  std::string out;
  int high = -1;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    if (pdfsyntax::IsWhitespace(value[i])) continue;
    const int digit = HexValue(static_cast<std::uint8_t>(value[i]));
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>((high << 4) | digit);
      high = -1;
    }
  }
  if (high >= 0) out += static_cast<char>(high << 4);
  return out;
}

// PDFDocEncoding where it differs from Latin-1 (0 where it is undefined).
char16_t PdfDocChar(std::uint8_t byte) {
  static constexpr std::array<char16_t, 8> kLow = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                                   0x02DD, 0x02DB, 0x02DA, 0x02DC};
  static constexpr std::array<char16_t, 33> kHigh = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
  if (byte >= 0x18 && byte <= 0x1F) return kLow[byte - 0x18];
  if (byte >= 0x80 && byte <= 0xA0) return kHigh[byte - 0x80];
  if (byte == 0xAD) return 0;
  return byte;
}

}  // namespace

std::optional<std::string> StringBytes(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value.front() == '(') return LiteralBytes(value);
  if (value.front() == '<' && (value.size() < 2 || value[1] != '<')) return HexBytes(value);
  return std::nullopt;
}

std::u16string DecodeTextString(std::string_view bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
      static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>((static_cast<std::uint8_t>(bytes[i]) << 8) |
                                    static_cast<std::uint8_t>(bytes[i + 1]));
    return text;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return QString::fromUtf8(bytes.data() + 3, static_cast<qsizetype>(bytes.size() - 3))
        .toStdU16String();
  for (char c : bytes) {
    const char16_t unit = PdfDocChar(static_cast<std::uint8_t>(c));
    if (unit != 0) text += unit;
  }
  return text;
}

std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size) {
  CPdfFileReader reader;
  // Encrypted names cannot be compared with the engine's decrypted ones.
  if (!reader.LoadView(data, size) || reader.m_encrypted) return std::nullopt;
  const std::string catalog = reader.GetObjectText(reader.m_rootObj);
  const auto form = ResolvedEntry(reader, catalog, "/AcroForm");
  if (!form) return std::vector<SignatureField>{};
  const auto fields = ResolvedEntry(reader, *form, "/Fields");
  const auto contents = fields ? pdfsyntax::ArrayContents(*fields) : std::nullopt;
  if (!contents) return std::vector<SignatureField>{};
  std::vector<SignatureField> found;
  for (const std::string& element : pdfsyntax::ArrayElements(*contents)) {
    const std::string field = Resolved(reader, element);
    if (ResolvedEntry(reader, field, "/FT") != "/Sig") continue;
    SignatureField entry;
    if (const auto name = ResolvedEntry(reader, field, "/T")) {
      if (const auto bytes = StringBytes(*name)) entry.name = DecodeTextString(*bytes);
    }
    const auto value = ResolvedEntry(reader, field, "/V");
    entry.hasValue = value && *value != "null";
    found.push_back(std::move(entry));
  }
  return found;
}
