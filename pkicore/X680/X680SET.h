// X680SET: a SET, handled exactly like a SEQUENCE (no ordering is checked or applied).
#pragma once

#include "X680/X680SEQUENCE.h"

class X680SET : public X680SEQUENCE {
 public:
  X680SET();
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;
};
