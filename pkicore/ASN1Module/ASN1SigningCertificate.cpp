/*
 * Decodes SigningCertificate as a SEQUENCE whose first component, certs, must be a SEQUENCE and is
 * kept encoded. The second component, policies, is taken only when it is a SEQUENCE. Components
 * after it are not checked. getESSCertID returns the first encoded element of certs.
 */
#include "ASN1Module/ASN1SigningCertificate.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1SigningCertificate::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_policyInfo);
  ASN1SequenceReader in(*this, __FILE__, "ASN1SigningCertificate");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 1) return in.fail(__LINE__, 2, "asnSeq", "At least 1 components are required.");
  if (const int step = in.expect(0, -X680_TAG_SEQUENCE, m_essCertID, __LINE__, 3, 4, 5,
                                 "m_essCertID", "certs component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  int position = 1;
  return in.optional(position, -X680_TAG_SEQUENCE, m_policyInfo, __LINE__, 6, 7, "m_policyInfo",
                     m_ucPresence, kPoliciesPresent);
}

BString& ASN1SigningCertificate::getESSCertID() { return m_essCertID.getComponent(0); }
