// ASN1Curve: Curve (X9.62), the coefficients a and b and an optional seed.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680BITSTRING.h"
#include "X680/X680OCTETSTRING.h"

class ASN1Curve : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kSeedPresent = 0x01;

  // 0 or the failing step 1 to 10.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  X680OCTETSTRING m_FieldElement_a;
  X680OCTETSTRING m_FieldElement_b;
  X680BITSTRING m_seed;
};
