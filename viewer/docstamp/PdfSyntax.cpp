/*
 * Tokenizes PDF object syntax in place. The end-finding functions locate where a value, string,
 * array or dictionary stops without building objects. The public helpers use them to split
 * dictionaries into keys and raw value text, split arrays into element text, and read references,
 * integers and strings. Nested arrays and dictionaries recurse through ValueEndAt, which counts
 * depth and refuses past kMaxNesting. The string helpers turn literal and hex strings into bytes,
 * decode text strings to UTF-16, and write bytes as a literal string that LiteralBytes reads back
 * unchanged.
 */
#include "viewer/docstamp/PdfSyntax.h"

#include <array>

#include "platform/HexDigit.h"
#include "platform/Utf16Text.h"

namespace pdfsyntax {

namespace {

// Deep enough for any real document, shallow enough for the stack.
constexpr int kMaxNesting = 64;

// Regular characters are all bytes that are neither white space nor delimiters, so names, numbers
// and keywords run until one of those.
bool IsRegular(char c) { return !IsWhitespace(c) && !IsDelimiter(c); }

// Returns pos itself when the byte there is not regular or pos is at the end.
std::size_t RegularEnd(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsRegular(text[pos])) ++pos;
  return pos;
}

// Empty text is not all digits, and signs and decimal points fail too, so only a plain unsigned
// integer can begin a reference.
bool AllDigits(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// After an unsigned integer ending at pos: the end of " g R" when a
// reference continues there, else pos.
std::size_t ReferenceTail(std::string_view text, std::size_t pos) {
  // Example: after 12 in "12 0 R" the position after R is returned; in "12 0 obj" or "12 0 Rx" the
  // tail is refused and pos comes back, leaving 12 a lone number.
  const std::size_t genStart = SkipWhitespace(text, pos);
  // At least one white space or comment must separate the numbers; a 12 followed directly by
  // anything keeps pos.
  if (genStart == pos) return pos;
  const std::size_t genEnd = RegularEnd(text, genStart);
  if (!AllDigits(text.substr(genStart, genEnd - genStart))) return pos;
  const std::size_t rStart = SkipWhitespace(text, genEnd);
  if (rStart == genEnd || rStart >= text.size() || text[rStart] != 'R') return pos;
  if (RegularEnd(text, rStart) != rStart + 1) return pos;
  return rStart + 1;
}

// pos is at the opening parenthesis. Unescaped parentheses nest, so "(a(b)c)" ends after its last
// byte. A backslash skips the next byte, so an escaped ")" never closes. Without a balancing close
// the result is nullopt.
std::optional<std::size_t> LiteralStringEnd(std::string_view text, std::size_t pos) {
  int depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;  // the escaped byte, whatever it is
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> HexStringEnd(std::string_view text, std::size_t pos) {
  // The first > after the < closes the string; its digits are checked only by HexBytes.
  const std::size_t close = text.find('>', pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

// Declared ahead because arrays and dictionaries recurse back into it for their elements.
std::optional<std::size_t> ValueEndAt(std::string_view text, std::size_t pos, int depth);

std::optional<std::size_t> ArrayEnd(std::string_view text, std::size_t pos, int depth) {
  std::size_t at = pos + 1;
  for (;;) {
    at = SkipWhitespace(text, at);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == ']') return at + 1;
    // Each element sits one level deeper, so deep nesting reaches kMaxNesting and fails rather
    // than exhausting the stack.
    const auto end = ValueEndAt(text, at, depth + 1);
    if (!end) return std::nullopt;
    at = *end;
  }
}

// Calls onEntry(keyStart, keyEnd, valueStart, valueEnd) for each entry;
// returns the position after ">>".
template <typename OnEntry>
std::optional<std::size_t> WalkDict(std::string_view text, std::size_t pos, int depth,
                                    OnEntry onEntry) {
  // pos is at "<<". Each key must be a name. A key whose value is missing or unreadable, or a
  // non-name where a key belongs, makes the whole dictionary fail. Repeated keys reach onEntry
  // each time.
  std::size_t at = pos + 2;
  for (;;) {
    at = SkipWhitespace(text, at);
    if (at >= text.size()) return std::nullopt;
    if (text.compare(at, 2, ">>") == 0) return at + 2;
    if (text[at] != '/') return std::nullopt;
    const std::size_t keyEnd = RegularEnd(text, at + 1);
    const std::size_t valueStart = SkipWhitespace(text, keyEnd);
    const auto valueEnd = ValueEndAt(text, valueStart, depth + 1);
    if (!valueEnd) return std::nullopt;
    onEntry(at, keyEnd, valueStart, *valueEnd);
    at = *valueEnd;
  }
}

std::optional<std::size_t> ValueEndAt(std::string_view text, std::size_t pos, int depth) {
  // Past 64 levels the value counts as unreadable.
  if (depth > kMaxNesting) return std::nullopt;
  pos = SkipWhitespace(text, pos);
  if (pos >= text.size()) return std::nullopt;
  const char c = text[pos];
  if (c == '(') return LiteralStringEnd(text, pos);
  if (c == '[') return ArrayEnd(text, pos, depth);
  if (c == '<') {
    if (pos + 1 < text.size() && text[pos + 1] == '<')
      return WalkDict(text, pos, depth, [](std::size_t, std::size_t, std::size_t, std::size_t) {});
    return HexStringEnd(text, pos);
  }
  // A name runs to the first non-regular byte; a lone slash is a name with an empty body.
  if (c == '/') return RegularEnd(text, pos + 1);
  // Closing delimiters and braces cannot start a value.
  if (!IsRegular(c)) return std::nullopt;
  const std::size_t end = RegularEnd(text, pos);
  // An unsigned integer may start "n g R", which is taken as one value. Other numbers, true,
  // false, null and keywords end at the next non-regular byte.
  if (AllDigits(text.substr(pos, end - pos))) return ReferenceTail(text, end);
  return end;
}

// The bytes of a literal string's contents (between its outer parentheses).
std::string LiteralBytes(std::string_view contents) {
  std::string bytes;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    char c = contents[i];
    // CR and CRLF both read as one LF, so the bytes do not depend on the file's line endings.
    if (c == '\r') {  // any end of line reads as a line feed
      if (i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
      c = '\n';
    } else if (c == '\\' && i + 1 < contents.size()) {
      // An unknown escape such as \q yields the character itself; a backslash as the last byte is
      // kept as it is.
      c = contents[++i];
      switch (c) {
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case '\r':  // a line break after the backslash continues the line
          if (i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
          continue;
        case '\n':
          continue;
        default:
          // Up to three octal digits are read: \101 gives 65, and \0053 gives byte 5 followed by
          // the character 3.
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int digits = 1; digits < 3 && i + 1 < contents.size() && contents[i + 1] >= '0' &&
                                 contents[i + 1] <= '7';
                 ++digits)
              value = value * 8 + (contents[++i] - '0');
            // Three digits can reach 511 (\777); only the low eight bits are kept, giving 255.
            c = static_cast<char>(value & 0xFF);
          }
      }
    }
    bytes += c;
  }
  return bytes;
}

// The bytes of a hex string's contents (between "<" and ">"); white space is
// skipped and a last lone digit counts as followed by 0.
std::optional<std::string> HexBytes(std::string_view contents) {
  // Example: "41 4" gives the byte 0x41 then 0x40. Any byte that is neither white space nor a hex
  // digit fails the whole string.
  std::string bytes;
  int high = -1;
  for (char c : contents) {
    if (IsWhitespace(c)) continue;
    const int digit = HexValue(static_cast<unsigned char>(c));
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  if (high >= 0) bytes += static_cast<char>(high << 4);
  return bytes;
}

// PDFDocEncoding where it differs from Latin-1 (0 where it is undefined).
char16_t PdfDocChar(std::uint8_t byte) {
  static constexpr std::array<char16_t, 8> kLow = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                                   0x02DD, 0x02DB, 0x02DA, 0x02DC};
  static constexpr std::array<char16_t, 33> kHigh = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
  // Bytes in these two ranges are looked up by their offset from the range's first byte.
  if (byte >= 0x18 && byte <= 0x1F) return kLow[byte - 0x18];
  if (byte >= 0x80 && byte <= 0xA0) return kHigh[byte - 0x80];
  if (byte == 0xAD) return 0;
  // Every other byte keeps its Latin-1 value.
  return byte;
}

}  // namespace

// NUL counts as white space, along with space, LF, CR, tab and form feed.
bool IsWhitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// % is a delimiter because it starts a comment.
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads at most maxDigits digits from pos and leaves pos after the last one. With no digit at pos,
// pos is unchanged and nullopt comes back. A limit of 19 or fewer digits cannot overflow 64 bits.
std::optional<std::uint64_t> ReadDigits(std::string_view text, std::size_t& pos,
                                        std::size_t maxDigits) {
  const std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits)
    value = value * 10 + static_cast<std::uint64_t>(text[pos++] - '0');
  if (pos == start) return std::nullopt;
  return value;
}

std::size_t SkipWhitespace(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    // A comment runs from % to the end of its line; the line end itself is skipped on the next
    // pass as white space.
    if (IsWhitespace(text[pos])) {
      ++pos;
    } else if (text[pos] == '%') {
      while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    } else {
      break;
    }
  }
  return pos;
}

