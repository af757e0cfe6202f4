#include "X680/X680UTF8STRING.h"

#include <string>

int X680UTF8STRING::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680UTF8STRING",
                           "Tag(%0x2d) is not X680_TAG_UTF8STRING");
}

BString& X680UTF8STRING::toUTF16LE() {
  m_bstrOutput.setString(nullptr);
  const auto* value = reinterpret_cast<const unsigned char*>(m_bstrValue.m_pData);
  const int length = value == nullptr ? 0 : m_bstrValue.m_nLength;
  // Gathered whole before one copy into the BString, whose every append
  // copies all it holds: unit by unit, a long value took quadratic time.
  std::string units;
  units.reserve(static_cast<std::size_t>(length) * 2);
  for (int i = 0; i < length; ++i) {
    char unit[2] = {'?', 0};
    if (value[i] < 0x80) {
      unit[0] = static_cast<char>(value[i]);
    } else if ((value[i] & 0xF0) == 0xE0 && i + 2 < length && (value[i + 1] & 0xC0) == 0x80 &&
               (value[i + 2] & 0xC0) == 0x80) {
      const unsigned codePoint =
          ((value[i] & 0x0Fu) << 12) | ((value[i + 1] & 0x3Fu) << 6) | (value[i + 2] & 0x3Fu);
      if (codePoint >= 0xAC00 && codePoint <= 0xD7A3) {  // Hangul syllables
        unit[0] = static_cast<char>(codePoint & 0xFF);
        unit[1] = static_cast<char>(codePoint >> 8);
        i += 2;
      }
    }
    units.append(unit, 2);
  }
  m_bstrOutput.assign(units.data(), static_cast<int>(units.size()));
  return m_bstrOutput;
}
