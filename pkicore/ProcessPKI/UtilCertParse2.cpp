/*
 * Decodes a DER certificate into a local ASN1Certificate and writes its subject name as text into
 * m_bstrResult through ASN1UtilDNSet::RDN2Str, reporting failure in m_nErrorCode.
 */
#include "ProcessPKI/UtilCertParse2.h"

#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1UtilDNSet.h"

namespace {
constexpr const char* kClass = "UtilCertParse2";
}

BString& UtilCertParse2::getSubjectDN(const BString& der) {
  m_nErrorCode = 0;
  // Cleared first so the parse-failure path also returns an empty string.
  m_bstrResult.setString(nullptr);
  ASN1Certificate cert;
  if (cert.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClass, "getSubjectDN", "cert", 1,
             cert.m_bstrErrorText.getString());
    m_nErrorCode = 1;
    return m_bstrResult;
  }
  if (ASN1UtilDNSet::RDN2Str(cert.m_tbsCertificate.m_subject, m_bstrResult) != 0) {
    // A partial name must not pass for the subject.
    m_bstrResult.setString(nullptr);
    setError(__FILE__, __LINE__, kClass, "getSubjectDN", "ASN1UtilDNSet::RDN2Str()", 2,
             "Wrong RDNSequence form.");
    m_nErrorCode = 2;
  }
  return m_bstrResult;
}
