// ASN1Validity: Validity (RFC 5280 4.1.2.5), notBefore and notAfter.
#pragma once

#include "ASN1Module/ASN1Time.h"

class ASN1Validity : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 6.
  int parseX680Object(const BString& der);

  ASN1Time m_notBefore;
  ASN1Time m_notAfter;
};
