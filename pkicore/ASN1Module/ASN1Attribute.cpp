/*
 * Decodes an Attribute SEQUENCE of exactly two components: a type OID and its SET of values.
 */
#include "ASN1Module/ASN1Attribute.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1Attribute";
}

int ASN1Attribute::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Any count other than two fails with step 2, before either component is looked at.
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  if (const int step = in.expect(0, -X680_TAG_OID, m_attrType, __LINE__, 3, 4, 5, "m_attrType",
                                 "First component is not X680_TAG_OID.")) {
    return step;
  }
  // The values are decoded only as a SET, and each one stays encoded for the caller to read.
  return in.decode(1, m_attrValues, __LINE__, 6, 7, "m_attrValues");
}

BString& ASN1Attribute::getAttrType() {
  const BString& oid = m_attrType.getOID();
  return deliver(*this, oid, m_attrType.m_nErrorCode, m_attrType.m_bstrErrorText, __FILE__,
                 __LINE__, kClassName, "getAttrType", "m_attrType");
}
