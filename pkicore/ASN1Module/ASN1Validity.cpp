/*
 * Decodes a two-component SEQUENCE into notBefore and notAfter, each an ASN1Time that accepts
 * UTCTime or GeneralizedTime; steps 3-4 and 5-6 belong to them.
 */
#include "ASN1Module/ASN1Validity.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1Validity::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, "ASN1Validity");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  if (const int step = in.decode(0, m_notBefore, __LINE__, 3, 4, "m_notBefore")) return step;
  return in.decode(1, m_notAfter, __LINE__, 5, 6, "m_notAfter");
}
