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

 private:
  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_offset = 0;
};
