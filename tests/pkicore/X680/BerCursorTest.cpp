// Framing whole elements with BerCursor::readElement, against OpenSSL's
// ASN1_get_object where it frames the same element.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <string>

#include "X680/BerCursor.h"
#include "X680TestUtil.h"

namespace {

using Frame = BerCursor::Frame;

// Holds one input and its expected frame. The fields after frame are checked only when framing
// succeeds, and consumed defaults to 0, so failing cases assert that the cursor did not move.
struct FrameCase {
  const char* hex;
  Frame frame;
  std::uint32_t tagNumber = 0;
  std::size_t headerLength = 0;
  const char* contents = "";  // hex of the contents view
  bool indefinite = false;
  std::size_t consumed = 0;  // where the cursor stands afterwards
};

// Lets gtest name a failing parameter by its input hex.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.hex; }

class ReadElement : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReadElement, FramesTheElementOrStays) {
  const FrameCase& c = GetParam();
  const std::string bytes = testsupport::fromHex(c.hex);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  BerCursor in(data, bytes.size());
  BerCursor::Element element;
  ASSERT_EQ(in.readElement(element), c.frame);
  // Checked on failure too: a refused element must leave the offset where it was.
  EXPECT_EQ(in.offset(), c.consumed);
  if (c.frame != Frame::Ok) return;
  EXPECT_EQ(element.tagNumber, c.tagNumber);
  EXPECT_EQ(element.headerLength, c.headerLength);
  EXPECT_EQ(element.indefinite, c.indefinite);
  EXPECT_EQ(testsupport::toHex(std::string(reinterpret_cast<const char*>(element.contents),
                                           element.contentsLength)),
            c.contents);

  // OpenSSL frames the header alike (its indefinite form reports length 0).
  const unsigned char* p = data;
  long length = 0;
  int tag = 0, xclass = 0;
  // ASN1_get_object reads the same header and leaves p just past it, so p - data is the header
  // length.
  const int info = ASN1_get_object(&p, &length, &tag, &xclass, static_cast<long>(bytes.size()));
  // OpenSSL sets 0x80 in its return value when it rejects the header.
  ASSERT_EQ(info & 0x80, 0) << "OpenSSL refuses what we framed";
  EXPECT_EQ(static_cast<std::uint32_t>(tag), c.tagNumber);
  EXPECT_EQ(xclass, element.classBits());
  EXPECT_EQ(static_cast<std::size_t>(p - data), c.headerLength);
  EXPECT_EQ((info & V_ASN1_CONSTRUCTED) != 0, element.constructed());
  // For an indefinite constructed header OpenSSL returns 0x21, the constructed bit 0x20 plus its
  // indefinite flag 1.
  EXPECT_EQ(info == 0x21, c.indefinite);
}

// For example, 048400000002abcd has four length octets holding 2, so the header is 6 octets and 8
// are consumed. 3080020101308000000000ee frames an indefinite SEQUENCE whose contents run to the
// outer 0000, 2 + 7 + 2 = 11 octets, and leaves ee unread. 0481800102 announces 128 octets while
// only 2 are present, and 9f81808000 carries four tag-number octets after the first.
INSTANTIATE_TEST_SUITE_P(
    Elements, ReadElement,
    ::testing::Values(FrameCase{"020105ff", Frame::Ok, 2, 2, "05", false, 3},
                      FrameCase{"0481800102", Frame::PastEnd},
                      FrameCase{"048400000002abcd", Frame::Ok, 4, 6, "abcd", false, 8},
                      FrameCase{"3080020101308000000000ee", Frame::Ok, 16, 2, "02010130800000",
                                true, 11},
                      FrameCase{"bf1f03020109", Frame::Ok, 31, 3, "020109", false, 6},
                      FrameCase{"9f81808000", Frame::BadHighTag},
                      FrameCase{"9f81", Frame::BadHighTag}, FrameCase{"0d0100", Frame::RefusedTag},
                      FrameCase{"1f0100", Frame::RefusedTag}, FrameCase{"0482", Frame::BadLength},
                      FrameCase{"0485ffffffffff", Frame::BadLength},
                      FrameCase{"0480 0000", Frame::IndefinitePrimitive},
                      FrameCase{"3080 020101", Frame::Unterminated},
                      FrameCase{"3080 3080 0000", Frame::Unterminated},
                      FrameCase{"3080 0480 0000 0000", Frame::Unterminated}));

