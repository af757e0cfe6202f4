// ASN1ExtKeyUsageSyntax: ExtKeyUsageSyntax, a SEQUENCE OF KeyPurposeId kept encoded in m_SEQ.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1ExtKeyUsageSyntax : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SEQ").
  int parseX680Object(const BString& der);
  // Purpose `index` as blank-separated OID text; error code 1 (index), 2
  // (not an OBJECT IDENTIFIER) or 3 (unreadable OID).
  BString& get(int index);

  X680SEQUENCE m_SEQ;
};
