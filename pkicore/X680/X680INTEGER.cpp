/*
 * Converts between INTEGER contents octets and native ints or unsigned byte strings; decoding goes
 * through the shared tag-checked element decoding.
 */
#include "X680/X680INTEGER.h"

#include <cstdint>
#include <utility>

int X680INTEGER::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680INTEGER",
                           "TagType(%d)is not X680_TAG_INTEGER");
}

// Example: FF 7F reads as 0xFF7F = 65407 and, with its top bit set, 65407 - 65536 = -129.
int X680INTEGER::getInt() {
  const int count = m_bstrValue.m_nLength;
  if (count < 1 || count > 4) return 0;
  const auto* octets = reinterpret_cast<const unsigned char*>(m_bstrValue.m_pData);
  std::int64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | octets[i];
  if (octets[0] & 0x80) value -= std::int64_t{1} << (8 * count);  // two's complement
  return static_cast<int>(value);
}

// A negative n is stored as 0. Example: 200 skips three zero octets, then 0xC8 has its top bit
// set, giving 00 C8; 0 gives the single octet 00.
void X680INTEGER::setInt(int n) {
  unsigned char octets[5];
  int count = 0;
  const auto value = static_cast<std::uint32_t>(n < 0 ? 0 : n);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto octet = static_cast<unsigned char>(value >> shift);
    if (count == 0 && octet == 0 && shift > 0) continue;  // no leading zero octets
    if (count == 0 && (octet & 0x80)) octets[count++] = 0x00;
    octets[count++] = octet;
  }
  m_bstrValue.assign(reinterpret_cast<const char*>(octets), count);
}

int X680INTEGER::setUnsigned(const char* bytes, int length) {
  if (bytes == nullptr || length <= 0) {
    m_bstrValue.setString(nullptr);
    return 0;
  }
  BString value;
  if (static_cast<unsigned char>(bytes[0]) & 0x80) value.append("\0", 1);
  value.append(bytes, length);
  m_bstrValue = std::move(value);
  return 0;
}

// Example: 00 FF gives FF and 0; FF 01 gives 01 and -1; a one-octet value is copied whole.
int X680INTEGER::getUnsigned(BString& out, bool keepSign) {
  out.setString(nullptr);
  const int count = m_bstrValue.m_nLength;
  if (count <= 0) return 0;
  const auto first = static_cast<unsigned char>(m_bstrValue.m_pData[0]);
  if (!keepSign && count > 1 && (first == 0x00 || first == 0xFF)) {
    out.assign(m_bstrValue.m_pData + 1, count - 1);
  } else {
    out.assign(m_bstrValue);
  }
  return (first & 0x80) ? -1 : 0;
}
