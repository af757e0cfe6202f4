#include "X680/X680OCTETSTRING.h"

#include <string>

#include "X680/BerCursor.h"

namespace {
const char kClassName[] = "X680OCTETSTRING";
}

int X680OCTETSTRING::parseX680Object(const BString& bsData) {
  const int result = parseTypedElement(bsData, __FILE__, __LINE__, kClassName,
                                       "TagType(%d)is not X680_TAG_OCTETSTRING");
  if (result != 0) return result;
  if (m_ucConstructed == X680_CONSTRUCTED && extractValue() != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "extractValue", 3,
             m_bstrErrorText.getString());
    return 3;
  }
  return 0;
}

int X680OCTETSTRING::extractValue() {
  const auto* value = reinterpret_cast<const unsigned char*>(m_bstrValue.m_pData);
  BerCursor in(value, value == nullptr ? 0 : static_cast<std::size_t>(m_bstrValue.m_nLength));
  // Gathered whole before one copy into the value: a BString append copies
  // all it holds, so many small segments took quadratic time.
  std::string joined;
  while (in.remaining() > 0) {
    unsigned char identifier = 0;
    in.readByte(identifier);
    if (identifier != X680_TAG_OCTETSTRING) {
      BString message;
      message.printf("TagType(%d)is not X680_TAG_OCTETSTRING", identifier);
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "Value", 1, message.getString());
      return 1;
    }
    // A primitive segment has a definite length that stays inside the value.
    std::uint64_t length = 0;
    if (in.readLength(length) != BerCursor::Length::Definite || length > in.remaining()) {
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "Value", 1,
               "ASN1 Format(Length) Error");
      return 1;
    }
    joined.append(reinterpret_cast<const char*>(in.here()), static_cast<std::size_t>(length));
    in.skip(length);
  }
  m_bstrValue.assign(joined.data(), static_cast<int>(joined.size()));
  m_ucConstructed = 0;  // the joined value is primitive
  return 0;
}
