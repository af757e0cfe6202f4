// ASN1Extensions: Extensions, a SEQUENCE OF Extension kept encoded in m_SEQ.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1Extensions : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SEQ").
  int parseX680Object(const BString& der);
  // The encoding of extension `index`; error code 1 when out of range.
  BString& get(int index);
  // The DER of m_SEQ with the recorded tagging; error code 1 (member "m_SEQ").
  BString& makeX680Object();

  X680SEQUENCE m_SEQ;
};
