// ASN1CertificateChoices: one element of a CMS certificate SET (RFC 5652
// 10.2.2), the alternative found and the element's whole encoding.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"

class ASN1CertificateChoices : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kCertificate = 1;
  static constexpr std::uint8_t kExtendedCertificate = 2;  // [0]
  static constexpr std::uint8_t kV1AttrCert = 4;           // [1]

  // 0, 1 (not an element) or 2 (an alternative other than the three).
  int parseX680Object(const BString& der);

  std::uint8_t m_ucBitMask = 0;
  BString m_bstrChoice;
};
