// X680NULL: a NULL; its value is not checked, and an empty one encodes as 05 00.
#pragma once

#include "X680/X680OBJECT.h"

class X680NULL : public X680OBJECT {
 public:
  X680NULL() : X680OBJECT(X680_TAG_NULLTAG) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;
};
