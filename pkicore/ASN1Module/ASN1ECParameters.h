// ASN1ECParameters: explicit elliptic-curve parameters (X9.62 ECParameters),
// with base and order read as INTEGERs.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1Curve.h"
#include "ASN1Module/ASN1FieldID.h"
#include "X680/X680INTEGER.h"

class ASN1ECParameters : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kCofactorPresent = 0x01;

  // 0 or the failing step 1 to 19.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_version;
  ASN1FieldID m_fieldID;
  ASN1Curve m_curve;
  X680INTEGER m_base;
  X680INTEGER m_order;
  X680INTEGER m_cofactor;
};
