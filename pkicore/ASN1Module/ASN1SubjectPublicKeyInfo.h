// ASN1SubjectPublicKeyInfo: SubjectPublicKeyInfo (RFC 5280 4.1.2.7).
#pragma once

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "X680/X680BITSTRING.h"

class ASN1SubjectPublicKeyInfo : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);
  // The key bits without the unused-bits octet; error code 1 when there are none.
  BString& getSubjectPublicKey();
  BString& makeX680Object();

  ASN1AlgorithmIdentifier m_algorithm;
  X680BITSTRING m_subjectPublicKey;
};
