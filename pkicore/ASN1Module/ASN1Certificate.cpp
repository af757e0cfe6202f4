/*
 * Decodes a Certificate SEQUENCE of exactly three components, checking each one's universal tag
 * and decoding it into its member.
 */
#include "ASN1Module/ASN1Certificate.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1Certificate::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, "ASN1Certificate");
  if (!in.open(der, __LINE__)) return 1;
  // A trailing fourth component fails with step 2 rather than being ignored.
  if (in.count() != 3) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 3.");
  in.recordTagging();
  if (const int step =
          in.expect(0, -X680_TAG_SEQUENCE, m_tbsCertificate, __LINE__, 3, 4, 5, "m_tbsCertificate",
                    "tbsCertificate component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_SEQUENCE, m_signatureAlgorithm, __LINE__, 6, 7, 8,
                                 "m_signatureAlgorithm",
                                 "signatureAlgorithm component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  // Each component has its own three step numbers, so steps 9 to 11 point to the signature BIT
  // STRING.
  return in.expect(2, -X680_TAG_BITSTRING, m_signature, __LINE__, 9, 10, 11, "m_signature",
                   "signature component is not X680_TAG_BITSTRING.");
}
