/*
 * Decodes a BIT STRING through the shared tag check and splits its contents into the unused-bits
 * octet and the bits.
 */
#include "X680/X680BITSTRING.h"

int X680BITSTRING::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680BITSTRING",
                           "TagType(%d) is not X680_TAG_BITSTRING");
}

BString& X680BITSTRING::getBitString(int& unusedBits) {
  m_nErrorCode = 0;
  m_bstrOutput.setString(nullptr);
  unusedBits = 0;
  if (m_bstrValue.m_nLength <= 0 || m_bstrValue.m_pData == nullptr) {
    setError(__FILE__, __LINE__, "X680BITSTRING", "getBitString", "m_bstrValue", 1,
             "X680BITSTRING Format Error(Length = 0)");
    m_nErrorCode = 1;
    return m_bstrOutput;
  }
  // Example: contents 03 A0 give unusedBits 3 and output A0.
  unusedBits = static_cast<unsigned char>(m_bstrValue.m_pData[0]);
  m_bstrOutput.assign(m_bstrValue.m_pData + 1, m_bstrValue.m_nLength - 1);
  return m_bstrOutput;
}
