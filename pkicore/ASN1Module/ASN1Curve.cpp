/*
 * Decodes an X9.62 curve: two OCTET STRING coefficients, then a BIT STRING seed that may be
 * absent, recorded by kSeedPresent in m_ucPresence.
 */
#include "ASN1Module/ASN1Curve.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1Curve::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_seed);
  ASN1SequenceReader in(*this, __FILE__, "ASN1Curve");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 2) return in.fail(__LINE__, 2, "nCount", "At least 2 comonents are required.");
  if (const int step = in.expect(0, -X680_TAG_OCTETSTRING, m_FieldElement_a, __LINE__, 3, 4, 5,
                                 "m_FieldElement_a", "a component is not X680_TAG_OCTETSTRING.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_OCTETSTRING, m_FieldElement_b, __LINE__, 6, 7, 8,
                                 "m_FieldElement_b", "b component is not X680_TAG_OCTETSTRING.")) {
    return step;
  }
  // The seed can only follow a and b, so it is looked for at index 2. Without it, the presence bit
  // stays cleared from the reset above.
  int position = 2;
  return in.optional(position, -X680_TAG_BITSTRING, m_seed, __LINE__, 9, 10, "m_seed", m_ucPresence,
                     kSeedPresent);
}
