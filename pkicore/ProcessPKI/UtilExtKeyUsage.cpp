/*
 * Decodes an ExtKeyUsageSyntax and scans its purpose OIDs for id-kp-timeStamping, recording any
 * failure through setError and returning its step.
 */
#include "ProcessPKI/UtilExtKeyUsage.h"

#include "ASN1Module/ASN1ExtKeyUsageSyntax.h"
#include "ProcessPKI/UtilOids.h"

namespace {
constexpr const char* kClass = "UtilExtKeyUsage";
}

int UtilExtKeyUsage::parseExtKeyUsage(const BString& der, int& timeStamping) {
  ASN1ExtKeyUsageSyntax extKeyUsage;
  if (extKeyUsage.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClass, "parseExtKeyUsage", "extKeyUsage", 1,
             extKeyUsage.m_bstrErrorText.getString());
    return 1;
  }
  // Set only after decoding succeeds, so on error 1 the caller's value is untouched. On error 2 it
  // is 0, because the scan stops at the first match.
  timeStamping = 0;
  for (int i = 0; i < extKeyUsage.m_SEQ.m_nComponentCount; ++i) {
    const BString purpose(extKeyUsage.get(i));
    if (extKeyUsage.m_nErrorCode != 0) {
      setError(__FILE__, __LINE__, kClass, "parseExtKeyUsage", "extKeyUsage", 2,
               extKeyUsage.m_bstrErrorText.getString());
      return 2;
    }
    if (purpose.equals(oid::kTimeStamping)) {
      timeStamping = 1;
      break;
    }
  }
  return 0;
}
