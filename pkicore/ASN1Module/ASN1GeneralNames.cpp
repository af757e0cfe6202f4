/*
 * Decodes GeneralNames into a list of encoded elements and returns each element's encoding by
 * index.
 */
#include "ASN1Module/ASN1GeneralNames.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1GeneralNames::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SEQ, der, __FILE__, __LINE__, "ASN1GeneralNames", "m_SEQ");
}

BString& ASN1GeneralNames::get(int index) {
  return getListElement(*this, m_SEQ, index, __FILE__, __LINE__, "ASN1GeneralNames", "m_SEQ");
}
