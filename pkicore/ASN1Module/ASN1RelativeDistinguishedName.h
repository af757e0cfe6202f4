// ASN1RelativeDistinguishedName: a SET OF AttributeTypeAndValue kept encoded in m_SET.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SET.h"

class ASN1RelativeDistinguishedName : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SET"; the SET tag 17 is required).
  int parseX680Object(const BString& der);
  // The encoding of attribute `index`; error code 1 when out of range.
  BString& get(int index);

  X680SET m_SET;
};
