// ASN1DHPublicKey: a Diffie-Hellman public value y with the X9.42 domain
// parameters p, g, q of its algorithm parameters.
#pragma once

#include <memory>

#include "ASN1Module/ASN1DomainParameters.h"
#include "X680/X680INTEGER.h"

class ASN1DHPublicKey : public ASN1ErrorBase {
 public:
  // Decodes DomainParameters into a new m_domainParameters and copies p, g
  // and q out of it; 0 or the failing step 1 to 4.
  int setParam(const BString& der);
  // Decodes the INTEGER y; 0 or 1.
  int setKey(const BString& der);
  // SEQUENCE { m_p, m_g, m_q, m_y } in the result string.
  BString& makeX680Object();

  std::unique_ptr<ASN1DomainParameters> m_domainParameters;  // from setParam
  X680INTEGER m_p;
  X680INTEGER m_g;
  X680INTEGER m_q;
  X680INTEGER m_y;
};
