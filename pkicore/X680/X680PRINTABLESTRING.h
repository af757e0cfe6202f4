// X680PRINTABLESTRING: a PrintableString. Decoding accepts any octets; setting a value checks the
// character set.
#pragma once

#include "X680/X680OBJECT.h"

class X680PRINTABLESTRING : public X680OBJECT {
 public:
  X680PRINTABLESTRING() : X680OBJECT(X680_TAG_PRINTABLESTRING) {}
  using X680OBJECT::setValue;
  // 0 with the value replaced, or 1 (value unchanged) when an octet is not printable.
  int setValue(const char* text, int length) override;
  int parseX680Object(const BString& bsData) override;
};

// True for the characters of a PrintableString: letters, digits and space '()+,-./:=?
bool isPrintableStringCharacter(unsigned char c);