std::optional<std::size_t> ValueEnd(std::string_view text, std::size_t pos) {
  return ValueEndAt(text, pos, 0);
}

// Keys keep their leading slash, and values are their raw source text without surrounding white
// space, in source order. After any white space, text must begin with "<<".
std::optional<std::vector<DictEntry>> ParseDict(std::string_view text, std::size_t pos) {
  pos = SkipWhitespace(text, pos);
  if (text.compare(pos, 2, "<<") != 0) return std::nullopt;
  std::vector<DictEntry> entries;
  const auto end = WalkDict(
      text, pos, 0,
      [&](std::size_t keyStart, std::size_t keyEnd, std::size_t valueStart, std::size_t valueEnd) {
        entries.push_back({std::string(text.substr(keyStart, keyEnd - keyStart)),
                           std::string(text.substr(valueStart, valueEnd - valueStart))});
      });
  if (!end) return std::nullopt;
  return entries;
}

// The first entry with the exact key wins, so the later values of a repeated key are never
// returned.
std::optional<std::string> EntryValue(const std::vector<DictEntry>& entries, std::string_view key) {
  for (const DictEntry& entry : entries) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

// value must be exactly "n g R" with no leading or trailing white space. n must be at least 1, g
// at most 65535, and each at most nine digits.
std::optional<Reference> ParseReference(std::string_view value) {
  const std::size_t numberEnd = RegularEnd(value, 0);
  const auto number = ParseNonNegativeInt(value.substr(0, numberEnd));
  if (!number || *number < 1) return std::nullopt;
  if (ReferenceTail(value, numberEnd) != value.size()) return std::nullopt;
  const std::size_t genStart = SkipWhitespace(value, numberEnd);
  const auto generation =
      ParseNonNegativeInt(value.substr(genStart, RegularEnd(value, genStart) - genStart));
  if (!generation || *generation > 65535) return std::nullopt;
  return Reference{*number, *generation};
}

// The value must be one array with only white space or comments around it. The inner text is
// trimmed of white space, so "[ ]" gives an empty string.
std::optional<std::string> ArrayContents(std::string_view value) {
  const std::size_t start = SkipWhitespace(value, 0);
  if (start >= value.size() || value[start] != '[') return std::nullopt;
  const auto end = ValueEnd(value, start);
  if (!end || SkipWhitespace(value, *end) != value.size()) return std::nullopt;
  std::size_t first = start + 1;
  std::size_t last = *end - 1;
  while (first < last && IsWhitespace(value[first])) ++first;
  while (last > first && IsWhitespace(value[last - 1])) --last;
  return std::string(value.substr(first, last - first));
}

std::vector<std::string> ArrayElements(std::string_view contents) {
  std::vector<std::string> elements;
  std::size_t at = SkipWhitespace(contents, 0);
  while (at < contents.size()) {
    const auto end = ValueEnd(contents, at);
    // Parsing stops at the first element that cannot be read, and the elements after it are
    // dropped without notice.
    if (!end) break;
    elements.emplace_back(contents.substr(at, *end - at));
    at = SkipWhitespace(contents, *end);
  }
  return elements;
}

std::optional<int> ParseNonNegativeInt(std::string_view value) {
  std::size_t end = 0;
  // Nine digits keep the result below 10^9, inside int; a sign, white space or a tenth digit makes
  // the whole value fail.
  const auto number = ReadDigits(value, end, 9);
  if (!number || end != value.size()) return std::nullopt;
  return static_cast<int>(*number);
}

std::optional<std::string> StringBytes(std::string_view value) {
  const std::size_t start = SkipWhitespace(value, 0);
  if (start >= value.size() || (value[start] != '(' && value[start] != '<')) return std::nullopt;
  // A dictionary also starts with <, so it is refused here before it can be read as a hex string.
  if (value.compare(start, 2, "<<") == 0) return std::nullopt;
  const auto end = ValueEnd(value, start);
  if (!end || SkipWhitespace(value, *end) != value.size()) return std::nullopt;
  // The contents lie between the opening and closing delimiters, each one byte wide.
  const std::string_view contents = value.substr(start + 1, *end - start - 2);
  if (value[start] == '(') return LiteralBytes(contents);
  return HexBytes(contents);
}

std::u16string DecodeTextString(std::string_view bytes) {
  std::u16string text;
  // The bytes FE FF start big-endian UTF-16. Units are taken two bytes at a time, a last odd byte
  // is dropped, and surrogates are passed on as they are.
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
      static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>((static_cast<std::uint8_t>(bytes[i]) << 8) |
                                    static_cast<std::uint8_t>(bytes[i + 1]));
    return text;
  }
  // A UTF-8 byte-order mark hands the rest to the platform's UTF-8 decoder.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return platform::Utf8ToUtf16(bytes.substr(3));
  // Otherwise each byte is a PDFDocEncoding character, and bytes without a character are left out.
  for (char c : bytes) {
    const char16_t unit = PdfDocChar(static_cast<std::uint8_t>(c));
    if (unit != 0) text += unit;
  }
  return text;
}

std::string LiteralString(std::string_view bytes) {
  std::string out = "(";
  // Escaping the backslash and both parentheses keeps the string balanced whatever it holds.
  // Writing CR and LF as escapes stops LiteralBytes from turning a CR into LF on the way back.
  for (char c : bytes) {
    switch (c) {
      case '\\':
      case '(':
      case ')':
        out += '\\';
        out += c;
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += ')';
  return out;
}

}  // namespace pdfsyntax
