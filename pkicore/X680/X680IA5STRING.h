// X680IA5STRING: an IA5String. Decoding accepts any octets; setting a value accepts 0x20 to 0x7E
// only.
#pragma once

#include "X680/X680OBJECT.h"

class X680IA5STRING : public X680OBJECT {
 public:
  X680IA5STRING() : X680OBJECT(X680_TAG_IA5STRING) {}
  using X680OBJECT::setValue;
  // 0 with the value replaced, or 1 (value unchanged) for an octet outside 0x20..0x7E.
  int setValue(const char* text, int length) override;
  int parseX680Object(const BString& bsData) override;
};
