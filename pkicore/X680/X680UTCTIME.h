// X680UTCTIME: a UTCTime whose text is checked when decoded or set.
#pragma once

#include <cstdint>

#include "X680/X680OBJECT.h"

class X680UTCTIME : public X680OBJECT {
 public:
  X680UTCTIME() : X680OBJECT(X680_TAG_UTCTIME) {}
  using X680OBJECT::setValue;
  // 0 with the value replaced, or 1 (value unchanged) when checkUTCTime refuses the text.
  int setValue(const char* text, int length) override;
  // Typed decoding, then the time check (code 3).
  int parseX680Object(const BString& bsData) override;

  // Accepts YYMMDDhhmm[ss]Z and YYMMDDhhmm[ss](+|-)hhmm (years 1950..2049)
  // from 1970 on and sets m_time. Returns 0 or the failing step 1 to 14.
  int checkUTCTime(const char* text, int length);

  std::int64_t m_time = 0;  // seconds since 1970-01-01 00:00:00 UTC
};
