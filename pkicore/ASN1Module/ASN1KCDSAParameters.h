// ASN1KCDSAParameters: the KCDSA domain parameters p, q, g with the optional
// j, seed and count.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680INTEGER.h"
#include "X680/X680OCTETSTRING.h"

class ASN1KCDSAParameters : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kJPresent = 0x01;
  static constexpr std::uint8_t kSeedPresent = 0x02;
  static constexpr std::uint8_t kCountPresent = 0x04;

  // 0 or the failing step 1 to 17.
  int parseX680Object(const BString& der);
  // SEQUENCE { p, q, g, and j, seed, count when present } in the result string.
  BString& makeX680Object();
  // p, q and g as unsigned big-endian octets; error code 1 when negative.
  BString& getOddPrime();
  BString& getFactor();
  BString& getGenerator();

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_p;
  X680INTEGER m_q;
  X680INTEGER m_g;
  X680INTEGER m_j;
  X680OCTETSTRING m_seed;
  X680INTEGER m_count;
};
