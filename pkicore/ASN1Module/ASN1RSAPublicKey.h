// ASN1RSAPublicKey: RSAPublicKey (RFC 8017 A.1.1), modulus and public exponent.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680INTEGER.h"

class ASN1RSAPublicKey : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);
  // SEQUENCE { m_modulus, m_publicExponent } in the result string.
  BString& makeX680Object();
  // The modulus as unsigned big-endian octets; error code 1 when negative.
  BString& getModulus();

  std::int32_t m_nKeyLength = 0;  // bits of the modulus as an unsigned number
  X680INTEGER m_modulus;
  X680INTEGER m_publicExponent;
};
