// ASN1SignerIdentifier: SignerIdentifier (RFC 5652 5.3), a CHOICE of
// issuerAndSerialNumber and [0] subjectKeyIdentifier.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1IssuerAndSerialNumber.h"
#include "X680/X680OCTETSTRING.h"

class ASN1SignerIdentifier : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kIssuerAndSerialNumber = 1;
  static constexpr std::uint8_t kSubjectKeyIdentifier = 2;

  // 0 or the failing step 1 to 4.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucBitMask = 0;  // the alternative; 0 before or after a failed decoding
  ASN1IssuerAndSerialNumber m_issuerAndSerialNumber;
  X680OCTETSTRING m_subjectKeyIdentifier;
};
