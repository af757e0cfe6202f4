// ASN1AttributeTypeAndValue: one attribute of a name; the value is kept as its whole encoding.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1AttributeTypeAndValue : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 6.
  int parseX680Object(const BString& der);
  // The type as blank-separated OID text; error code 1 when it cannot be read.
  BString& getType();

  X680OBJECTIDENTIFIER m_type;
  BString m_value;
};
