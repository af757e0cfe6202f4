// ASN1ecpkParameters: EcpkParameters (RFC 3279 2.3.5), a CHOICE of explicit
// parameters, a named curve and implicitlyCA.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1ECParameters.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1ecpkParameters : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kEcParameters = 1;
  static constexpr std::uint8_t kNamedCurve = 2;
  static constexpr std::uint8_t kImplicitlyCA = 3;

  // Decodes `der` at once; the result (0 or the failing step 1 to 5) is the error code.
  explicit ASN1ecpkParameters(const BString& der);

  int parseX680Object(const BString& der);
  // The named curve as blank-separated OID text; error code 1 when unreadable.
  BString& getNamedCurve();

  std::uint8_t m_ucBitMask = 0;  // the alternative found; 0 when none
  ASN1ECParameters m_ecParameters;
  X680OBJECTIDENTIFIER m_namedCurve;
};
