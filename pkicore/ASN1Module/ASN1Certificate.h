// ASN1Certificate: Certificate (RFC 5280 4.1), read only.
#pragma once

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "ASN1Module/ASN1TBSCertificate.h"
#include "X680/X680BITSTRING.h"

class ASN1Certificate : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 11.
  int parseX680Object(const BString& der);

  ASN1TBSCertificate m_tbsCertificate;
  ASN1AlgorithmIdentifier m_signatureAlgorithm;
  X680BITSTRING m_signature;
};
