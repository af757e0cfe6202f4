// ASN1PKIStatusInfo: PKIStatusInfo (RFC 3161 2.4.2), the status of a reply.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680BITSTRING.h"
#include "X680/X680INTEGER.h"
#include "tsaclient/ASN1PKIFreeText.h"

class ASN1PKIStatusInfo : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kStatusStringPresent = 0x01;
  static constexpr std::uint8_t kFailInfoPresent = 0x02;

  // 0 or the failing step 1 to 8. Components of other types are skipped; a
  // status that is not an INTEGER leaves m_status empty.
  int parseX680Object(const BString& der);

  X680INTEGER m_status;
  ASN1PKIFreeText m_statusString;
  X680BITSTRING m_failInfo;
  std::uint8_t m_ucPresence = 0;
};
