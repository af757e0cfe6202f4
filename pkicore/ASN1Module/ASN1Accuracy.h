// ASN1Accuracy: Accuracy (RFC 3161 2.4.2), seconds, [0] millis and [1]
// micros, each optional; the ranges are not checked.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680INTEGER.h"

class ASN1Accuracy : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kSecondsPresent = 0x01;
  static constexpr std::uint8_t kMillisPresent = 0x02;
  static constexpr std::uint8_t kMicrosPresent = 0x04;

  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_seconds;
  X680INTEGER m_millis;  // [0] IMPLICIT
  X680INTEGER m_micros;  // [1] IMPLICIT
};
