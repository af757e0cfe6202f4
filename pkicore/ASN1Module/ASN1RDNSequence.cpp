/*
 * Holds a distinguished name as encoded RDNs; the DER constructor decodes at once and keeps the
 * result in m_nErrorCode.
 */
#include "ASN1Module/ASN1RDNSequence.h"

#include "ASN1Module/ASN1Structure.h"

ASN1RDNSequence::ASN1RDNSequence(const BString& der) { m_nErrorCode = parseX680Object(der); }

int ASN1RDNSequence::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SEQ, der, __FILE__, __LINE__, "ASN1RDNSequence", "m_SEQ");
}

BString& ASN1RDNSequence::get(int index) {
  return getListElement(*this, m_SEQ, index, __FILE__, __LINE__, "ASN1RDNSequence", "m_SEQ");
}
