#include "viewer/document/SignatureScan.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/HexDigit.h"
#include "viewer/docstamp/PdfSyntax.h"
#include "viewer/document/SignedRange.h"
#include "viewer/document/XrefRebuild.h"

namespace {

constexpr std::string_view kRangeKey = "/ByteRange";
// The dictionaries tried, innermost first, around one /ByteRange: a
// signature's own nests a few (/Prop_Build, /Reference) at most.
constexpr int kMostTries = 32;
// More numbers than a range of any use holds; the rest are not kept.
constexpr std::size_t kMostRangeValues = 64;

// An integer value, kept within an int as the engine's are: a number of
// any length stands, only its value saturates.
std::optional<int> RangeValue(std::string_view text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (!pdfsyntax::IsDigit(text[at])) return std::nullopt;
    value = std::min<long long>(value * 10 + (text[at] - '0'), 1LL << 32);
  }
  return static_cast<int>(std::clamp<long long>(negative ? -value : value, INT_MIN, INT_MAX));
}

// The /ByteRange array's numbers; nullopt unless it is an array of integers.
std::optional<std::vector<int>> RangeValues(const std::string& value) {
  const auto contents = pdfsyntax::ArrayContents(value);
  if (!contents) return std::nullopt;
  std::vector<int> range;
  for (const std::string& element : pdfsyntax::ArrayElements(*contents)) {
    const auto number = RangeValue(element);
    if (!number) return std::nullopt;
    if (range.size() < kMostRangeValues) range.push_back(*number);
  }
  return range;
}

