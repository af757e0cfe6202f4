/*
 * Keeps a SEQUENCE of key purpose OIDs encoded in m_SEQ. get picks one element by index, decodes
 * it as an OID and returns its text, with error codes 1 to 3.
 */
#include "ASN1Module/ASN1ExtKeyUsageSyntax.h"

#include "ASN1Module/ASN1Structure.h"
#include "X680/X680OBJECTIDENTIFIER.h"

namespace {
const char kClassName[] = "ASN1ExtKeyUsageSyntax";
}

int ASN1ExtKeyUsageSyntax::parseX680Object(const BString& der) {
  return decodeListOf(*this, m_SEQ, der, __FILE__, __LINE__, kClassName, "m_SEQ");
}

BString& ASN1ExtKeyUsageSyntax::get(int index) {
  // Copied to a local because the next line clears m_bstrOutput, which get later fills with the
  // result.
  BString element(getListElement(*this, m_SEQ, index, __FILE__, __LINE__, kClassName, "m_SEQ"));
  m_bstrOutput.setString(nullptr);
  if (m_nErrorCode > 0) return m_bstrOutput;
  X680OBJECTIDENTIFIER asnKeyPurposeId;
  if (asnKeyPurposeId.parseX680Object(element) != 0) {
    return deliver(*this, BString(), 2, asnKeyPurposeId.m_bstrErrorText, __FILE__, __LINE__,
                   kClassName, "get", "asnKeyPurposeId", 2);
  }
  const BString& oid = asnKeyPurposeId.getOID();
  return deliver(*this, oid, asnKeyPurposeId.m_nErrorCode, asnKeyPurposeId.m_bstrErrorText,
                 __FILE__, __LINE__, kClassName, "get", "asnKeyPurposeId", 3);
}
