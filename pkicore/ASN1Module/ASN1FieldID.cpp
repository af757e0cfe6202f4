/*
 * Decodes a field ID of exactly two components: the field type OID, then the parameters, copied as
 * their whole encoding without being decoded (step 6 on failure).
 */
#include "ASN1Module/ASN1FieldID.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1FieldID::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, "ASN1FieldID");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of component is not 2.");
  if (const int step = in.expect(0, -X680_TAG_OID, m_fieldType, __LINE__, 3, 4, 5, "m_fieldType",
                                 "fieldType component is not X680_TAG_OID.")) {
    return step;
  }
  return in.copy(1, m_parameters, __LINE__, 6);
}
