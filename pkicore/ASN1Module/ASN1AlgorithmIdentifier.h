// ASN1AlgorithmIdentifier: AlgorithmIdentifier (RFC 5280 4.1.1.2), the
// algorithm's OID and its parameters kept as their whole encoding.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1AlgorithmIdentifier : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kParametersPresent = 0x01;

  // 0 or the failing step 1 to 5.
  int parseX680Object(const BString& der);
  // The OID as blank-separated text; error code 1 when it cannot be read.
  BString& getAlgorithm();
  // The DER. Parameters left empty are written as NULL, except for the
  // algorithms whose identifiers carry none (ECDSA, ML-DSA).
  BString& makeX680Object();

  std::uint8_t m_ucPresence = 0;
  X680OBJECTIDENTIFIER m_algorithm;
  BString m_parameters;
};
