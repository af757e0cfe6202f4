// ASN1X520name: an X.520 name choice and its value; held, never read.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"

class ASN1X520name : public ASN1ErrorBase {
 public:
  std::uint8_t m_ucBitMask = 0;
  BString m_bstrValue;
};
