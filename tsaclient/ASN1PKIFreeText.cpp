/*
 * Decodes a PKIFreeText into the list held in m_SEQ and returns one text at a time. Each element's
 * UTF8String is unwrapped to its raw octets in the shared output buffer.
 */
#include "tsaclient/ASN1PKIFreeText.h"

#include "ASN1Module/ASN1Structure.h"
#include "X680/X680UTF8STRING.h"

namespace {
const char kClassName[] = "ASN1PKIFreeText";
}

int ASN1PKIFreeText::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SEQ, der, __FILE__, __LINE__, kClassName, "m_SEQ");
}

BString& ASN1PKIFreeText::get(int index) {
  getListElement(*this, m_SEQ, index, __FILE__, __LINE__, kClassName, "m_SEQ");
  // When the lookup fails, its error code stays set and the output is returned as the lookup left
  // it.
  if (m_nErrorCode > 0) return m_bstrOutput;
  X680UTF8STRING asnUTF8Str;
  if (asnUTF8Str.parseX680Object(m_bstrOutput) != 0) {
    setError(__FILE__, __LINE__, kClassName, "get", "asnUTF8Str", 2,
             asnUTF8Str.m_bstrErrorText.getString());
    m_nErrorCode = 2;
    return m_bstrOutput;
  }
  // On success the output holds only the value octets, replacing the element's DER.
  m_bstrOutput.assign(asnUTF8Str.m_bstrValue);
  return m_bstrOutput;
}
