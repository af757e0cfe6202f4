// ASN1TimeStampReq: TimeStampReq (RFC 3161 2.4.1), encoder side.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1Extensions.h"
#include "ASN1Module/ASN1MessageImprint.h"
#include "X680/ASN1ErrorBase.h"
#include "X680/X680BOOLEAN.h"
#include "X680/X680INTEGER.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1TimeStampReq : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kReqPolicyPresent = 0x01;
  static constexpr std::uint8_t kNoncePresent = 0x02;
  static constexpr std::uint8_t kCertReqPresent = 0x04;
  static constexpr std::uint8_t kExtensionsPresent = 0x08;

  // Takes the imprint through its DER: 0, 1 (it does not encode) or 2.
  int setMessageImprint(ASN1MessageImprint& imprint);
  // The DER; error code 1 to 7 names the member that failed.
  BString& makeX680Object();

  X680INTEGER m_version;
  ASN1MessageImprint m_messageImprint;
  X680OBJECTIDENTIFIER m_reqPolicy;
  X680INTEGER m_nonce;
  X680BOOLEAN m_certReq;
  ASN1Extensions m_extensions;  // [0] IMPLICIT
  std::uint8_t m_ucPresence = 0;
};
