/*
 * Chooses the CertificateChoices alternative from the tagging alone and keeps the whole encoding
 * in m_bstrChoice without decoding its content.
 */
#include "ASN1Module/ASN1CertificateChoices.h"

#include "X680/X680OBJECT.h"

namespace {
const char kClassName[] = "ASN1CertificateChoices";
}

int ASN1CertificateChoices::parseX680Object(const BString& der) {
  m_ucBitMask = 0;  // nothing of an earlier decoding stays
  m_bstrChoice.setString(nullptr);
  X680OBJECT asnObj;
  if (asnObj.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 1,
             asnObj.m_bstrErrorText.getString());
    return 1;
  }
  std::uint8_t alternative = 0;
  // Any untagged element counts as a certificate, while [0] and [1] pick the other two. Any other
  // tag number fails with 2 and leaves the choice empty, as reset above.
  if (asnObj.m_ucTaggedType == X680_TAGGING_NONE) {
    alternative = kCertificate;
  } else if (asnObj.m_nOptionTagNo == 0) {
    alternative = kExtendedCertificate;
  } else if (asnObj.m_nOptionTagNo == 1) {
    alternative = kV1AttrCert;
  } else {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "asnObj", 2,
             "Unknown component type.");
    return 2;
  }
  m_bstrChoice.assign(der);
  m_ucBitMask = alternative;
  return 0;
}
