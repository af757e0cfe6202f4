// ASN1DomainParameters: DomainParameters (X9.42, RFC 3279 2.3.3) of a
// Diffie-Hellman key: p, g, q, and the optional j and validation parameters.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1ValidationParms.h"
#include "X680/X680INTEGER.h"

class ASN1DomainParameters : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kJPresent = 0x01;
  static constexpr std::uint8_t kValidationParmsPresent = 0x02;

  // 0 or the failing step 1 to 15.
  int parseX680Object(const BString& der);
  // p, g and q as unsigned big-endian octets; error code 1 when negative.
  BString& getOddPrime();
  BString& getGenerator();
  BString& getFactor();

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_p;
  X680INTEGER m_g;
  X680INTEGER m_q;
  X680INTEGER m_j;
  ASN1ValidationParms m_validationParms;
};
