/*
 * Decodes explicit elliptic-curve parameters. Version, field, curve, base and order are required
 * in that order: version is an INTEGER, field and curve are SEQUENCEs decoded into their own
 * objects, and base and order are INTEGERs. An optional INTEGER cofactor is flagged by
 * kCofactorPresent.
 */
#include "ASN1Module/ASN1ECParameters.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1ECParameters::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_cofactor);
  ASN1SequenceReader in(*this, __FILE__, "ASN1ECParameters");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Five components are required, and fewer fail as step 2. Each later check and decode takes
  // three step numbers, up to 17 for order.
  if (in.count() < 5) return in.fail(__LINE__, 2, "nCount", "At least 5 components are required.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_version, __LINE__, 3, 4, 5, "m_version",
                                 "version component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_SEQUENCE, m_fieldID, __LINE__, 6, 7, 8, "m_fieldID",
                                 "fieldID component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(2, -X680_TAG_SEQUENCE, m_curve, __LINE__, 9, 10, 11, "m_curve",
                                 "curve component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(3, -X680_TAG_INTEGER, m_base, __LINE__, 12, 13, 14, "m_base",
                                 "base component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(4, -X680_TAG_INTEGER, m_order, __LINE__, 15, 16, 17, "m_order",
                                 "order component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  // The cofactor, when present, is the sixth component.
  int position = 5;
  return in.optional(position, -X680_TAG_INTEGER, m_cofactor, __LINE__, 18, 19, "m_cofactor",
                     m_ucPresence, kCofactorPresent);
}
