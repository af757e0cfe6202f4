/*
 * Decodes the EcpkParameters CHOICE by its outer tag. An OBJECT IDENTIFIER becomes m_namedCurve,
 * NULL selects implicitlyCA with no member holding a value, and a SEQUENCE becomes m_ecParameters.
 * m_ucBitMask names the alternative found. The constructor decodes at once and keeps the step
 * number as m_nErrorCode, and getNamedCurve reads the curve OID afterwards.
 */
#include "ASN1Module/ASN1ecpkParameters.h"

#include "ASN1Module/ASN1Structure.h"
#include "X680/X680NULL.h"

namespace {
const char kClassName[] = "ASN1ecpkParameters";
}

ASN1ecpkParameters::ASN1ecpkParameters(const BString& der) { m_nErrorCode = parseX680Object(der); }

int ASN1ecpkParameters::parseX680Object(const BString& der) {
  m_ucBitMask = 0;  // only the member of the alternative found holds a value
  resetMember(m_ecParameters);
  resetMember(m_namedCurve);
  X680OBJECT asnObj;
  if (asnObj.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 1,
             asnObj.m_bstrErrorText.getString());
    return 1;
  }
  switch (asnObj.m_ucPrimitiveTag) {
    case X680_TAG_OID:
      if (m_namedCurve.parseX680Object(der) != 0) {
        setError(__FILE__, __LINE__, kClassName, "parseX680Object", "m_namedCurve", 2,
                 m_namedCurve.m_bstrErrorText.getString());
        return 2;
      }
      m_ucBitMask = kNamedCurve;
      return 0;
    case X680_TAG_NULLTAG: {
      X680NULL asnImplicitlyCA;
      if (asnImplicitlyCA.parseX680Object(der) != 0) {
        setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnImplicitlyCA", 3,
                 asnImplicitlyCA.m_bstrErrorText.getString());
        return 3;
      }
      m_ucBitMask = kImplicitlyCA;
      return 0;
    }
    case X680_TAG_SEQUENCE:
      if (m_ecParameters.parseX680Object(der) != 0) {
        setError(__FILE__, __LINE__, kClassName, "parseX680Object", "m_ecParameters", 4,
                 m_ecParameters.m_bstrErrorText.getString());
        return 4;
      }
      m_ucBitMask = kEcParameters;
      return 0;
    // Any other tag, for example an INTEGER, is step 5 and leaves the mask at 0.
    default:
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 5,
               "Any component does not chosen.");
      return 5;
  }
}

BString& ASN1ecpkParameters::getNamedCurve() {
  const BString& oid = m_namedCurve.getOID();
  // The OID text is passed to deliver together with m_namedCurve's error code and text; if the
  // choice was not kNamedCurve, m_namedCurve is still in the state resetMember left it in.
  return deliver(*this, oid, m_namedCurve.m_nErrorCode, m_namedCurve.m_bstrErrorText, __FILE__,
                 __LINE__, kClassName, "getNamedCurve", "m_namedCurve");
}
