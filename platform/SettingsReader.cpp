/*
 * Reads string and number values from an INI-style settings file. A backslash-separated key path
 * picks the file under the configuration folder and a group inside it. The constructor reads that
 * file once and splits it into logical lines. It tracks the current section and stores each key,
 * unescaped and prefixed with its section, against its interpreted value. readString, readDword
 * and valueNames then only look up that map under the group prefix, so the file is never read
 * again.
 */
#include "platform/SettingsReader.h"

#include <iterator>

#include "platform/RegularFile.h"
#include "platform/UserFolders.h"
#include "platform/Utf16Text.h"

namespace platform {
namespace {

// A settings file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 16u << 20;

// Empty parts are kept: an empty path gives one empty part, and two backslashes in a row give an
// empty part between them, which IsSafePart then refuses.
std::vector<std::string> SplitKeyPath(std::string_view keyPath) {
  std::vector<std::string> parts(1);
  for (char c : keyPath) {
    if (c == '\\')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Parts become components of a file path, so one that is empty, '.', '..' or holds a '/' could
// name a file other than the one the key path spells.
bool IsSafePart(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

bool ReadSmallFile(const std::string& path, std::string& bytes) {
  return ReadRegularFile(path, 0, kMaxSettingsFileBytes, bytes);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a digit already checked by IsHexDigit or an octal digit; OR-ing 0x20 folds 'A'..'F' onto
// 'a'..'f', so 'C' gives 12.
unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// A section or key name: '\' separates groups, %XX and %UXXXX are escapes,
// any other byte stands for itself (Latin-1: writers escape the rest).
std::u16string UnescapeName(std::string_view name) {
  std::u16string out;
  for (size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (c == '\\') {
      out += u'/';
      ++i;
      continue;
    }
    // %XX takes two hex digits and %UXXXX four, each giving one UTF-16 unit: "%20" is a space. A
    // short or non-hex escape falls through and the '%' is kept, so "%4" stays "%4".
    if (c == '%' && i + 1 < name.size()) {
      const bool wide = name[i + 1] == 'U';
      const size_t first = i + (wide ? 2 : 1);
      const size_t digits = wide ? 4 : 2;
      bool ok = first + digits <= name.size();
      unsigned value = 0;
      for (size_t k = 0; ok && k < digits; ++k) {
        ok = IsHexDigit(name[first + k]);
        if (ok) value = value * 16 + HexValue(name[first + k]);
      }
      if (ok) {
        out += static_cast<char16_t>(value);
        i = first + digits;
        continue;
      }
    }
    // A byte above 0x7F becomes the character of the same value, not part of a UTF-8 sequence.
    out += static_cast<char16_t>(static_cast<unsigned char>(c));
    ++i;
  }
  return out;
}

char16_t SimpleEscape(char c) {
  switch (c) {
    case 'a':
      return u'\a';
    case 'b':
      return u'\b';
    case 'f':
      return u'\f';
    case 'n':
      return u'\n';
    case 'r':
      return u'\r';
    case 't':
      return u'\t';
    case 'v':
      return u'\v';
    case '"':
      return u'"';
    case '?':
      return u'?';
    case '\'':
      return u'\'';
    case '\\':
      return u'\\';
    default:
      return 0;
  }
}

struct RawValue {
  std::u16string text;
  bool isList = false;
};

// The text of a value after its '='. Trailing blanks are dropped unless an
// escape or a quote produced them.
class ValueUnescaper {
 public:
  explicit ValueUnescaper(std::string_view s) : m_s(s) {}

  RawValue Run() {
    SkipBlanks();
    bool chopAtEnd = true;
    while (m_i < m_s.size()) {
      const char c = m_s[m_i];
      if (c == '\\') {
        if (!Escape()) {
          chopAtEnd = false;
          break;
        }
      } else if (c == '"') {
        ++m_i;
        m_quoted = true;
        m_inQuotes = !m_inQuotes;
        // A quoted value is never trimmed at the end, so the blanks after a closing quote are
        // skipped here instead; a value of "x " keeps its inner space.
        if (!m_inQuotes) {
          SkipBlanks();
          m_chopLimit = m_value.text.size();
        }
      } else if (c == ',' && !m_inQuotes) {
        // A list: only whether it is one matters to a reader of strings.
        m_value.isList = true;
        // The text of a list is never returned, so each element is dropped when its comma is
        // reached.
        m_value.text.clear();
        m_quoted = false;
        ++m_i;
        SkipBlanks();
        m_chopLimit = 0;
      } else {
        // A plain run stops at the next backslash, quote or comma so the loop can handle it; a
        // comma inside quotes comes back here as the first byte of a run and is kept.
        size_t end = m_i + 1;
        while (end < m_s.size() && m_s[end] != '\\' && m_s[end] != '"' && m_s[end] != ',') ++end;
        m_value.text += Utf8ToUtf16(m_s.substr(m_i, end - m_i));
        m_i = end;
      }
    }
    // Trailing blanks go only back to m_chopLimit, the length after the last escape, closing quote
    // or comma. So a value of a, an escaped tab and two spaces keeps the 'a' and the tab and loses
    // the spaces.
    if (chopAtEnd && !m_quoted) {
      std::u16string& text = m_value.text;
      while (text.size() > m_chopLimit && (text.back() == u' ' || text.back() == u'\t'))
        text.pop_back();
    }
    if (m_value.isList) m_value.text.clear();
    return m_value;
  }

 private:
  void SkipBlanks() {
    while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t')) ++m_i;
  }

  // One backslash escape; false when the value ends inside it.
  bool Escape() {
    // A backslash as the last byte adds nothing and, through Run, stops the trailing trim.
    if (++m_i >= m_s.size()) return false;
    const char c = m_s[m_i++];
    if (const char16_t simple = SimpleEscape(c)) {
      m_value.text += simple;
    } else if (c == 'x' || (c >= '0' && c <= '7')) {
      if (c == 'x' && m_i >= m_s.size()) return false;
      // An x with no hex digit after it adds nothing; an octal digit always starts a number and
      // counts as its first digit.
      if (c != 'x' || IsHexDigit(m_s[m_i])) {
        if (!Numeric(c == 'x' ? 16 : 8, c == 'x' ? 0 : static_cast<unsigned>(c - '0')))
          return false;
      }
    } else if (c == '\n' || c == '\r') {
      // A continued line: \n, \r, \r\n and \n\r each end one.
      if (m_i < m_s.size() && (m_s[m_i] == '\n' || m_s[m_i] == '\r') && m_s[m_i] != c) ++m_i;
    }
    // Any other escaped character is dropped.
    m_chopLimit = m_value.text.size();
    return true;
  }

  // \xHH... and \OOO...: all the digits that follow make one UTF-16 unit.
  bool Numeric(unsigned base, unsigned value) {
    // HexValue also serves the octal digits, whose values it gives unchanged.
    while (m_i < m_s.size()) {
      const char d = m_s[m_i];
      const bool digit = base == 16 ? IsHexDigit(d) : (d >= '0' && d <= '7');
      if (!digit) break;
      value = value * base + HexValue(d);
      ++m_i;
    }
    // Only the low 16 bits are kept: "\x10041" gives 0x0041, 'A'.
    m_value.text += static_cast<char16_t>(value & 0xFFFF);
    // False when the digits ran to the end of the value, which tells Run not to trim.
    return m_i < m_s.size();
  }

  std::string_view m_s;
  size_t m_i = 0;
  bool m_inQuotes = false;
  bool m_quoted = false;
  size_t m_chopLimit = 0;
  RawValue m_value;
};

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// What a string value stands for: "@@..." is an escaped '@', "@ByteArray(...)"
// and "@String(...)" hold text, other stored variants are not strings.
std::optional<std::string> InterpretValue(const RawValue& raw) {
  const std::u16string& text = raw.text;
  // Lists, empty values and text not starting with '@' are taken as written.
  if (raw.isList || text.empty() || text[0] != u'@') return Utf16ToUtf8(text);
  if (StartsWith(text, u"@@")) return Utf16ToUtf8(text.substr(1));
  // An '@' value without a closing ')' is plain text too.
  if (text.back() != u')') return Utf16ToUtf8(text);
  if (text == u"@Invalid()") return std::nullopt;
  // The text between the form's '(' and the final ')', with no further unescaping: "@String(a b)"
  // gives "a b".
  for (std::u16string_view textForm : {u"@ByteArray(", u"@String("}) {
    if (StartsWith(text, textForm))
      return Utf16ToUtf8(
          std::u16string_view(text).substr(textForm.size(), text.size() - textForm.size() - 1));
  }
  // Shapes read as an empty string rather than as missing.
  for (std::u16string_view shape : {u"@Rect(", u"@Size(", u"@Point("})
    if (StartsWith(text, shape)) return std::string();
  if (StartsWith(text, u"@Variant(") || StartsWith(text, u"@DateTime(")) return std::nullopt;
  // Any other form, such as "@Foo(1)", is returned unchanged.
  return Utf16ToUtf8(text);
}

// One logical line of the file: blanks before it skipped, ended by a line
// break or an unquoted ';' (a comment), continued by a backslash before the
// break. A line that starts with ';' is skipped whole.
struct IniLine {
  size_t start = 0;
  size_t length = 0;
  size_t equals = std::string::npos;  // the first '='
};

class IniLines {
 public:
  // A UTF-8 byte-order mark at the top is skipped, as QSettings skips it.
  explicit IniLines(std::string_view data)
      : m_d(data), m_pos(data.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0) {}

  // Returns false only when no non-blank byte is left.
  bool Next(IniLine& line) {
    const size_t n = m_d.size();
    size_t start = m_pos;
    while (start < n && IsSpace(m_d[start])) ++start;
    size_t equals = std::string::npos;
    bool inQuotes = false;
    size_t i = start;
    while (i < n) {
      const char c = m_d[i++];
      if (c == '=') {
        if (equals == std::string::npos) equals = i - 1;
      } else if (c == '\n' || c == '\r') {
        if (i == start + 1) {
          ++start;
        } else if (!inQuotes) {
          // The break is left unread so the next call skips it as a leading blank; inside quotes a
          // break stays part of the line.
          --i;
          break;
        }
      } else if (c == '\\') {
        // The escaped byte is consumed, so it never ends the line or toggles quotes; an escaped
        // \r\n or \n\r pair counts as one break.
        if (i < n) {
          const char next = m_d[i++];
          if (i < n && ((next == '\n' && m_d[i] == '\r') || (next == '\r' && m_d[i] == '\n'))) ++i;
        }
      } else if (c == '"') {
        inQuotes = !inQuotes;
      } else if (c == ';') {
        // A ';' first on a line drops that line and the blanks after it, and scanning goes on in
        // the same call. An unquoted ';' elsewhere ends the line; the next call then starts at
        // that ';' and drops the rest as a comment.
        if (i == start + 1) {
          while (i < n && m_d[i] != '\n' && m_d[i] != '\r') ++i;
          while (i < n && IsSpace(m_d[i])) ++i;
          start = i;
        } else if (!inQuotes) {
          --i;
          break;
        }
      }
    }
    m_pos = i;
    line = {start, i - start, equals};
    return i > start;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  std::string_view m_d;
  size_t m_pos = 0;
};

std::string_view TrimmedSectionName(std::string_view name) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return name;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// "[General]" is the top level; "[%General]" a group of that name.
std::u16string SectionPrefix(std::string_view line) {
  // The name ends at the first ']' or at the line's end: "[ Window ]" gives "Window/" and "[a\b]"
  // gives "a/b/".
  const size_t close = line.find(']');
  const std::string_view name = TrimmedSectionName(
      line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
  // Case is folded by setting bit 0x20, so "GENERAL" also means the top level.
  if (EqualsIgnoringCase(name, "general")) return {};
  std::u16string prefix =
      EqualsIgnoringCase(name, "%general") ? std::u16string(u"General") : UnescapeName(name);
  return prefix + u'/';
}

}  // namespace

// The first part is not used; the second and third name the file and any further parts its group:
// "A\B\C\D\E" gives <config>/B/C.conf with group "D/E".
std::optional<SettingsLocation> LocateSettingsKey(std::string_view keyPath) {
  const std::vector<std::string> parts = SplitKeyPath(keyPath);
  if (parts.size() < 3) return std::nullopt;
  for (const std::string& part : parts)
    if (!IsSafePart(part)) return std::nullopt;
  const std::string root = ConfigDirectory();
  if (root.empty()) return std::nullopt;
  SettingsLocation location;
  location.file = root + '/' + parts[1] + '/' + parts[2] + ".conf";
  for (size_t i = 3; i < parts.size(); ++i) {
    if (!location.group.empty()) location.group += '/';
    location.group += parts[i];
  }
  return location;
}

// Decimal only, with blanks around it and an optional '+': " +42 " gives 42, while "-1", "0x10"
// and "4294967296" give nothing. The check after each digit stops the 64-bit value long before it
// could overflow.
std::optional<std::uint32_t> ParseDword(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

SettingsReader::SettingsReader(std::string_view keyPath) {
  const std::optional<SettingsLocation> location = LocateSettingsKey(keyPath);
  if (!location) return;
  // Valid once the key path resolves, even when the file is then missing, too large or not a
  // regular file; the reader simply has no values.
  m_valid = true;
  // Each lookup puts the group before the name, so readString("x") under group "D/E" finds the key
  // "D/E/x".
  if (!location->group.empty()) m_prefix = Utf8ToUtf16(location->group) + u'/';
  std::string data;
  if (!ReadSmallFile(location->file, data)) return;

  IniLines lines(data);
  IniLine line;
  std::u16string section;
  while (lines.Next(line)) {
    const std::string_view text = std::string_view(data).substr(line.start, line.length);
    // Next never returns an empty line, so text[0] exists.
    if (text[0] == '[') {
      section = SectionPrefix(text);
      continue;
    }
    if (line.equals == std::string::npos) continue;
    // Next already skipped the leading blanks; only those before '=' are trimmed here, so "a b =
    // 1" gives the key "a b".
    size_t keyEnd = line.equals;
    while (keyEnd > line.start && (data[keyEnd - 1] == ' ' || data[keyEnd - 1] == '\t')) --keyEnd;
    const std::u16string key =
        section + UnescapeName(std::string_view(data).substr(line.start, keyEnd - line.start));
    const std::string_view value =
        std::string_view(data).substr(line.equals + 1, line.start + line.length - line.equals - 1);
    // A key repeated later replaces the earlier value; a value that is not a string is stored
    // empty, and readString reports it as missing.
    m_values[key] = InterpretValue(ValueUnescaper(value).Run());
  }
}

std::optional<std::string> SettingsReader::readString(std::string_view valueName) const {
  if (valueName.empty()) return std::nullopt;  // as QSettings refuses an empty name
  const auto found = m_values.find(m_prefix + Utf8ToUtf16(valueName));
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> SettingsReader::readDword(std::string_view valueName) const {
  const std::optional<std::string> text = readString(valueName);
  // A missing value, or one that is not a plain decimal number within 32 bits, gives nothing.
  return text ? ParseDword(*text) : std::nullopt;
}

std::vector<std::string> SettingsReader::valueNames() const {
  std::vector<std::string> names;
  // Keys are ordered, so all those under the prefix follow lower_bound together, and the first one
  // without it ends them.
  for (auto it = m_values.lower_bound(m_prefix); it != m_values.end(); ++it) {
    if (!StartsWith(it->first, m_prefix)) break;
    const std::u16string_view rest = std::u16string_view(it->first).substr(m_prefix.size());
    // Only names directly in the group: under the prefix "D/", "D/x" gives "x" but "D/E/x" is
    // skipped.
    if (rest.find(u'/') == std::u16string_view::npos) names.push_back(Utf16ToUtf8(rest));
  }
  return names;
}

}  // namespace platform
