// ASN1IssuerAndSerialNumber: IssuerAndSerialNumber (RFC 5652 10.2.4).
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1RDNSequence.h"
#include "X680/X680INTEGER.h"

class ASN1IssuerAndSerialNumber : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kIssuerPresent = 0x01;

  // 0 or the failing step 1 to 7. An issuer given as NULL is refused (step 4):
  // a serial number alone names no certificate.
  int parseX680Object(const BString& der);
  // The serial number's octets without a leading sign octet; error code 1
  // when the number is negative.
  BString& getSerialNumber();

  std::uint8_t m_ucPresence = 0;
  ASN1RDNSequence m_issuer;
  X680INTEGER m_serialNumber;
};
