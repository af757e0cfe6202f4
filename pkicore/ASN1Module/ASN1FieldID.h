// ASN1FieldID: FieldID (X9.62), the field type and its parameters kept as
// their whole encoding.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1FieldID : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 6.
  int parseX680Object(const BString& der);

  X680OBJECTIDENTIFIER m_fieldType;
  BString m_parameters;
};
