// ASN1Attribute: Attribute (RFC 5652 5.3), the type and its SET of values.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "X680/X680SET.h"

class ASN1Attribute : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 7.
  int parseX680Object(const BString& der);
  // The type as blank-separated OID text; error code 1 when unreadable.
  BString& getAttrType();

  X680OBJECTIDENTIFIER m_attrType;
  X680SET m_attrValues;  // the values stay encoded in its element list
};
