// ASN1PKIFreeText: PKIFreeText (RFC 4210 5.1.1), a SEQUENCE OF UTF8String.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1PKIFreeText : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SEQ").
  int parseX680Object(const BString& der);
  // The UTF-8 octets of text `index` (from 0), unconverted. Error code 1
  // (no such text) or 2 (not a UTF8String).
  BString& get(int index);

  X680SEQUENCE m_SEQ;
};
