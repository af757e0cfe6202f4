// ASN1Time: Time, the CHOICE of UTCTime and GeneralizedTime; only the
// checked time is kept.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"

class ASN1Time : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 4.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucChoice = 0;  // 0 nothing decoded, 1 UTCTime, 2 GeneralizedTime
  std::int64_t m_time = 0;      // seconds since 1970-01-01 00:00:00 UTC
};
