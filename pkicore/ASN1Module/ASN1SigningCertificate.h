// ASN1SigningCertificate: SigningCertificate (RFC 2634 5.4), the certs
// SEQUENCE OF ESSCertID and the optional policies, both kept encoded.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680SEQUENCE.h"

class ASN1SigningCertificate : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kPoliciesPresent = 0x01;

  // 0 or the failing step 1 to 7.
  int parseX680Object(const BString& der);
  // The encoding of the first ESSCertID (the signer's); empty, with the
  // access error in m_essCertID, when certs is empty.
  BString& getESSCertID();

  std::uint8_t m_ucPresence = 0;
  X680SEQUENCE m_essCertID;   // certs
  X680SEQUENCE m_policyInfo;  // policies
};
