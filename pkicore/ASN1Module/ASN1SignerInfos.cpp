/*
 * Treats SignerInfos as a list of encoded elements through the shared list helpers, which record
 * its tagging on decoding and reapply it on encoding.
 */
#include "ASN1Module/ASN1SignerInfos.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1SignerInfos";
}

int ASN1SignerInfos::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SET, der, __FILE__, __LINE__, kClassName, "m_SET");
}

BString& ASN1SignerInfos::getSignerInfo(int index) {
  return getListElement(*this, m_SET, index, __FILE__, __LINE__, kClassName, "m_SET",
                        "getSignerInfo");
}

BString& ASN1SignerInfos::makeX680Object() {
  return makeListOf(*this, m_SET, __FILE__, __LINE__, kClassName, "m_SET");
}
