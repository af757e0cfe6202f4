/*
 * Decodes a user certificate followed by its certification path. Each of the two is checked for a
 * SEQUENCE tag and then decoded into its member, and each failure returns its own step number.
 */
#include "ASN1Module/ASN1Certificates.h"

#include "ASN1Module/ASN1Structure.h"

ASN1Certificates::ASN1Certificates(const BString& der) { m_nErrorCode = parseX680Object(der); }

int ASN1Certificates::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, "ASN1Certificates");
  if (!in.open(der, __LINE__)) return 1;
  // Exactly two components are accepted, so a missing path or any extra element fails here with
  // step 2.
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  in.recordTagging();
  if (const int step =
          in.expect(0, -X680_TAG_SEQUENCE, m_userCertificate, __LINE__, 3, 4, 5,
                    "m_userCertificate", "userCertificate component is not X680_TAG_SEQUENCE")) {
    return step;
  }
  return in.expect(1, -X680_TAG_SEQUENCE, m_certificationPath, __LINE__, 6, 7, 8,
                   "m_certificationPath", "certificationPath component is not X680_TAG_SEQUENCE");
}
