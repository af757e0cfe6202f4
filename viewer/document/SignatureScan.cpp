#include "viewer/document/SignatureScan.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/HexDigit.h"
#include "viewer/docstamp/PdfSyntax.h"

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

// The entries of the innermost dictionary in view that holds the key at
// keyAt as one of its own; nullopt when none does.
std::optional<std::vector<pdfsyntax::DictEntry>> DictionaryAround(std::string_view view,
                                                                  std::size_t keyAt) {
  std::size_t from = keyAt;
  for (int tries = 0; tries < kMostTries && from > 0; ++tries) {
    const std::size_t start = view.rfind("<<", from - 1);
    if (start == std::string_view::npos) return std::nullopt;
    from = start;
    // A dictionary that ends before the key is one nested before it.
    const auto end = pdfsyntax::ValueEnd(view, start);
    if (!end || *end <= keyAt) continue;
    auto entries = pdfsyntax::ParseDict(view.substr(start, *end - start));
    if (entries && pdfsyntax::EntryValue(*entries, kRangeKey)) return entries;
  }
  return std::nullopt;
}

// The signature value whose dictionary holds the key at keyAt of view.
std::optional<SignatureField> ValueAround(std::string_view view, std::size_t keyAt,
                                          bool textsEncrypted) {
  const auto entries = DictionaryAround(view, keyAt);
  if (!entries) return std::nullopt;
  const auto range = RangeValues(*pdfsyntax::EntryValue(*entries, kRangeKey));
  const auto contentsValue = pdfsyntax::EntryValue(*entries, "/Contents");
  if (!range || !contentsValue) return std::nullopt;
  // A hex string: where a signature's value stands in the file as written.
  const std::size_t open = pdfsyntax::SkipWhitespace(*contentsValue, 0);
  if (open >= contentsValue->size() || (*contentsValue)[open] != '<') return std::nullopt;
  const auto contents = pdfsyntax::StringBytes(*contentsValue);
  if (!contents) return std::nullopt;
  SignatureField field;
  field.byteRange = *range;
  field.contents.assign(contents->begin(), contents->end());
  if (const auto subFilter = pdfsyntax::EntryValue(*entries, "/SubFilter"))
    field.subFilter = NameText(*subFilter);
  if (!textsEncrypted) {
    field.reason = TextOf(*entries, "/Reason");
    field.signingTime = TextOf(*entries, "/M");
  }
  return field;
}

// Whether the key at at is the whole name, not the start of a longer one.
bool IsWholeKey(std::string_view bytes, std::size_t at) {
  const std::size_t end = at + kRangeKey.size();
  return end >= bytes.size() || pdfsyntax::IsWhitespace(bytes[end]) ||
         pdfsyntax::IsDelimiter(bytes[end]);
}

std::vector<std::size_t> RangeKeys(std::string_view bytes) {
  std::vector<std::size_t> keys;
  for (std::size_t at = bytes.find(kRangeKey); at != std::string_view::npos;
       at = bytes.find(kRangeKey, at + kRangeKey.size())) {
    if (IsWholeKey(bytes, at)) keys.push_back(at);
  }
  return keys;
}

}  // namespace

std::vector<SignatureField> ScanSignatureValues(const std::uint8_t* data, std::size_t size,
                                                bool textsEncrypted) {
  std::vector<SignatureField> found;
  if (data == nullptr || size == 0) return found;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::size_t> keys = RangeKeys(bytes);
  std::set<std::vector<int>> ranges;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each dictionary lies between the keys before and after its own: every
    // byte is looked at for two keys at most, so the pass stays linear.
    const std::size_t lower = i > 0 ? keys[i - 1] + kRangeKey.size() : 0;
    const std::size_t upper = i + 1 < keys.size() ? keys[i + 1] : size;
    const std::string_view view = bytes.substr(lower, upper - lower);
    auto field = ValueAround(view, keys[i] - lower, textsEncrypted);
    if (field && ranges.insert(field->byteRange).second) found.push_back(std::move(*field));
  }
  return found;
}
