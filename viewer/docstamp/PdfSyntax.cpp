#include "viewer/docstamp/PdfSyntax.h"

namespace pdfsyntax {

namespace {

// Deep enough for any real document, shallow enough for the stack.
constexpr int kMaxNesting = 64;

bool IsRegular(char c) { return !IsWhitespace(c) && !IsDelimiter(c); }

std::size_t RegularEnd(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsRegular(text[pos])) ++pos;
  return pos;
}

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
  const std::size_t genStart = SkipWhitespace(text, pos);
  if (genStart == pos) return pos;
  const std::size_t genEnd = RegularEnd(text, genStart);
  if (!AllDigits(text.substr(genStart, genEnd - genStart))) return pos;
  const std::size_t rStart = SkipWhitespace(text, genEnd);
  if (rStart == genEnd || rStart >= text.size() || text[rStart] != 'R') return pos;
  if (RegularEnd(text, rStart) != rStart + 1) return pos;
  return rStart + 1;
}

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
  const std::size_t close = text.find('>', pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

std::optional<std::size_t> ValueEndAt(std::string_view text, std::size_t pos, int depth);

std::optional<std::size_t> ArrayEnd(std::string_view text, std::size_t pos, int depth) {
  std::size_t at = pos + 1;
  for (;;) {
    at = SkipWhitespace(text, at);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == ']') return at + 1;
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
  if (c == '/') return RegularEnd(text, pos + 1);
  if (!IsRegular(c)) return std::nullopt;
  const std::size_t end = RegularEnd(text, pos);
  if (AllDigits(text.substr(pos, end - pos))) return ReferenceTail(text, end);
  return end;
}

}  // namespace

bool IsWhitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

std::optional<std::string> EntryValue(const std::vector<DictEntry>& entries, std::string_view key) {
  for (const DictEntry& entry : entries) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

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
    if (!end) break;
    elements.emplace_back(contents.substr(at, *end - at));
    at = SkipWhitespace(contents, *end);
  }
  return elements;
}

std::optional<int> ParseNonNegativeInt(std::string_view value) {
  std::size_t end = 0;
  const auto number = ReadDigits(value, end, 9);
  if (!number || end != value.size()) return std::nullopt;
  return static_cast<int>(*number);
}

std::string LiteralString(std::string_view bytes) {
  std::string out = "(";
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
