// ASN1GeneralNames: GeneralNames, a SEQUENCE OF GeneralName kept encoded in m_SEQ.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1GeneralNames : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SEQ").
  int parseX680Object(const BString& der);
  // The encoding of general name `index`; error code 1 when out of range.
  BString& get(int index);

  X680SEQUENCE m_SEQ;
};
