// ASN1DSAPublicKey: a DSA or KCDSA public value y with the Dss-Parms p, q, g
// (RFC 3279 2.3.2) of its algorithm parameters.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680INTEGER.h"

class ASN1DSAPublicKey : public ASN1ErrorBase {
 public:
  // Decodes Dss-Parms ::= SEQUENCE { p, q, g }; 0 or the failing step 1 to 11.
  int setParam(const BString& der);
  // Decodes the INTEGER y; 0 or 1.
  int setKey(const BString& der);
  // SEQUENCE { m_y, m_p, m_q, m_g } in the result string.
  BString& makeX680Object();

  X680INTEGER m_p;
  X680INTEGER m_q;
  X680INTEGER m_g;
  X680INTEGER m_y;
};
