// ASN1GeneralName: GeneralName (RFC 5280 4.2.1.6), a CHOICE kept as the
// chosen alternative's whole encoding.
#pragma once

#include <cstdint>

#include "X680/ASN1ErrorBase.h"

class ASN1GeneralName : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kDirectoryName = 5;  // [4] + 1

  // 0 or the failing step 1 to 3. With the object's own tagging set, `der`
  // is an explicit wrapper around the general name.
  int parseX680Object(const BString& der);
  // The directory name as RDN2Str text; error code 1 when it cannot be made.
  BString& getDNformDirectoryName();

  std::uint8_t m_ucBitMask = 0;  // the alternative's tag number + 1; 0 when none
  BString m_bstrName;
};
