// ASN1SignerInfo: SignerInfo (RFC 5652 5.3). The attribute sets are kept as
// universal SETs, so m_signedAttrs.makeX680Object() gives the bytes that the
// message digest and the signature cover.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "ASN1Module/ASN1Attributes.h"
#include "ASN1Module/ASN1SignerIdentifier.h"
#include "X680/X680INTEGER.h"
#include "X680/X680OCTETSTRING.h"

class ASN1SignerInfo : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kSignedAttrsPresent = 0x01;
  static constexpr std::uint8_t kUnsignedAttrsPresent = 0x02;

  ASN1SignerInfo() = default;
  // Decodes `der` at once; the result is the error code.
  explicit ASN1SignerInfo(const BString& der);

  // 0 or the failing step 1 to 20.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_version;
  ASN1SignerIdentifier m_sid;
  ASN1AlgorithmIdentifier m_digestAlgorithm;
  ASN1Attributes m_signedAttrs;  // [0] IMPLICIT
  ASN1AlgorithmIdentifier m_signatureAlgorithm;
  X680OCTETSTRING m_signature;
  ASN1Attributes m_unsignedAttrs;  // [1] IMPLICIT
};
