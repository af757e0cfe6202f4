// ASN1Attributes: Attributes, a SET OF Attribute kept encoded in m_SET.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SET.h"

class ASN1Attributes : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SET").
  int parseX680Object(const BString& der);
  // The encoding of attribute `index`; error code 1 when out of range.
  BString& get(int index);
  // The SET's DER with the recorded tagging, its elements as received.
  BString& makeX680Object();

  X680SET m_SET;
};
