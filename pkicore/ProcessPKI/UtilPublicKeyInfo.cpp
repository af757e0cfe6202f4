/*
 * Decodes a DER SubjectPublicKeyInfo into the three members and rejects an rsaEncryption key
 * unless its parameters are a DER NULL.
 */
#include "ProcessPKI/UtilPublicKeyInfo.h"

#include "ASN1Module/ASN1SubjectPublicKeyInfo.h"
#include "ProcessPKI/UtilOids.h"
#include "X680/X680NULL.h"

namespace {

constexpr const char* kClass = "UtilPublicKeyInfo";

// True only for non-empty DER that parses as NULL with no content, so absent parameters also fail
// the rsaEncryption check.
bool isDerNull(const BString& der) {
  X680NULL null;
  return der.m_nLength > 0 && null.parseX680Object(der) == 0 && null.m_bstrValue.m_nLength == 0;
}

}  // namespace

int UtilPublicKeyInfo::parsePubKeyInfo(const BString& der) {
  // Cleared first so a failed parse never leaves an earlier key's values behind; after error 2
  // only the algorithm and parameters are set.
  m_bstrAlgorithm.setString(nullptr);
  m_bstrParameters.setString(nullptr);
  m_bstrSubjectPublicKey.setString(nullptr);
  ASN1SubjectPublicKeyInfo pubKeyInfo;
  if (pubKeyInfo.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClass, "parsePubKeyInfo", "pubKeyInfo", 1,
             pubKeyInfo.m_bstrErrorText.getString());
    return 1;
  }
  m_bstrAlgorithm.assign(pubKeyInfo.m_algorithm.getAlgorithm());
  m_bstrParameters.assign(pubKeyInfo.m_algorithm.m_parameters);
  if (m_bstrAlgorithm.equals(oid::kRsaEncryption) && !isDerNull(m_bstrParameters)) {
    setError(__FILE__, __LINE__, kClass, "parsePubKeyInfo", "pubKeyInfo", 2,
             "The parameter of RSAEncryption is not NULL.");
    return 2;
  }
  m_bstrSubjectPublicKey.assign(pubKeyInfo.getSubjectPublicKey());
  return 0;
}
