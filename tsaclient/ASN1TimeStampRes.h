// ASN1TimeStampRes: TimeStampResp (RFC 3161 2.4.2), the status and, when
// granted, the token as a ContentInfo.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1ContentInfo.h"
#include "X680/ASN1ErrorBase.h"
#include "tsaclient/ASN1PKIStatusInfo.h"

class ASN1TimeStampRes : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kTokenPresent = 0x01;

  // 0 or the failing step 1 to 7; bytes after the SEQUENCE fail step 1. A
  // second component that is not a SEQUENCE is no token and no error.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  ASN1PKIStatusInfo m_status;
  ASN1ContentInfo m_timeStampToken;
};
