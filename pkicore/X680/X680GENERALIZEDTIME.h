// X680GENERALIZEDTIME: a GeneralizedTime. The one-argument decoder is the
// plain element decoding; the checked decoder takes a report flag.
#pragma once

#include <cstdint>

#include "X680/X680OBJECT.h"

class X680GENERALIZEDTIME : public X680OBJECT {
 public:
  static constexpr int kMaxFractionDigits = 9;  // what m_nFraction can hold

  X680GENERALIZEDTIME() : X680OBJECT(X680_TAG_GENERALIZEDTIME) {}
  using X680OBJECT::parseX680Object;
  using X680OBJECT::setValue;
  // 0 with the value replaced, or 1 (value unchanged) when checkGMTTime refuses the text.
  int setValue(const char* text, int length) override;
  // The checked decoder: 0, 1 (element), 2 (tag) or 3 (time check).
  virtual int parseX680Object(const BString& bsData, int report);

  // Accepts YYYYMMDDhhmmssZ and YYYYMMDDhhmmss.fZ (1 to 9 fraction digits) and
  // sets m_time and m_nFraction. A time before 1970 fails with 9 when
  // `report` is set and gives m_time -1 otherwise. Returns 0 or the step 1 to 9.
  int checkGMTTime(const char* text, int length, int report);

  std::int64_t m_time = -1;  // seconds since 1970-01-01 00:00:00 UTC; -1 when none
  std::int32_t m_nFraction = 0;
};
