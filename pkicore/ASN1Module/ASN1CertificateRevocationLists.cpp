/*
 * Wraps a SET of encoded revocation lists held in m_SET. Parsing, reading one list by index and
 * re-encoding all go to the shared list helpers, which get the class and member names for their
 * error text.
 */
#include "ASN1Module/ASN1CertificateRevocationLists.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1CertificateRevocationLists";
}

// Fills m_SET from the SET's encoding.
int ASN1CertificateRevocationLists::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SET, der, __FILE__, __LINE__, kClassName, "m_SET");
}

BString& ASN1CertificateRevocationLists::getCertificateRevocationList(int index) {
  return getListElement(*this, m_SET, index, __FILE__, __LINE__, kClassName, "m_SET",
                        "getCertificateRevocationList");
}

BString& ASN1CertificateRevocationLists::makeX680Object() {
  return makeListOf(*this, m_SET, __FILE__, __LINE__, kClassName, "m_SET");
}
