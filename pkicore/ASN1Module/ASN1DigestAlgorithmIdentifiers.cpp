/*
 * Parses and re-encodes a SET of digest algorithm identifiers held in m_SET; each call goes to the
 * shared list helpers.
 */
#include "ASN1Module/ASN1DigestAlgorithmIdentifiers.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1DigestAlgorithmIdentifiers";
}

int ASN1DigestAlgorithmIdentifiers::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SET, der, __FILE__, __LINE__, kClassName, "m_SET");
}

BString& ASN1DigestAlgorithmIdentifiers::makeX680Object() {
  return makeListOf(*this, m_SET, __FILE__, __LINE__, kClassName, "m_SET");
}
