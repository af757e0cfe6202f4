#include "X680/X680OBJECTIDENTIFIER.h"

#include <utility>

namespace {
const char kClassName[] = "X680OBJECTIDENTIFIER";
const char kFormatError[] = "ASN1 OID Format Error";
}  // namespace

int X680OBJECTIDENTIFIER::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, kClassName,
                           "TagType(%d) is not X680_TAG_OID");
}

BString& X680OBJECTIDENTIFIER::getOID() {
  m_nErrorCode = 0;
  m_bstrOutput.setString(nullptr);
  const auto* value = reinterpret_cast<const unsigned char*>(m_bstrValue.m_pData);
  const int length = value == nullptr ? 0 : m_bstrValue.m_nLength;
  if (length == 0) {
    setError(__FILE__, __LINE__, kClassName, "getOID", "nOID", 2, kFormatError);
    m_nErrorCode = 2;
    return m_bstrOutput;
  }
  int subidentifiers[kMaxSubidentifiers];
  int count = 0;
  for (int offset = 0; offset < length; ++count) {
    // Each subidentifier has at most 4 octets; an unfinished last one fails too.
    const int used = count < kMaxSubidentifiers
                         ? GetHighTag(value + offset, length - offset, subidentifiers[count], false)
                         : 0;
    if (used == 0) {
      setError(__FILE__, __LINE__, kClassName, "getOID", "nOID", 1, kFormatError);
      m_nErrorCode = 1;
      return m_bstrOutput;
    }
    offset += used;
  }
  const int first = subidentifiers[0];
  const int arc0 = first < 40 ? 0 : (first < 80 ? 1 : 2);
  BString text;
  text.printf("%d%c%d", arc0, ' ', first - 40 * arc0);
  for (int i = 1; i < count; ++i) {
    BString arc;
    arc.printf("%c%d", ' ', subidentifiers[i]);
    text.append(arc);
  }
  m_bstrOutput = std::move(text);
  return m_bstrOutput;
}
