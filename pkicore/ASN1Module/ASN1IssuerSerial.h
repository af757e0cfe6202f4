// ASN1IssuerSerial: IssuerSerial (RFC 2634 5.4.1), the issuer as general
// names, the serial number and the optional issuerUID.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1GeneralNames.h"
#include "X680/X680BITSTRING.h"
#include "X680/X680INTEGER.h"

class ASN1IssuerSerial : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kIssuerUIDPresent = 0x01;

  // 0 or the failing step 1 to 10.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  ASN1GeneralNames m_issuer;
  X680INTEGER m_serialNumber;
  X680BITSTRING m_issuerUID;
};
