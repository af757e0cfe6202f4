/*
 * Keeps a certificate SET in m_SET and serves it through the shared list helpers. parseX680Object
 * fills the set, getCertificateChoices reads one element by index, and makeX680Object encodes the
 * set again.
 */
#include "ASN1Module/ASN1CertificateSet.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1CertificateSet";
}

int ASN1CertificateSet::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SET, der, __FILE__, __LINE__, kClassName, "m_SET");
}

BString& ASN1CertificateSet::getCertificateChoices(int index) {
  return getListElement(*this, m_SET, index, __FILE__, __LINE__, kClassName, "m_SET",
                        "getCertificateChoices");
}

BString& ASN1CertificateSet::makeX680Object() {
  return makeListOf(*this, m_SET, __FILE__, __LINE__, kClassName, "m_SET");
}
