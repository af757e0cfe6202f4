/*
 * Tests for the checks on a signature's /ByteRange against the file's bytes. JoinParts
 * concatenates each offset–length pair that lies inside the file. CheckRange accepts only one
 * shape: a range from 0 whose gap covers exactly the hex string of the contents. RangeFaultText
 * turns each fault code into a message in the interface's language. The tests build small files in
 * memory, so every expected part and fault can be worked out by hand.
 */
#include "viewer/document/SignedRange.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using signedrange::CheckRange;
using signedrange::JoinParts;
using signedrange::RangeFault;

// Byte i is (i*7+3) mod 256. Since 7 is odd, no two of the first 256 bytes are equal, so a wrong
// part could not pass by chance.
std::vector<std::uint8_t> Bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

TEST(SignedRange, JoinsOnlyThePartsInsideTheFile) {
  const std::vector<std::uint8_t> file = Bytes(250);
  struct Case {
    const char* name;
    std::vector<int> range;
    std::vector<std::pair<int, int>> expectedParts;
  };
  // The total joined length is capped at the file's size. In the repeats case, 100+100 gives 200,
  // and a third {0,100} would reach 300 of the 250 bytes, so it is dropped. {5,50} then brings the
  // total to exactly 250 and is kept.
  const Case cases[] = {
      {"two parts", {0, 100, 200, 50}, {{0, 100}, {200, 50}}},
      {"part past the end left out", {0, 100, 200, 51}, {{0, 100}}},
      {"odd count ignores the last", {0, 10, 20, 5, 99}, {{0, 10}, {20, 5}}},
      {"one integer gives nothing", {0}, {}},
      {"negative offset is a huge unsigned one", {-1, 10, 20, 5}, {{20, 5}}},
      {"negative length is a huge unsigned one", {0, -10, 20, 5}, {{20, 5}}},
      {"largest values do not overflow", {0x7fffffff, 0x7fffffff, -1, -1}, {}},
      // A hostile range repeating the whole file must not multiply it.
      {"no longer than the file", {0, 200, 0, 200}, {{0, 200}}},
      {"repeats up to the file size",
       {0, 100, 0, 100, 0, 100, 5, 50},
       {{0, 100}, {0, 100}, {5, 50}}},
  };
  // The expected bytes are the listed (offset, length) parts, taken from the file in order.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> expected;
    for (auto [offset, length] : c.expectedParts)
      expected.insert(expected.end(), file.begin() + offset, file.begin() + offset + length);
    EXPECT_EQ(JoinParts(c.range, file.data(), file.size()), expected) << c.name;
  }
}

// A file of 40 bytes whose bytes 10..19 are the hex string <0aff31>
// (padding included) of the contents {0x0a, 0xff, 0x31}.
struct Layout {
  // Bytes 0–9 are digits, 10 is '<', 11–16 are the hex digits, 17–18 are padding and 19 is '>'.
  // Bytes 20–39 are the tail, so {0,10,20,20} leaves out exactly the hex string.
  std::string text = "0123456789<0aff31  >0123456789012345678X";
  std::vector<std::uint8_t> file{text.begin(), text.end()};
  std::vector<std::uint8_t> contents{0x0a, 0xff, 0x31};
};

TEST(SignedRange, AcceptsOnlyTheOneSoundShape) {
  Layout l;
  ASSERT_EQ(l.file.size(), 40u);
  struct Case {
    const char* name;
    std::vector<int> range;
    bool sound;
  };
  // The tail may stop short of the end, but the gap must start at byte 10 and end at byte 20.
  const Case cases[] = {
      {"whole file but the contents", {0, 10, 20, 20}, true},
      {"earlier revision: tail short of the end", {0, 10, 20, 5}, true},
      {"not from the start", {1, 9, 20, 20}, false},
      {"gap wider than the contents", {0, 9, 20, 20}, false},
      {"gap narrower than the contents", {0, 11, 20, 20}, false},
      {"gap ends early", {0, 10, 19, 21}, false},
      {"tail past the end", {0, 10, 20, 21}, false},
      {"three parts", {0, 10, 20, 10, 30, 10}, false},
      {"odd count", {0, 10, 20}, false},
      {"empty", {}, false},
      {"negative", {0, 10, 20, -1}, false},
      {"reversed gap", {0, 20, 10, 30}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckRange(c.range, l.file.data(), l.file.size(), l.contents) == RangeFault::None,
              c.sound)
        << c.name;
}

TEST(SignedRange, GapMustDecodeToExactlyTheContents) {
  Layout l;
  const std::vector<int> range{0, 10, 20, 20};
  EXPECT_EQ(CheckRange(range, l.file.data(), l.file.size(), {0x0a, 0xff}),
            RangeFault::GapNotContents);
  EXPECT_EQ(CheckRange(range, l.file.data(), l.file.size(), {0x0a, 0xff, 0x32}),
            RangeFault::GapNotContents);
  // Byte 13 is the 'f' of "ff", so the string no longer decodes as hex.
  l.file[13] = 'g';  // not a hex digit
  EXPECT_EQ(CheckRange(range, l.file.data(), l.file.size(), l.contents),
            RangeFault::GapNotContents);
}

// The refusal is told in the interface's language: every fault has its own
// text in each, naming the entry, and an unknown code gets the Korean one.
TEST(SignedRange, EveryFaultHasItsTextInEachLanguage) {
  using signedrange::RangeFaultText;
  // A sound range yields no message.
  EXPECT_TRUE(RangeFaultText(RangeFault::None, u"en").empty());
  for (RangeFault fault : {RangeFault::NotTwoParts, RangeFault::Negative, RangeFault::NotFromStart,
                           RangeFault::OutsideFile, RangeFault::GapNotContents}) {
    const std::u16string ko = RangeFaultText(fault, u"ko");
    const std::u16string en = RangeFaultText(fault, u"en");
    const std::u16string ja = RangeFaultText(fault, u"ja");
    for (const std::u16string& text : {ko, en, ja})
      EXPECT_NE(text.find(u"/ByteRange"), std::u16string::npos);
    EXPECT_NE(ko, en);
    EXPECT_NE(en, ja);
    EXPECT_NE(ja, ko);
    EXPECT_EQ(en.find(u'\uc11c'), std::u16string::npos);  // no Hangul 서 in English
    // A language code with no texts of its own, such as "fr", falls back to the Korean text.
    EXPECT_EQ(RangeFaultText(fault, u"fr"), ko);
  }
}

}  // namespace
