// ASN1Extension: Extension (RFC 5280 4.1): extnID, critical DEFAULT FALSE, extnValue.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680BOOLEAN.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "X680/X680OCTETSTRING.h"

class ASN1Extension : public ASN1ErrorBase {
 public:
  ASN1Extension();
  // 0 or the failing step 1 to 11.
  int parseX680Object(const BString& der);
  // The extnID as blank-separated text; error code 1 when it cannot be read.
  BString& getExtensionID();

  X680OBJECTIDENTIFIER m_extnID;
  X680BOOLEAN m_critical;  // one octet 00 unless the encoding says otherwise
  X680OCTETSTRING m_extnValue;
};
