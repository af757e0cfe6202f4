/*
 * Decodes an ESSCertID: a certificate hash that must be exactly 20 octets, and an optional
 * issuer-serial SEQUENCE flagged by kIssuerSerialPresent. getCertHash returns the stored hash
 * octets.
 */
#include "ASN1Module/ASN1ESSCertID.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1ESSCertID::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_issuerSerial);
  ASN1SequenceReader in(*this, __FILE__, "ASN1ESSCertID");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 1) return in.fail(__LINE__, 2, "nCount", "At least 1 component is required.");
  if (const int step = in.expect(0, -X680_TAG_OCTETSTRING, m_certHash, __LINE__, 3, 4, 5,
                                 "m_certHash", "certHash component is not X680_TAG_OCTETSTRING.")) {
    return step;
  }
  // The length is checked before the optional member, so a 32-octet hash fails as step 8 and the
  // issuer serial is never read.
  if (m_certHash.getValue().m_nLength != kCertHashLength) {
    return in.fail(__LINE__, 8, "m_certHash", "certHash is not a SHA-1 hash (20 octets).");
  }
  int position = 1;
  return in.optional(position, -X680_TAG_SEQUENCE, m_issuerSerial, __LINE__, 6, 7, "m_issuerSerial",
                     m_ucPresence, kIssuerSerialPresent);
}

BString& ASN1ESSCertID::getCertHash() { return m_certHash.getValue(); }
