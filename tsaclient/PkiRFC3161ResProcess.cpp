// The time-stamp client's part of PkiRFC3161ResProcess: responses, their
// status, and the TSTInfo fields that only the client reads.
#include "ProcessPKI/PkiRFC3161ResProcess.h"

#include "ASN1Module/ASN1TSTInfo.h"
#include "tsaclient/ASN1TimeStampRes.h"

namespace {

constexpr const char* kClass = "PkiRFC3161ResProcess";
// PKIStatus values 0 to 5 are the range accepted; only 0 and 1 grant a token.
constexpr int kGranted = 0;
constexpr int kGrantedWithMods = 1;
constexpr int kLastStatus = 5;  // revocationNotification
// The code getNonce sets when the token has no nonce, distinct from its failure code 1.
constexpr int kNoNonce = 4096;

// The PKIFailureInfo value: up to four octets from the most significant end,
// else the unused-bit count.
int failureInformation(X680BITSTRING& failInfo) {
  int unusedBits = 0;
  const BString octets(failInfo.getBitString(unusedBits));
  if (octets.m_nLength < 1 || octets.m_nLength > 4) return unusedBits;
  unsigned value = 0;
  // Octets fill from the most significant end: the single octet 04 gives 0x04000000.
  for (int i = 0; i < 4; ++i) {
    value =
        (value << 8) | (i < octets.m_nLength ? static_cast<unsigned char>(octets.m_pData[i]) : 0u);
  }
  return static_cast<int>(value);
}

}  // namespace

// Also keeps the code in m_nErrorCode, so it can still be read after the return.
int PkiRFC3161ResProcess::failWith(const char* method, int line, const char* label, int code,
                                   const char* message) {
  setError(__FILE__, line, kClass, method, label, code, message);
  m_nErrorCode = code;
  return code;
}

int PkiRFC3161ResProcess::parseTimeStampResponse(const BString& response, BString* token) {
  const char* method = "parseTimeStampResponse";
  // Cleared first, so that a success leaves no earlier code behind.
  m_nErrorCode = 0;
  ASN1TimeStampRes tsResp;
  if (tsResp.parseX680Object(response) != 0) {
    return failWith(method, __LINE__, "tsResp", 1, tsResp.m_bstrErrorText.getString());
  }
  // A status that is absent or unknown is no grant.
  X680INTEGER& status = tsResp.m_status.m_status;
  const int statusLength = status.m_bstrValue.m_nLength;
  m_nStatus = status.getInt();
  // A status with no octets or more than four fails just like a value outside 0 to 5.
  if (statusLength < 1 || statusLength > 4 || m_nStatus < kGranted || m_nStatus > kLastStatus) {
    return failWith(method, __LINE__, "pPKIStatusInfo", 2, "PKIStatus is missing or out of range.");
  }
  if (m_nStatus != kGranted && m_nStatus != kGrantedWithMods) {
    return takeRejection(tsResp.m_status);
  }
  BString der;
  // A granted response without a token leaves der empty; that empty value is still handed to the
  // caller and to the token check.
  if (tsResp.m_ucPresence & ASN1TimeStampRes::kTokenPresent) {
    der.assign(tsResp.m_timeStampToken.makeX680Object());
  }
  if (token != nullptr) token->assign(der);
  // Token-check failures are shifted by two: its step 1 becomes 3, so it never collides with this
  // method's own codes 1 and 2.
  if (const int step = parseTimeStampToken(der)) {
    m_nErrorCode = step + 2;
    return step + 2;
  }
  return 0;
}

int PkiRFC3161ResProcess::takeRejection(ASN1PKIStatusInfo& statusInfo) {
  const char* method = "parseTimeStampResponse";
  if (statusInfo.m_ucPresence & ASN1PKIStatusInfo::kStatusStringPresent) {
    ASN1PKIFreeText& texts = statusInfo.m_statusString;
    for (int i = 0; i < texts.m_SEQ.m_nComponentCount; ++i) {
      const BString& text = texts.get(i);
      if (texts.m_nErrorCode > 0) {
        return failWith(method, __LINE__, "pPKIStatusInfo", 2, texts.m_bstrErrorText.getString());
      }
      // Several status texts are joined with CR LF between them.
      if (i > 0) m_bstrStatusText.appendString("\r\n");
      m_bstrStatusText.append(text);
    }
  }
  if (statusInfo.m_ucPresence & ASN1PKIStatusInfo::kFailInfoPresent) {
    m_nFailInfo = failureInformation(statusInfo.m_failInfo);
  }
  BString message;
  message.format(m_bstrStatusText.m_nLength,
                 "PKIStatus = %d, statusString = [%s], failInfo = 0x%08X", m_nStatus,
                 m_bstrStatusText.getString(), static_cast<unsigned>(m_nFailInfo));
  return failWith(method, __LINE__, "pPKIStatusInfo", 2, message.getString());
}

// Each TSTInfo getter needs a parsed token; without one it sets code 1 and returns m_bstrResult as
// it stands.
bool PkiRFC3161ResProcess::haveTSTInfo(const char* method, int line) {
  if (m_pTSTInfo) return true;
  failWith(method, line, "m_pTSTInfo", 1, "Memory(m_pTSTInfo) allocation is failed.");
  return false;
}

BString& PkiRFC3161ResProcess::getPolicy() {
  // All three getters share m_bstrResult, so a reference returned earlier sees the next getter's
  // value.
  if (!haveTSTInfo("getPolicy", __LINE__)) return m_bstrResult;
  X680OBJECTIDENTIFIER& policy = m_pTSTInfo->m_policy;
  m_bstrResult.assign(policy.getOID());
  if (policy.m_nErrorCode > 0) {
    failWith("getPolicy", __LINE__, "m_pTSTInfo", 1, policy.m_bstrErrorText.getString());
  }
  return m_bstrResult;
}

BString& PkiRFC3161ResProcess::getSerialNum() {
  if (!haveTSTInfo("getSerialNum", __LINE__)) return m_bstrResult;
  if (m_pTSTInfo->getSerialNumber(m_bstrResult) > 0) {
    failWith("getSerialNum", __LINE__, "m_pTSTInfo", 1, m_pTSTInfo->m_bstrErrorText.getString());
  }
  return m_bstrResult;
}

BString& PkiRFC3161ResProcess::getNonce() {
  // Only getNonce clears the error code itself, so 4096 or 1 after it refers to this call alone.
  m_nErrorCode = 0;
  if (!haveTSTInfo("getNonce", __LINE__)) return m_bstrResult;
  if (!(m_pTSTInfo->m_ucPresence & ASN1TSTInfo::kNoncePresent)) {
    failWith("getNonce", __LINE__, "m_pTSTInfo", kNoNonce, "Nonce does not exist.");
    return m_bstrResult;
  }
  // A negative reading sets code 1, but m_bstrResult is returned either way.
  if (m_pTSTInfo->m_nonce.getUnsigned(m_bstrResult, false) < 0) {
    failWith("getNonce", __LINE__, "m_pTSTInfo", 1, "The nonce is negative.");
  }
  return m_bstrResult;
}
