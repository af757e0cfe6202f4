/*
 * Decodes the Time CHOICE. It reads the outer tag once, then parses the same DER again as UTCTime
 * or GeneralizedTime, and keeps only the converted seconds and which alternative matched.
 */
#include "ASN1Module/ASN1Time.h"

#include "X680/X680GENERALIZEDTIME.h"
#include "X680/X680UTCTIME.h"

namespace {
const char kClassName[] = "ASN1Time";
}

int ASN1Time::parseX680Object(const BString& der) {
  // This is reset first, so any failure leaves m_ucChoice at 0; m_time is written only on success
  // and otherwise keeps its earlier value.
  m_ucChoice = 0;
  X680OBJECT asnObj;
  if (asnObj.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 1,
             asnObj.m_bstrErrorText.getString());
    return 1;
  }
  if (asnObj.m_ucPrimitiveTag == X680_TAG_UTCTIME) {
    X680UTCTIME asnUtcTime;
    if (asnUtcTime.parseX680Object(der) != 0) {
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnUtcTime", 2,
               asnUtcTime.m_bstrErrorText.getString());
      return 2;
    }
    m_ucChoice = 1;
    m_time = asnUtcTime.m_time;
    return 0;
  }
  if (asnObj.m_ucPrimitiveTag == X680_TAG_GENERALIZEDTIME) {
    X680GENERALIZEDTIME asnGeneralTime;
    // Flag 1 is the strict mode, which refuses a time before 1970 or beyond the calendar
    // conversion.
    if (asnGeneralTime.parseX680Object(der, 1) != 0) {
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnGeneralTime", 3,
               asnGeneralTime.m_bstrErrorText.getString());
      return 3;
    }
    m_ucChoice = 2;
    m_time = asnGeneralTime.m_time;
    return 0;
  }
  setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 4,
           "Unknown component is chosen.");
  return 4;
}
