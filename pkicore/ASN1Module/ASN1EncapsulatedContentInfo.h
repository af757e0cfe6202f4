// ASN1EncapsulatedContentInfo: EncapsulatedContentInfo (RFC 5652 5.2), the
// content type and the octets of the [0] EXPLICIT OCTET STRING.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "X680/X680OCTETSTRING.h"

class ASN1EncapsulatedContentInfo : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kEContentPresent = 0x01;

  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);
  // The content type as blank-separated OID text; error code 1 when unreadable.
  BString& getContentType();

  std::uint8_t m_ucPresence = 0;
  X680OBJECTIDENTIFIER m_eContentType;
  X680OCTETSTRING m_eContent;  // value: the contents octets, segments joined
};
