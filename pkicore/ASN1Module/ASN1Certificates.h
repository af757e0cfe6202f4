// ASN1Certificates: a user certificate with its certification path,
// SEQUENCE { userCertificate Certificate, certificationPath SEQUENCE OF Certificate }.
#pragma once

#include "ASN1Module/ASN1CaPubs.h"
#include "ASN1Module/ASN1Certificate.h"

class ASN1Certificates : public ASN1ErrorBase {
 public:
  // Decodes `der` at once; the result (0 or the failing step 1 to 8) is the error code.
  explicit ASN1Certificates(const BString& der);

  int parseX680Object(const BString& der);

  ASN1Certificate m_userCertificate;
  ASN1CaPubs m_certificationPath;
};
