/*
 * Builds a TimeStampReq step by step into one lazily created ASN1TimeStampReq. The imprint is the
 * digest of the data under the algorithm an OID names, and the nonce becomes a minimal unsigned
 * INTEGER. certReq is set to TRUE, and makeTimeStampReq writes version 1 and encodes the whole
 * request. Each failure records its reason with setError and returns the code of its step.
 */
#include "tsaclient/PkiRFC3161Request.h"

#include <new>

#include "ASN1Module/ASN1MessageImprint.h"
#include "CryptoIF/CryptoHashIF.h"
#include "ProcessPKI/UtilAlgorithmChange.h"

namespace {
const char kClassName[] = "PkiRFC3161Request";
}

// Creates the request on first use, so setNonce, setCertReq and makeTimeStampReq each work even
// when run first; the caller passes its own line for the error.
bool PkiRFC3161Request::ensureRequest(const char* method, int line) {
  if (!m_pTimeStampReq) m_pTimeStampReq.reset(new (std::nothrow) ASN1TimeStampReq);
  if (m_pTimeStampReq) return true;
  setError(__FILE__, line, kClassName, method, "m_pTimeStampReq", 1,
           "Memory allocation is failed.");
  return false;
}

int PkiRFC3161Request::setMessageImprint(const void* data, int length, const char* hashOid) {
  const char* method = "setMessageImprint";
  UtilAlgorithmChange algUtil;
  int code = 0;
  // One algorithm code, taken from the OID, drives both the algorithm identifier and the digest
  // below.
  if (algUtil.oid2code(hashOid, code) != 0) {
    setError(__FILE__, __LINE__, kClassName, method, "algUtil", 1,
             algUtil.m_bstrErrorText.getString());
    return 1;
  }
  ASN1AlgorithmIdentifier algorithmID;
  algUtil.makeAlgorithmID(code, algorithmID);
  ASN1MessageImprint messageImprint;
  if (messageImprint.setHashAlgorithm(algorithmID) != 0) {
    setError(__FILE__, __LINE__, kClassName, method, "messageImprint", 3,
             messageImprint.m_bstrErrorText.getString());
    return 3;
  }
  CryptoHashIF hash;
  BString digest;
  // The whole input is hashed in one call, where the caller holds it.
  if (hash.DigestData(code, data, length, digest) != 0) {
    setError(__FILE__, __LINE__, kClassName, method, "hash", 4, hash.m_bstrErrorText.getString());
    return 4;
  }
  messageImprint.setHashedMessage(digest);
  // Created inline rather than through ensureRequest, so a failure here reports 6 instead of 1.
  if (!m_pTimeStampReq) m_pTimeStampReq.reset(new (std::nothrow) ASN1TimeStampReq);
  if (!m_pTimeStampReq) {
    setError(__FILE__, __LINE__, kClassName, method, "m_pTimeStampReq", 6,
             "Memory allocation is failed.");
    return 6;
  }
  if (m_pTimeStampReq->setMessageImprint(messageImprint) != 0) {
    setError(__FILE__, __LINE__, kClassName, method, "m_pTimeStampReq", 7,
             m_pTimeStampReq->m_bstrErrorText.getString());
    return 7;
  }
  return 0;
}

int PkiRFC3161Request::setNonce(const BString& nonce) {
  if (!ensureRequest("setNonce", __LINE__)) return 1;
  if (nonce.m_nLength <= 0 || nonce.m_pData == nullptr) {
    setError(__FILE__, __LINE__, kClassName, "setNonce", "nonce", 2, "The nonce is empty.");
    return 2;
  }
  // A TSA refuses an INTEGER that is not minimal: leading zero octets go (a
  // nonce of zeros keeps one).
  int skip = 0;
  while (skip + 1 < nonce.m_nLength && nonce.m_pData[skip] == 0) ++skip;
  m_pTimeStampReq->m_nonce.setUnsigned(nonce.m_pData + skip, nonce.m_nLength - skip);
  m_pTimeStampReq->m_ucPresence |= ASN1TimeStampReq::kNoncePresent;
  return 0;
}

int PkiRFC3161Request::setCertReq(bool /*certReq*/) {
  if (!ensureRequest("setCertReq", __LINE__)) return 1;
  // The argument is not read: certReq is encoded as DER TRUE, a single 0xFF octet.
  m_pTimeStampReq->m_certReq.setValue("\xFF", 1);
  m_pTimeStampReq->m_ucPresence |= ASN1TimeStampReq::kCertReqPresent;
  return 0;
}

int PkiRFC3161Request::makeTimeStampReq(BString& der) {
  if (!ensureRequest("makeTimeStampReq", __LINE__)) return 1;
  m_pTimeStampReq->m_version.setInt(1);
  der.assign(m_pTimeStampReq->makeX680Object());
  // The encoder reports failure only through its error code, so the code is read after the DER has
  // been copied out.
  if (m_pTimeStampReq->m_nErrorCode > 0) {
    setError(__FILE__, __LINE__, kClassName, "makeTimeStampReq", "m_pTimeStampReq", 4,
             m_pTimeStampReq->m_bstrErrorText.getString());
    return 4;
  }
  return 0;
}
