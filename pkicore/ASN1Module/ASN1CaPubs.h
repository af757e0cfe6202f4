// ASN1CaPubs: a SEQUENCE OF Certificate kept encoded in m_SEQ.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1CaPubs : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SEQ").
  int parseX680Object(const BString& der);

  X680SEQUENCE m_SEQ;
};
