/*
 * Decodes an IssuerAndSerialNumber, which must hold the issuer as a SEQUENCE followed by the
 * serial INTEGER. getSerialNumber returns that serial as unsigned octets.
 */
#include "ASN1Module/ASN1IssuerAndSerialNumber.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1IssuerAndSerialNumber";
}

int ASN1IssuerAndSerialNumber::parseX680Object(const BString& der) {
  m_ucPresence = 0;
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (const int step = in.expect(0, -X680_TAG_SEQUENCE, m_issuer, __LINE__, 2, 3, 4, "m_issuer",
                                 "issuer component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  // The issuer bit is set before the serial is read, so it stays set even when decoding the serial
  // fails.
  m_ucPresence |= kIssuerPresent;
  return in.expect(1, -X680_TAG_INTEGER, m_serialNumber, __LINE__, 5, 6, 7, "m_serialNumber",
                   "serialNumber component is not X680_TAG_INTEGER.");
}

BString& ASN1IssuerAndSerialNumber::getSerialNumber() {
  return deliverUnsigned(*this, m_serialNumber, __FILE__, __LINE__, kClassName, "getSerialNumber",
                         "m_serialNumber", nullptr);
}
