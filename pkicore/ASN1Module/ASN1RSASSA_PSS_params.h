// ASN1RSASSA_PSS_params: RSASSA-PSS-params (RFC 4055 3.1). Absent fields stay
// empty; the presence byte tells which were given.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "X680/X680INTEGER.h"

class ASN1RSASSA_PSS_params : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kHashAlgorithmPresent = 0x01;
  static constexpr std::uint8_t kMaskGenAlgorithmPresent = 0x02;
  static constexpr std::uint8_t kSaltLengthPresent = 0x04;
  static constexpr std::uint8_t kTrailerFieldPresent = 0x08;

  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  ASN1AlgorithmIdentifier m_hashAlgorithm;     // [0] EXPLICIT
  ASN1AlgorithmIdentifier m_maskGenAlgorithm;  // [1] EXPLICIT
  X680INTEGER m_saltLength;                    // [2] EXPLICIT
  X680INTEGER m_trailerField;                  // [3] EXPLICIT
};
