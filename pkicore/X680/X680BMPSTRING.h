// X680BMPSTRING: a BMPString, big-endian two-octet units as received.
#pragma once

#include "X680/X680OBJECT.h"

class X680BMPSTRING : public X680OBJECT {
 public:
  X680BMPSTRING() : X680OBJECT(X680_TAG_BMPSTRING) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;
};