TEST(ReadElement, NestingDeeperThanTheLimitIsUnterminated) {
  // Builds the given number of indefinite SEQUENCE headers around a NULL, then closes each one
  // with its end-of-contents octets.
  const auto nested = [](int levels) {
    std::string hex;
    for (int i = 0; i < levels; ++i) hex += "3080";
    hex += "0500";
    for (int i = 0; i < levels; ++i) hex += "0000";
    return testsupport::fromHex(hex);
  };
  // Exactly kMaxIndefiniteDepth levels frame, and one level more is reported as Unterminated
  // rather than Ok.
  for (const auto& [levels, frame] :
       {std::pair{BerCursor::kMaxIndefiniteDepth, Frame::Ok},
        std::pair{BerCursor::kMaxIndefiniteDepth + 1, Frame::Unterminated}}) {
    const std::string bytes = nested(levels);
    BerCursor in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    BerCursor::Element element;
    EXPECT_EQ(in.readElement(element), frame) << levels;
  }
}

// A failed search keeps where its innermost level stopped and which enclosing
// levels met a non-universal element, so no one has to search again.
TEST(ReadElement, UnterminatedKeepsWhereItsSearchFailed) {
  using Search = BerCursor::Search;
  struct Case {
    const char* hex;
    int depth;
    Search search;
    Frame failure;
    // In these cases bit i is set when level i met a non-universal element. In 3080 a080 0480
    // 0000, level 0 meets a080, giving 1. In 3080 3080 a080 0d00, level 1 meets it, giving 2.
    std::uint64_t nonUniversal;
    std::size_t remainder = 0;  // octets from the failed element to the end
  };
  // The first case fails with nothing wrong inside it: 020101 frames, then the input ends before
  // any 0000, so the search at depth 0 ends with NoEnd.
  for (const Case& c :
       {Case{"3080 020101", 0, Search::NoEnd, Frame::Ok, 0},
        Case{"3080 3080 a080 0d00", 2, Search::ElementFailed, Frame::RefusedTag, 2, 2},
        Case{"a080 3080 9f81", 1, Search::ElementFailed, Frame::BadHighTag, 0, 2},
        Case{"3080 a080 0480 0000", 1, Search::ElementFailed, Frame::IndefinitePrimitive, 1, 4}}) {
    const std::string bytes = testsupport::fromHex(c.hex);
    BerCursor in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    BerCursor::Element element;
    ASSERT_EQ(in.readElement(element), Frame::Unterminated) << c.hex;
    const BerCursor::SearchFailure& failure = in.lastSearchFailure();
    EXPECT_EQ(failure.depth, c.depth) << c.hex;
    EXPECT_EQ(failure.search, c.search) << c.hex;
    if (c.search == Search::ElementFailed) {
      EXPECT_EQ(failure.failure, c.failure) << c.hex;
      EXPECT_EQ(failure.remainder, c.remainder) << c.hex;
    }
    EXPECT_EQ(failure.nonUniversal, c.nonUniversal) << c.hex;
  }
  // Past the nesting limit the innermost search is the one that is too deep.
  std::string deep;
  // These are kMaxIndefiniteDepth + 1 context headers with no terminators. Each level meets a
  // non-universal element, so every bit of nonUniversal is expected to be set.
  for (int i = 0; i <= BerCursor::kMaxIndefiniteDepth; ++i) deep += "a080";
  const std::string bytes = testsupport::fromHex(deep);
  BerCursor in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  BerCursor::Element element;
  ASSERT_EQ(in.readElement(element), Frame::Unterminated);
  EXPECT_EQ(in.lastSearchFailure().depth, BerCursor::kMaxIndefiniteDepth);
  EXPECT_EQ(in.lastSearchFailure().search, Search::TooDeep);
  EXPECT_EQ(in.lastSearchFailure().nonUniversal, ~std::uint64_t{0});
}

}  // namespace
