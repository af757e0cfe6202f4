/*
 * Keeps a SEQUENCE of encoded extensions in m_SEQ and hands parsing, indexed access and
 * re-encoding to the shared list helpers.
 */
#include "ASN1Module/ASN1Extensions.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1Extensions::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SEQ, der, __FILE__, __LINE__, "ASN1Extensions", "m_SEQ");
}

BString& ASN1Extensions::get(int index) {
  return getListElement(*this, m_SEQ, index, __FILE__, __LINE__, "ASN1Extensions", "m_SEQ");
}

BString& ASN1Extensions::makeX680Object() {
  return makeListOf(*this, m_SEQ, __FILE__, __LINE__, "ASN1Extensions", "m_SEQ");
}
