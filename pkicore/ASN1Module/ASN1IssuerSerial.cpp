/*
 * Decodes IssuerSerial from a SEQUENCE of at least two components: the issuer as general names,
 * then the serial INTEGER, then an optional BIT STRING issuerUID whose presence is recorded in
 * m_ucPresence.
 */
#include "ASN1Module/ASN1IssuerSerial.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1IssuerSerial::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  // Cleared so that an issuerUID from an earlier decoding cannot survive when the new encoding
  // omits it.
  resetMember(m_issuerUID);
  ASN1SequenceReader in(*this, __FILE__, "ASN1IssuerSerial");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 2) return in.fail(__LINE__, 2, "nCount", "At least 2 component is required.");
  if (const int step = in.expect(0, -X680_TAG_SEQUENCE, m_issuer, __LINE__, 3, 4, 5, "m_issuer",
                                 "issuer is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_INTEGER, m_serialNumber, __LINE__, 6, 7, 8,
                                 "m_serialNumber", "serialNumber is not X680_TAG_INTEGER.")) {
    return step;
  }
  int position = 2;
  return in.optional(position, -X680_TAG_BITSTRING, m_issuerUID, __LINE__, 9, 10, "m_issuerUID",
                     m_ucPresence, kIssuerUIDPresent);
}
