// ASN1ValidationParms: ValidationParms (X9.42), the seed and pgenCounter.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680BITSTRING.h"
#include "X680/X680INTEGER.h"

class ASN1ValidationParms : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);

  X680BITSTRING m_seed;
  X680INTEGER m_pgenCounter;
};
