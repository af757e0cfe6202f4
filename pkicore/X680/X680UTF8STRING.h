// X680UTF8STRING: a UTF8String, UTF-8 octets as received.
#pragma once

#include "X680/X680OBJECT.h"

class X680UTF8STRING : public X680OBJECT {
 public:
  X680UTF8STRING() : X680OBJECT(X680_TAG_UTF8STRING) {}
  using X680OBJECT::setValue;
  // The value as two-octet little-endian units in m_bstrOutput: ASCII and
  // Hangul syllables (U+AC00..U+D7A3) as themselves, every other octet as '?'.
  BString& toUTF16LE();
  int parseX680Object(const BString& bsData) override;
};
