// X680BOOLEAN: a BOOLEAN; its value (not checked) is read through getValue.
#pragma once

#include "X680/X680OBJECT.h"

class X680BOOLEAN : public X680OBJECT {
 public:
  X680BOOLEAN() : X680OBJECT(X680_TAG_BOOLEAN) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;
};
