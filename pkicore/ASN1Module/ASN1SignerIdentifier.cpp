/*
 * Decodes the SignerIdentifier CHOICE by first reading only the outer identifier of the input,
 * then decoding the whole input again into the alternative that identifier selects. A universal
 * SEQUENCE picks issuerAndSerialNumber, and a tagged value with tag number 0 picks
 * subjectKeyIdentifier.
 */
#include "ASN1Module/ASN1SignerIdentifier.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1SignerIdentifier";
}

int ASN1SignerIdentifier::parseX680Object(const BString& der) {
  m_ucBitMask = 0;  // only the member of the alternative found holds a value
  resetMember(m_issuerAndSerialNumber);
  resetMember(m_subjectKeyIdentifier);
  X680OBJECT asnObj;
  if (asnObj.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 1,
             asnObj.m_bstrErrorText.getString());
    return 1;
  }
  if (asnObj.m_ucPrimitiveTag == X680_TAG_SEQUENCE) {
    if (m_issuerAndSerialNumber.parseX680Object(der) != 0) {
      setError(__FILE__, __LINE__, kClassName, "parseX680Object", "m_issuerAndSerialNumber", 2,
               m_issuerAndSerialNumber.m_bstrErrorText.getString());
      return 2;
    }
    m_ucBitMask = kIssuerAndSerialNumber;
    return 0;
  }
  // An untagged value that is not a SEQUENCE, or a tag number other than 0, is rejected here with
  // step 4, leaving the bitmask at 0.
  if (asnObj.m_ucTaggedType == X680_TAGGING_NONE || asnObj.m_nOptionTagNo != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 4,
             "Unknown component is chosen.");
    return 4;
  }
  if (m_subjectKeyIdentifier.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "m_subjectKeyIdentifier", 3,
             m_subjectKeyIdentifier.m_bstrErrorText.getString());
    return 3;
  }
  m_ucBitMask = kSubjectKeyIdentifier;
  return 0;
}
