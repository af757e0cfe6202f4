// X680OCTETSTRING: an OCTET STRING. A constructed one is joined into one
// primitive value when it is decoded.
#pragma once

#include "X680/X680OBJECT.h"

class X680OCTETSTRING : public X680OBJECT {
 public:
  X680OCTETSTRING() : X680OBJECT(X680_TAG_OCTETSTRING) {}
  using X680OBJECT::setValue;
  // Returns 0, 1 (element), 2 (tag) or 3 (segments cannot be joined).
  int parseX680Object(const BString& bsData) override;

  // Joins the primitive OCTET STRING segments of a constructed value; returns 0 or 1.
  int extractValue();
};
