// ASN1ESSCertID: ESSCertID (RFC 2634 5.4.1), the SHA-1 hash of a certificate
// and the optional issuer and serial number.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1IssuerSerial.h"
#include "X680/X680OCTETSTRING.h"

class ASN1ESSCertID : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kIssuerSerialPresent = 0x01;
  static constexpr int kCertHashLength = 20;  // SHA-1, the only hash of an ESSCertID

  // 0 or the failing step 1 to 8. A hash of another length than SHA-1's is
  // refused (step 8): a shorter one would match a prefix of any digest.
  int parseX680Object(const BString& der);
  // The hash octets.
  BString& getCertHash();

  std::uint8_t m_ucPresence = 0;
  X680OCTETSTRING m_certHash;
  ASN1IssuerSerial m_issuerSerial;
};
