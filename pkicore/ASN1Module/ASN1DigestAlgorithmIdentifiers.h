// ASN1DigestAlgorithmIdentifiers: DigestAlgorithmIdentifiers, a SET OF AlgorithmIdentifier kept
// encoded in m_SET.
#pragma once

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SET.h"

class ASN1DigestAlgorithmIdentifiers : public ASN1ErrorBase {
 public:
  // 0 or 1 (member "m_SET").
  int parseX680Object(const BString& der);
  // The SET's DER with the recorded tagging, its elements as received.
  BString& makeX680Object();

  X680SET m_SET;
};
