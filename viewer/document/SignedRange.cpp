/*
 * Cuts the bytes a signature covers out of a file by its /ByteRange and checks the range against
 * the signature value. PartsOf turns the flat integer list into parts that lie inside the file,
 * which Join and JoinInto copy out in order. GapValue checks the [0 a b c] shape one step at a
 * time and reads the gap as a hex string. CheckRange compares that string with /Contents, and
 * RangeFaultText puts the fault found into words.
 */
#include "viewer/document/SignedRange.h"

#include <algorithm>

#include "platform/HexDigit.h"

namespace signedrange {

namespace {

bool InsideFile(std::uint64_t offset, std::uint64_t length, std::size_t fileSize) {
  return offset + length <= fileSize;  // both below 2^32: no overflow
}

bool IsPdfWhitespace(std::uint8_t c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The bytes of text when it is exactly one PDF hex string, angle brackets
// included; a final odd digit counts as followed by 0, as PDF says.
std::optional<std::vector<std::uint8_t>> HexStringBytes(const std::uint8_t* text,
                                                        std::size_t length) {
  // Anything shorter than the two brackets, or not framed by them, is not a hex string; "<>" gives
  // an empty vector.
  if (length < 2 || text[0] != '<' || text[length - 1] != '>') return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(length / 2);
  // high holds the first digit of a byte still waiting for its second, or -1 when none is waiting.
  int high = -1;
  for (std::size_t i = 1; i + 1 < length; ++i) {
    // Whitespace may fall between any two digits, even inside one byte.
    if (IsPdfWhitespace(text[i])) continue;
    const int value = HexValue(text[i]);
    if (value < 0) return std::nullopt;
    if (high < 0) {
      high = value;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>((high << 4) | value));
    high = -1;
  }
  // E.g. <1 2 3> gives 0x12 then 0x30.
  if (high >= 0) bytes.push_back(static_cast<std::uint8_t>(high << 4));
  return bytes;
}

}  // namespace

std::vector<Part> PartsOf(const std::vector<int>& range, std::size_t fileSize) {
  std::vector<Part> parts;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i + 1 < range.size(); i += 2) {
    // A negative int becomes a large unsigned value here, e.g. -1 becomes 4294967295, which then
    // fails the file check for any file smaller than that.
    const std::uint64_t offset = static_cast<std::uint32_t>(range[i]);
    const std::uint64_t length = static_cast<std::uint32_t>(range[i + 1]);
    // Sound parts never overlap, so together they are at most the file; a
    // range that names the same bytes over and over must not multiply it.
    if (!InsideFile(offset, length, fileSize) || total + length > fileSize) continue;
    // E.g. [0 10 0 10] in a 15-byte file keeps the first part; the second would bring the total to
    // 20, so it is skipped.
    total += length;
    parts.push_back({static_cast<std::size_t>(offset), static_cast<std::size_t>(length)});
  }
  return parts;
}

std::size_t TotalLength(const std::vector<Part>& parts) {
  std::size_t total = 0;
  for (const Part& part : parts) total += part.length;
  return total;
}

void JoinInto(const std::vector<Part>& parts, const std::uint8_t* file,
              std::vector<std::uint8_t>& joined) {
  // Cleared first, so a null file leaves joined empty; every part must lie inside file, as PartsOf
  // ensures for the same file size.
  joined.clear();
  if (file == nullptr) return;
  joined.reserve(TotalLength(parts));
  for (const Part& part : parts)
    joined.insert(joined.end(), file + part.offset, file + part.offset + part.length);
}

std::vector<std::uint8_t> Join(const std::vector<Part>& parts, const std::uint8_t* file) {
  std::vector<std::uint8_t> joined;
  JoinInto(parts, file, joined);
  return joined;
}

std::vector<std::uint8_t> JoinParts(const std::vector<int>& range, const std::uint8_t* file,
                                    std::size_t fileSize) {
  if (file == nullptr) return {};
  return Join(PartsOf(range, fileSize), file);
}

std::optional<std::vector<std::uint8_t>> GapValue(const std::vector<int>& range,
                                                  const std::uint8_t* file, std::size_t fileSize,
                                                  RangeFault* fault) {
  RangeFault why = RangeFault::None;
  std::optional<std::vector<std::uint8_t>> value;
  // The checks run in this order, so only the first fault found is reported.
  if (range.size() != 4) {
    why = RangeFault::NotTwoParts;
  } else if (std::any_of(range.begin(), range.end(), [](int v) { return v < 0; })) {
    why = RangeFault::Negative;
  } else if (range[0] != 0) {
    why = RangeFault::NotFromStart;
  } else {
    const auto gapStart = static_cast<std::uint64_t>(range[1]);
    const auto gapEnd = static_cast<std::uint64_t>(range[2]);
    const auto tail = static_cast<std::uint64_t>(range[3]);
    // gapStart <= gapEnd and gapEnd + tail <= fileSize together keep the gap inside the file; e.g.
    // [0 100 200 50] needs at least 250 bytes and reads bytes 100 to 199 as the hex string.
    if (file == nullptr || gapEnd < gapStart || !InsideFile(gapEnd, tail, fileSize)) {
      why = RangeFault::OutsideFile;
    } else {
      value = HexStringBytes(file + gapStart, gapEnd - gapStart);
      if (!value) why = RangeFault::GapNotContents;
    }
  }
  if (fault != nullptr) *fault = why;
  return value;
}

RangeFault CheckRange(const std::vector<int>& range, const std::uint8_t* file, std::size_t fileSize,
                      const std::vector<std::uint8_t>& contents) {
  RangeFault fault = RangeFault::None;
  const auto value = GapValue(range, file, fileSize, &fault);
  // A gap that reads as hex but differs from contents is also GapNotContents; otherwise the result
  // is GapValue's own fault, which is None when they match.
  if (value && *value != contents) return RangeFault::GapNotContents;
  return fault;
}

std::u16string RangeFaultText(RangeFault fault, std::u16string_view language) {
  struct Texts {
    const char16_t* ko;
    const char16_t* en;
    const char16_t* ja;
  };
  static constexpr Texts kTexts[] = {
      {u"", u"", u""},
      {u"서명 범위(/ByteRange)가 두 구간으로 되어 있지 않습니다.",
       u"The signed range (/ByteRange) does not consist of two parts.",
       u"署名範囲(/ByteRange)が二つの区間になっていません。"},
      {u"서명 범위(/ByteRange)에 음수가 있습니다.",
       u"The signed range (/ByteRange) contains a negative number.",
       u"署名範囲(/ByteRange)に負の数があります。"},
      {u"서명 범위(/ByteRange)가 파일의 처음에서 시작하지 않습니다.",
       u"The signed range (/ByteRange) does not start at the beginning of the file.",
       u"署名範囲(/ByteRange)がファイルの先頭から始まっていません。"},
      {u"서명 범위(/ByteRange)가 파일 밖을 가리킵니다.",
       u"The signed range (/ByteRange) points outside the file.",
       u"署名範囲(/ByteRange)がファイルの外を指しています。"},
      {u"서명 범위(/ByteRange)에서 빠진 부분이 서명 값(/Contents)과 일치하지 않습니다.",
       u"The part left out of the signed range (/ByteRange) is not the signature value "
       u"(/Contents).",
       u"署名範囲(/ByteRange)から除かれた部分が署名値(/Contents)と一致しません。"},
  };
  // Indexed by the enum's value, so the rows follow the enum's order from None, and each new fault
  // needs a row here.
  const Texts& texts = kTexts[static_cast<std::size_t>(fault)];
  if (language == u"en") return texts.en;
  if (language == u"ja") return texts.ja;
  return texts.ko;
}

}  // namespace signedrange
