// BerCursor: the one bounded reader under every BER parser of the PKI core.
//
// A cursor is a view of `size` bytes and a position. Every read checks the
// bytes that remain, advances only on success and reports failure, so no
// caller can step past the end of its input.
#pragma once

#include <cstddef>
#include <cstdint>

class BerCursor {
 public:
  BerCursor(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

  std::size_t offset() const { return m_offset; }
  std::size_t remaining() const { return m_size - m_offset; }
  const unsigned char* here() const { return m_data + m_offset; }

  // Reads one octet; false at the end.
  bool readByte(unsigned char& out) {
    if (remaining() < 1) return false;
    out = m_data[m_offset++];
    return true;
  }

  // Moves `count` octets on; false (and no move) when fewer remain.
  bool skip(std::uint64_t count) {
    if (count > remaining()) return false;
    m_offset += static_cast<std::size_t>(count);
    return true;
  }

  enum class Length { Definite, Indefinite, Bad };

  // Reads BER length octets. Definite lengths above INT32_MAX and length
  // octets that run past the end give Bad. The contents are not checked.
  Length readLength(std::uint64_t& length) {
    unsigned char first = 0;
    if (!readByte(first)) return Length::Bad;
    if (first < 0x80) {
      length = first;
      return Length::Definite;
    }
    if (first == 0x80) return Length::Indefinite;
    std::uint64_t value = 0;
    for (int i = first & 0x7F; i > 0; --i) {
      unsigned char octet = 0;
      if (!readByte(octet)) return Length::Bad;
      value = (value << 8) | octet;
      if (value > INT32_MAX) return Length::Bad;  // checked each step: no overflow
    }
    length = value;
    return Length::Definite;
  }

  enum class Number { Ok, TooLong, Truncated };

  // Reads a base-128 number (bit 0x80 on every octet but the last) of at most
  // `maxOctets` octets.
  Number readBase128(int maxOctets, std::uint32_t& value) {
    value = 0;
    for (int count = 1;; ++count) {
      if (count > maxOctets) return Number::TooLong;
      unsigned char octet = 0;
      if (!readByte(octet)) return Number::Truncated;
      value = (value << 7) | (octet & 0x7Fu);
      if ((octet & 0x80) == 0) return Number::Ok;
    }
  }

  // One whole element, as readElement framed it.
  struct Element {
    const unsigned char* start = nullptr;  // first identifier octet
    unsigned char identifier = 0;
    std::uint32_t tagNumber = 0;   // low tag number, or the high tag number that follows
    std::size_t headerLength = 0;  // identifier and length octets
    bool longFormLength = false;   // the first length octet has bit 0x80 (not 0x80 itself)
    bool indefinite = false;       // contents end with two zero octets, counted apart
    const unsigned char* contents = nullptr;
    std::size_t contentsLength = 0;  // for an unterminated value: the bytes searched
    unsigned char classBits() const { return identifier & 0xC0; }
    bool constructed() const { return (identifier & 0x20) != 0; }
  };

  enum class Frame {
    Ok,
    RefusedTag,           // a universal tag the PKI core does not decode (13, 14, 15, 29, 31)
    BadHighTag,           // a high tag number of more than 4 identifier octets, or cut short
    BadLength,            // length octets cut short, or a definite length above INT32_MAX
    PastEnd,              // definite contents run past the input
    IndefinitePrimitive,  // only a constructed element may have an indefinite length
    Unterminated,         // no end-of-contents octets close the indefinite contents
  };

  // Real CMS nests about six indefinite levels; anything far deeper is hostile
  // and would otherwise recurse once per level.
  static constexpr int kMaxIndefiniteDepth = 64;

  static bool isRefusedUniversalTag(unsigned char identifier) {
    if (identifier >= 0x40) return false;
    const unsigned number = identifier & 0x1Fu;
    return number == 13 || number == 14 || number == 15 || number == 29 || number == 31;
  }

  // Frames the element at the cursor: identifier octets, length octets and
  // contents, an indefinite length through its end-of-contents octets.
  // Advances past the whole element on Ok; otherwise stays and fills `out` as
  // far as it read (for Unterminated, `contents` is where the search began).
  // `depth` counts the indefinite values around this one.
  Frame readElement(Element& out, int depth = 0) {
    out = Element{};
    const std::size_t start = m_offset;
    const Frame frame = frameElement(out, depth);
    if (frame != Frame::Ok) m_offset = start;
    return frame;
  }

  enum class Search { Found, ElementFailed, NoEnd, TooDeep };

  // Where the last failed end-of-contents search of this cursor stopped, the
  // nested ones included, so that its report needs no second search.
  struct SearchFailure {
    int depth = 0;                  // of the innermost search that failed
    Search search = Search::NoEnd;  // how the innermost search failed
    Frame failure = Frame::Ok;      // ElementFailed: how `failed` failed
    Element failed;                 // ElementFailed: the element that failed
    std::size_t remainder = 0;      // ElementFailed: octets from failed.start to the end
    // Bit d: the unterminated element that the search at depth d met is not
    // of the universal class (only below `depth`).
    std::uint64_t nonUniversal = 0;
  };
  const SearchFailure& lastSearchFailure() const { return m_searchFailure; }

  // Walks the elements from the cursor to the end-of-contents octets of an
  // indefinite-length value; `contentsLength` is their offset from the
  // cursor, which does not move. ElementFailed: `failed` is the element that
  // failed and `failure` how. NoEnd: the bytes ran out first, or an element's
  // length ran past them. TooDeep: `depth` reached kMaxIndefiniteDepth.
  Search findEndOfContents(std::size_t& contentsLength, Element& failed, Frame& failure,
                           int depth = 0) {
    if (depth >= kMaxIndefiniteDepth) return innermostFailure(depth, Search::TooDeep);
    const std::size_t start = m_offset;
    while (remaining() >= 2) {
      if (here()[0] == 0 && here()[1] == 0) {
        contentsLength = m_offset - start;
        m_offset = start;
        return Search::Found;
      }
      Element element;
      failure = readElement(element, depth + 1);
      if (failure == Frame::Ok) continue;
      m_offset = start;
      if (failure == Frame::BadLength || failure == Frame::PastEnd)
        return innermostFailure(depth, Search::NoEnd);
      failed = element;
      if (failure == Frame::Unterminated) {
        // The search inside `element` failed and has recorded itself.
        if (element.classBits() != 0) m_searchFailure.nonUniversal |= std::uint64_t{1} << depth;
      } else {
        innermostFailure(depth, Search::ElementFailed);
        m_searchFailure.failure = failure;
        m_searchFailure.failed = element;
        m_searchFailure.remainder = static_cast<std::size_t>(m_data + m_size - element.start);
      }
      return Search::ElementFailed;
    }
    m_offset = start;
    return innermostFailure(depth, Search::NoEnd);
  }

 private:
  Search innermostFailure(int depth, Search search) {
    m_searchFailure = SearchFailure{};
    m_searchFailure.depth = depth;
    m_searchFailure.search = search;
    return search;
  }

  Frame frameElement(Element& out, int depth) {
    const std::size_t start = m_offset;
    out.start = here();
    if (!readByte(out.identifier)) return Frame::BadLength;
    if (isRefusedUniversalTag(out.identifier)) return Frame::RefusedTag;
    out.tagNumber = out.identifier & 0x1Fu;
    if (out.tagNumber == 31) {
      // At most three octets follow the first: tag numbers below 2^21.
      if (readBase128(3, out.tagNumber) != Number::Ok) return Frame::BadHighTag;
    }
    out.longFormLength = remaining() > 0 && here()[0] > 0x80;
    std::uint64_t length = 0;
    const Length form = readLength(length);
    out.headerLength = m_offset - start;
    if (form == Length::Bad) return Frame::BadLength;
    out.contents = here();
    if (form == Length::Definite) {
      out.contentsLength = static_cast<std::size_t>(length);
      if (length > remaining()) return Frame::PastEnd;
      m_offset += out.contentsLength;
      return Frame::Ok;
    }
    out.indefinite = true;
    out.contentsLength = remaining();
    if (!out.constructed()) return Frame::IndefinitePrimitive;
    Element inner;
    Frame innerFailure = Frame::Ok;
    std::size_t end = 0;
    if (findEndOfContents(end, inner, innerFailure, depth) != Search::Found)
      return Frame::Unterminated;
    out.contentsLength = end;
    m_offset += end + 2;
    return Frame::Ok;
  }

  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_offset = 0;
  SearchFailure m_searchFailure;
};
