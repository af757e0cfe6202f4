/*
 * Wraps a SET OF Attribute in m_SET through the shared list helpers. The elements are not decoded
 * here, and encoding writes them back as received.
 */
#include "ASN1Module/ASN1Attributes.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1Attributes";
}

int ASN1Attributes::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SET, der, __FILE__, __LINE__, kClassName, "m_SET");
}

BString& ASN1Attributes::get(int index) {
  return getListElement(*this, m_SET, index, __FILE__, __LINE__, kClassName, "m_SET", "get");
}

BString& ASN1Attributes::makeX680Object() {
  return makeListOf(*this, m_SET, __FILE__, __LINE__, kClassName, "m_SET");
}
