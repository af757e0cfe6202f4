// ASN1ContentInfo: ContentInfo (RFC 5652 3), the content type and the single
// element inside the [0] EXPLICIT wrapper, kept whole as it arrived.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1ContentInfo : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kContentPresent = 0x01;

  // 0 or the failing step 1 to 10.
  int parseX680Object(const BString& der);
  // The content type as blank-separated OID text; error code 1 when unreadable.
  BString& getContentType();
  // The DER again: content type, then the content inside [0] when present.
  // Error code 1 (content type), 2 (content wrapper) or 3 (sequence).
  BString& makeX680Object();

  std::uint8_t m_ucPresence = 0;
  X680OBJECTIDENTIFIER m_contentType;
  BString m_bstrContent;  // identifier, length and contents octets of the content
};
