/*
 * Decodes a RelativeDistinguishedName into a SET of encoded attributes and returns each
 * attribute's encoding by index.
 */
#include "ASN1Module/ASN1RelativeDistinguishedName.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1RelativeDistinguishedName";
}

int ASN1RelativeDistinguishedName::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SET, der, __FILE__, __LINE__, kClassName, "m_SET");
}

BString& ASN1RelativeDistinguishedName::get(int index) {
  return getListElement(*this, m_SET, index, __FILE__, __LINE__, kClassName, "m_SET");
}
