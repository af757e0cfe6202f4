// X680T61STRING: a T61String (TeletexString), octets as received.
#pragma once

#include "X680/X680OBJECT.h"

class X680T61STRING : public X680OBJECT {
 public:
  X680T61STRING() : X680OBJECT(X680_TAG_T61STRING) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;
};