// A name's text without its slash, its #xx escapes resolved.
std::u16string NameText(const std::string& value) {
  if (value.empty() || value[0] != '/') return {};
  std::string bytes;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const int high = i + 2 < value.size() ? HexValue(static_cast<unsigned char>(value[i + 1])) : -1;
    const int low = i + 2 < value.size() ? HexValue(static_cast<unsigned char>(value[i + 2])) : -1;
    if (value[i] == '#' && high >= 0 && low >= 0) {
      bytes += static_cast<char>(high << 4 | low);
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  return pdfsyntax::DecodeTextString(bytes);
}

std::u16string TextOf(const std::vector<pdfsyntax::DictEntry>& entries, std::string_view key) {
  const auto value = pdfsyntax::EntryValue(entries, key);
  if (!value) return {};
  const auto bytes = pdfsyntax::StringBytes(*value);
  return bytes ? pdfsyntax::DecodeTextString(*bytes) : std::u16string();
}

// A dictionary found in the file: its entries and the bytes it spans.
struct FoundDict {
  std::vector<pdfsyntax::DictEntry> entries;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The innermost dictionary in view that holds key (at keyAt) as one of its
// own; nullopt when none does.
std::optional<FoundDict> DictionaryAround(std::string_view view, std::size_t keyAt,
                                          std::string_view key) {
  std::size_t from = keyAt;
  for (int tries = 0; tries < kMostTries && from > 0; ++tries) {
    const std::size_t start = view.rfind("<<", from - 1);
    if (start == std::string_view::npos) return std::nullopt;
    from = start;
    // A dictionary that ends before the key is one nested before it.
    const auto end = pdfsyntax::ValueEnd(view, start);
    if (!end || *end <= keyAt) continue;
    auto entries = pdfsyntax::ParseDict(view.substr(start, *end - start));
    if (entries && pdfsyntax::EntryValue(*entries, key))
      return FoundDict{std::move(*entries), start, *end};
  }
  return std::nullopt;
}

// The object number of the indirect object whose value starts at at ("N G
// obj" just before it); 0 for none.
int ObjectBefore(std::string_view view, std::size_t at) {
  std::size_t i = at;
  const auto skipBack = [&](auto accept) {
    const std::size_t from = i;
    while (i > 0 && from - i < 32 && accept(view[i - 1])) --i;
    return from - i;
  };
  skipBack(pdfsyntax::IsWhitespace);
  if (i < 3 || view.substr(i - 3, 3) != "obj") return 0;
  i -= 3;
  if (skipBack(pdfsyntax::IsWhitespace) == 0 || skipBack(pdfsyntax::IsDigit) == 0 ||
      skipBack(pdfsyntax::IsWhitespace) == 0)
    return 0;
  const std::size_t numberEnd = i;
  if (skipBack(pdfsyntax::IsDigit) == 0) return 0;
  const auto number = RangeValue(view.substr(i, numberEnd - i));
  return number && *number > 0 && *number < INT_MAX ? *number : 0;
}

// The signature value whose dictionary holds the key at keyAt of view, which
// starts at offset lower of the file; only a value that is a signature of
// this file: its /ByteRange starts at 0, ends within the file, and leaves
// out exactly this dictionary's /Contents hex string, at its place.
std::optional<SignatureField> ValueAround(std::string_view file, std::size_t lower,
                                          std::string_view view, std::size_t keyAt,
                                          bool textsEncrypted, int* object) {
  const auto dict = DictionaryAround(view, keyAt, kRangeKey);
  if (!dict) return std::nullopt;
  const auto& entries = dict->entries;
  const auto range = RangeValues(*pdfsyntax::EntryValue(entries, kRangeKey));
  const auto contentsValue = pdfsyntax::EntryValue(entries, "/Contents");
  if (!range || !contentsValue) return std::nullopt;
  // A hex string: where a signature's value stands in the file as written.
  const std::size_t open = pdfsyntax::SkipWhitespace(*contentsValue, 0);
  if (open >= contentsValue->size() || (*contentsValue)[open] != '<') return std::nullopt;
  const auto contents = pdfsyntax::StringBytes(*contentsValue);
  if (!contents) return std::nullopt;
  // The gap within this dictionary, before any of it is read: a range
  // naming far more of the file costs nothing.
  if (range->size() != 4 || (*range)[1] < 0 || (*range)[2] < (*range)[1] ||
      static_cast<std::size_t>((*range)[1]) < lower + dict->begin ||
      static_cast<std::size_t>((*range)[2]) > lower + dict->end)
    return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  auto gap = signedrange::GapValue(*range, bytes, file.size());
  const auto sameByte = [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); };
  if (!gap || !std::equal(gap->begin(), gap->end(), contents->begin(), contents->end(), sameByte))
    return std::nullopt;
  SignatureField field;
  field.byteRange = *range;
  field.contents = std::move(*gap);
  if (const auto subFilter = pdfsyntax::EntryValue(entries, "/SubFilter"))
    field.subFilter = NameText(*subFilter);
  if (!textsEncrypted) {
    field.reason = TextOf(entries, "/Reason");
    field.signingTime = TextOf(entries, "/M");
  }
  *object = ObjectBefore(view, dict->begin);
  return field;
}

// Whether the key at at is the whole name, not the start of a longer one.
bool IsWholeKey(std::string_view bytes, std::size_t at, std::string_view key) {
  const std::size_t end = at + key.size();
  return end >= bytes.size() || pdfsyntax::IsWhitespace(bytes[end]) ||
         pdfsyntax::IsDelimiter(bytes[end]);
}

// Whether at lies in a comment: a "%" earlier on its line (within view),
// outside any literal string.
bool InComment(std::string_view view, std::size_t at) {
  const std::size_t lineEnd = view.find_last_of("\r\n", at);
  std::size_t i = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
  int depth = 0;
  for (; i < at; ++i) {
    const char c = view[i];
    if (c == '\\' && depth > 0) {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == '%' && depth == 0) {
      return true;
    }
  }
  return false;
}

// Where key stands as a whole name in bytes, outside stream data and
// comments, in file order.
std::vector<std::size_t> KeysOutsideStreams(std::string_view bytes, std::string_view key,
                                            const std::vector<ByteSpan>& streams) {
  std::vector<std::size_t> keys;
  auto stream = streams.begin();
  std::size_t lineFrom = 0;  // a comment is looked for after the last key only
  bool lastInComment = false;
  for (std::size_t at = bytes.find(key); at != std::string_view::npos;
       at = bytes.find(key, at + key.size())) {
    while (stream != streams.end() && stream->end <= at) ++stream;
    if (stream != streams.end() && stream->begin <= at) {
      at = stream->end;
      lineFrom = at;
      lastInComment = false;
      if (at >= bytes.size()) break;
      continue;
    }
    // A line a comment opened stays one up to its end.
    const std::string_view before = bytes.substr(lineFrom, at - lineFrom);
    const bool sameLine = before.find_first_of("\r\n") == std::string_view::npos;
    const bool comment = (sameLine && lastInComment) || InComment(before, before.size());
    lastInComment = comment;
    lineFrom = at + key.size();
    if (IsWholeKey(bytes, at, key) && !comment) keys.push_back(at);
  }
  return keys;
}

// Marks the values that a widget kid holds as its /V (a dictionary with a
// /Parent and no /T of its own), where poppler's signer puts the value of a
// field with widget kids: the engine lists that field without a value.
void MarkValuesOnKids(std::string_view bytes, const std::vector<ByteSpan>& streams,
                      const std::vector<int>& objects, std::vector<SignatureField>& found) {
  constexpr std::string_view kValueKey = "/V";
  // Each value's object, sorted: one lookup for each /V.
  std::vector<std::pair<int, std::size_t>> byObject;
  for (std::size_t v = 0; v < found.size(); ++v) {
    if (objects[v] > 0) byObject.emplace_back(objects[v], v);
  }
  std::sort(byObject.begin(), byObject.end());
  if (byObject.empty()) return;
  const std::vector<std::size_t> keys = KeysOutsideStreams(bytes, kValueKey, streams);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t lower = i > 0 ? keys[i - 1] + kValueKey.size() : 0;
    const std::size_t upper = i + 1 < keys.size() ? keys[i + 1] : bytes.size();
    const std::string_view view = bytes.substr(lower, upper - lower);
    const auto dict = DictionaryAround(view, keys[i] - lower, kValueKey);
    if (!dict || !pdfsyntax::EntryValue(dict->entries, "/Parent") ||
        pdfsyntax::EntryValue(dict->entries, "/T"))
      continue;
    const auto value = pdfsyntax::ParseReference(*pdfsyntax::EntryValue(dict->entries, kValueKey));
    if (!value) continue;
    const auto [first, last] = std::equal_range(
        byObject.begin(), byObject.end(), std::make_pair(value->number, std::size_t{0}),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto at = first; at != last; ++at) found[at->second].valueOnKid = true;
  }
}

}  // namespace

std::vector<SignatureField> ScanSignatureValues(const std::uint8_t* data, std::size_t size,
                                                bool textsEncrypted) {
  std::vector<SignatureField> found;
  if (data == nullptr || size == 0) return found;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<ByteSpan> streams = StreamDataSpans(data, size);
  const std::vector<std::size_t> keys = KeysOutsideStreams(bytes, kRangeKey, streams);
  std::set<std::vector<int>> ranges;
  std::vector<int> objects;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each dictionary lies between the keys before and after its own: every
    // byte is looked at for two keys at most, so the pass stays linear.
    const std::size_t lower = i > 0 ? keys[i - 1] + kRangeKey.size() : 0;
    const std::size_t upper = i + 1 < keys.size() ? keys[i + 1] : size;
    const std::string_view view = bytes.substr(lower, upper - lower);
    int object = 0;
    auto field = ValueAround(bytes, lower, view, keys[i] - lower, textsEncrypted, &object);
    if (field && ranges.insert(field->byteRange).second) {
      found.push_back(std::move(*field));
      objects.push_back(object);
    }
  }
  if (!found.empty()) MarkValuesOnKids(bytes, streams, objects, found);
  return found;
}
