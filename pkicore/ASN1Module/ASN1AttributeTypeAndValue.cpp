/*
 * Decodes one name attribute: an OID type followed by a value of any type, kept with its tag and
 * length.
 */
#include "ASN1Module/ASN1AttributeTypeAndValue.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1AttributeTypeAndValue";
}

int ASN1AttributeTypeAndValue::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  // Exactly two components are required, and a third fails the whole attribute with step 2.
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  in.recordTagging();
  if (const int step = in.expect(0, -X680_TAG_OID, m_type, __LINE__, 3, 4, 5, "m_type",
                                 "First component is not X680_TAG_OID.")) {
    return step;
  }
  // The value's tag is not checked, so a PrintableString, a UTF8String or any other element is
  // kept as it stands.
  return in.copy(1, m_value, __LINE__, 6);
}

BString& ASN1AttributeTypeAndValue::getType() {
  const BString& oid = m_type.getOID();
  return deliver(*this, oid, m_type.m_nErrorCode, m_type.m_bstrErrorText, __FILE__, __LINE__,
                 kClassName, "getType", "m_type");
}
