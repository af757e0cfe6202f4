/*
 * Only the outer SEQUENCE is decoded, and each certificate stays encoded in m_SEQ.
 */
#include "ASN1Module/ASN1CaPubs.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1CaPubs::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SEQ, der, __FILE__, __LINE__, "ASN1CaPubs", "m_SEQ");
}
