// UtilExtKeyUsage: tells whether an extended-key-usage value names time-stamping.
#pragma once

#include "X680/PkiErrorBase.h"

class UtilExtKeyUsage : public PkiErrorBase {
 public:
  // Sets `timeStamping` to 1 when id-kp-timeStamping is among the purposes of
  // the DER ExtKeyUsageSyntax, else 0. Returns 0, 1 (does not decode) or 2
  // (a purpose that is not an OID).
  int parseExtKeyUsage(const BString& der, int& timeStamping);
};
