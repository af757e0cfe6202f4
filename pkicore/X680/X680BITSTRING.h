// X680BITSTRING: a BIT STRING; its value is the unused-bits octet followed by the bits.
#pragma once

#include "X680/X680OBJECT.h"

class X680BITSTRING : public X680OBJECT {
 public:
  X680BITSTRING() : X680OBJECT(X680_TAG_BITSTRING) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;

  // The octets after the unused-bits octet, in m_bstrOutput; `unusedBits`
  // receives that octet (not checked, not masked). An empty value sets
  // m_nErrorCode 1.
  BString& getBitString(int& unusedBits);
};
