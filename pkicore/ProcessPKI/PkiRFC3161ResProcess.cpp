/*
 * Checks an RFC 3161 time-stamp token in a fixed order and returns the number of the first step
 * that fails. The token's SignedData is parsed and its signers are verified through the member
 * PkiRFC3852SignedDataProcess. The TSTInfo is then decoded into m_pTSTInfo, and the signer
 * certificate found by that object is checked for the TSA name and the time-stamping purpose.
 * getTSACert and the imprint getters read this state afterwards, so they are meaningful only after
 * a successful parseTimeStampToken. m_bstrResult is the shared output string that they and the
 * parse overwrite.
 */
#include "ProcessPKI/PkiRFC3161ResProcess.h"

#include <new>

#include "ASN1Module/ASN1Attribute.h"
#include "ASN1Module/ASN1ContentInfo.h"
#include "ASN1Module/ASN1ExtKeyUsageSyntax.h"
#include "ASN1Module/ASN1Extension.h"
#include "ASN1Module/ASN1NameCompare.h"
#include "ASN1Module/ASN1SignerInfo.h"
#include "ASN1Module/ASN1TSTInfo.h"
#include "ProcessPKI/UtilCertParse.h"
#include "ProcessPKI/UtilCertParse2.h"
#include "ProcessPKI/UtilExtKeyUsage.h"
#include "ProcessPKI/UtilOids.h"

namespace {

constexpr const char* kClass = "PkiRFC3161ResProcess";
constexpr const char* kParse = "parseTimeStampToken";
constexpr const char* kNotForTimeStamp = "This certificate is not for time stamp.";

}  // namespace

// Allocated with nothrow; a null pointer is reported later, as step 6 in parseTimeStampToken and
// as error 1 in imprintField.
PkiRFC3161ResProcess::PkiRFC3161ResProcess() : m_pTSTInfo(new (std::nothrow) ASN1TSTInfo) {}

PkiRFC3161ResProcess::~PkiRFC3161ResProcess() = default;

// Records the error under the parse method's name and returns the step, so the step number is both
// the recorded code and the return value.
int PkiRFC3161ResProcess::fail(int line, int step, const char* label, const char* message) {
  setError(__FILE__, line, kClass, kParse, label, step, message);
  return step;
}

int PkiRFC3161ResProcess::parseTimeStampToken(const BString& token, int /*reserved*/) {
  // Cleared first so a failure before the SignedData step leaves 0, as the header promises.
  m_nSignedDataStep = 0;
  ASN1ContentInfo tsToken;
  if (tsToken.parseX680Object(token) != 0)
    return fail(__LINE__, 1, "tsToken", tsToken.m_bstrErrorText.getString());
  const BString& contentType = tsToken.getContentType();
  // A content type that cannot be read and one that is not signedData both fail as step 2.
  if (tsToken.m_nErrorCode != 0 || !contentType.equals(oid::kSignedData))
    return fail(__LINE__, 2, "m_bstrContentType", "contentType is not signedData");
  // m_bstrResult holds the SignedData only while it is being parsed; the getters overwrite it
  // later.
  m_bstrResult.assign(tsToken.m_bstrContent);
  // Passing true makes the SignedData parse also verify the signers, so a bad signature stops the
  // check here with step 3.
  m_nSignedDataStep = m_signedDataProcess.parseSignedData(m_bstrResult, true);
  if (m_nSignedDataStep != 0)
    return fail(__LINE__, 3, "m_signedDataProcess",
                m_signedDataProcess.m_bstrErrorText.getString());
  if (!m_signedDataProcess.m_bsEContentType.equals(oid::kTstInfo))
    return fail(__LINE__, 5, "bsEContentType", "TSTInfo eContentType is not id-ct-TSTInfo");
  if (!m_pTSTInfo)
    return fail(__LINE__, 6, "m_pTSTInfo", "Memory(m_pTSTInfo) allocation is failed.");
  if (m_pTSTInfo->parseX680Object(m_signedDataProcess.m_bsEContent) != 0)
    return fail(__LINE__, 6, "m_pTSTInfo", m_pTSTInfo->m_bstrErrorText.getString());
  if (m_pTSTInfo->m_version.getInt() != 1)
    return fail(__LINE__, 7, "SignerInfo", "Only support TSTInfo version 1.");
  // Exactly one signer is accepted. Zero and several signers both fail as step 8.
  if (m_signedDataProcess.getSignerInfoCnt() != 1)
    return fail(__LINE__, 8, "SignerInfo",
                "The Time-stamp token MUST NOT contain any signatures other than the signature "
                "of the TSA.");
  BString signerInfoDer;
  if (m_signedDataProcess.getSignerInfo(signerInfoDer) != 0)
    return fail(__LINE__, 9, "m_signedDataProcess",
                m_signedDataProcess.m_bstrErrorText.getString());
  ASN1SignerInfo signerInfo;
  if (signerInfo.parseX680Object(signerInfoDer) != 0)
    return fail(__LINE__, 10, "m_signedDataProcess", signerInfo.m_bstrErrorText.getString());
  // This pass over the signed attributes sets m_nSigningCertificate, which the last check below
  // depends on.
  if (const int step = readSignedAttributeTypes(signerInfo); step != 0) return step;

  // getSignerCert sets the error code only when it fails, so it is cleared before the call. A
  // failed lookup gives an empty certificate string.
  m_signedDataProcess.m_nErrorCode = 0;
  const BString signerCert(m_signedDataProcess.getSignerCert());
  // The tsa field is optional in TSTInfo and is compared with the certificate only when present.
  if (m_pTSTInfo->m_ucPresence & ASN1TSTInfo::kTsaPresent) {
    if (const int step = checkTsaName(signerCert); step != 0) return step;
  }
  if (const int step = checkTimeStampingPurpose(signerCert); step != 0) return step;
  // RFC 3161 2.4.1: the token binds the TSA certificate through an ESS attribute,
  // which the signer verification has checked against that certificate.
  if (m_nSigningCertificate == 0)
    return fail(__LINE__, 17, "SignerInfo",
                "The Time-stamp token has no signingCertificate or signingCertificateV2 "
                "attribute.");
  return 0;
}

int PkiRFC3161ResProcess::readSignedAttributeTypes(ASN1SignerInfo& signerInfo) {
  // Absent signed attributes give a count of 0, so the loop does not run and the flag stays as it
  // was.
  ASN1Attributes& attributes = signerInfo.m_signedAttrs;
  const int count = (signerInfo.m_ucPresence & ASN1SignerInfo::kSignedAttrsPresent)
                        ? attributes.m_SET.m_nComponentCount
                        : 0;
  for (int i = 0; i < count; ++i) {
    const BString der(attributes.get(i));
    ASN1Attribute attribute;
    // An error while fetching attribute i and a decoding error of that attribute both fail as step
    // 11.
    if (attributes.m_nErrorCode != 0 || attribute.parseX680Object(der) != 0)
      return fail(__LINE__, 11, "attribute", attribute.m_bstrErrorText.getString());
    const BString& type = attribute.getAttrType();
    if (attribute.m_nErrorCode != 0)
      return fail(__LINE__, 11, "attribute", attribute.m_bstrErrorText.getString());
    // Either the v1 or the v2 ESS attribute sets the flag. Nothing here sets it back to 0.
    if (type.equals(oid::kSigningCertificate) || type.equals(oid::kSigningCertificateV2))
      m_nSigningCertificate = 1;
  }
  return 0;
}

int PkiRFC3161ResProcess::checkTsaName(const BString& signerCert) {
  ASN1GeneralName& tsa = m_pTSTInfo->m_tsa;
  // Only the directoryName form of GeneralName can be compared with a subject DN, so any other
  // form fails as step 12.
  if (tsa.m_ucBitMask != ASN1GeneralName::kDirectoryName)
    return fail(__LINE__, 12, "compare",
                "tsa field MUST correspond to one of the subject names included in the "
                "certificate.");
  UtilCertParse2 certUtil;
  const BString subjectDN(certUtil.getSubjectDN(signerCert));
  if (certUtil.m_nErrorCode != 0)
    return fail(__LINE__, 13, "certUtil", certUtil.m_bstrErrorText.getString());
  const BString tsaName(tsa.getDNformDirectoryName());
  // CompareByName gives 0 for a match. Any other value is put into the message together with both
  // names.
  const int compared = CompareByName(tsaName, subjectDN);
  if (compared != 0) {
    BString message;
    message.printf("nRet = %d, bsTSA = [%s], bsSubjectDN = [%s]", compared, tsaName.getString(),
                   subjectDN.getString());
    setError(__FILE__, __LINE__, "CTimeStampResponseProcess", kParse, "CompareByName", 14,
             message.getString());
    return 14;
  }
  return 0;
}

int PkiRFC3161ResProcess::checkTimeStampingPurpose(const BString& signerCert) {
  UtilCertParse certUtil;
  if (certUtil.parseCertificate(signerCert) != 0)
    return fail(__LINE__, 15, "certUtil", certUtil.m_bstrErrorText.getString());
  // The certificate utility signals a missing or unreadable extension through its error code,
  // which fails as step 16 with the same message as the checks below.
  const BString extKeyUsage(certUtil.getExtendedKeyUsage());
  if (certUtil.m_nErrorCode != 0) return fail(__LINE__, 16, "UtilExtKeyUsage", kNotForTimeStamp);
  UtilExtKeyUsage ekuUtil;
  int timeStamping = 0;
  // The parser sets timeStamping to 1 only when the time-stamping purpose is listed.
  if (ekuUtil.parseExtKeyUsage(extKeyUsage, timeStamping) != 0 || timeStamping != 1)
    return fail(__LINE__, 16, "UtilExtKeyUsage", kNotForTimeStamp);
  // RFC 3161 2.3: time-stamping is the certificate's only purpose, and critical.
  ASN1ExtKeyUsageSyntax purposes;
  ASN1Extension extension;
  // Exactly one purpose is allowed. Example: a list with time-stamping and one more purpose has
  // two components and fails.
  const bool onlyPurpose =
      purposes.parseX680Object(extKeyUsage) == 0 && purposes.m_SEQ.m_nComponentCount == 1;
  // The extension is decoded again from the certificate's extension list to read its critical
  // BOOLEAN. The value must be exactly one octet and nonzero.
  const bool critical =
      extension.parseX680Object(certUtil.m_pExtensions->get(certUtil.m_nExtendedKeyUsage)) == 0 &&
      extension.m_critical.m_bstrValue.m_nLength == 1 &&
      extension.m_critical.m_bstrValue.m_pData[0] != 0;
  if (!onlyPurpose || !critical) return fail(__LINE__, 16, "UtilExtKeyUsage", kNotForTimeStamp);
  return 0;
}

BString& PkiRFC3161ResProcess::getTSACert() {
  m_nErrorCode = 0;
  // Before any parse, getSignerInfoCnt returns 1, so the lookup below still runs and
  // getSignerCert's own step 1 becomes the error code.
  if (m_signedDataProcess.getSignerInfoCnt() == 0) {
    m_nErrorCode = kNoSignerCert;
    setError(__FILE__, __LINE__, kClass, "getTSACert", "m_signedDataProcess", kNoSignerCert,
             "SignerCert does not exist.");
    // With no signer, the result string is returned unchanged.
    return m_bstrResult;
  }
  // getSignerCert writes its error code only on failure, so it is cleared first; otherwise an
  // older failure would be copied as this call's result.
  m_signedDataProcess.m_nErrorCode = 0;
  m_bstrResult.assign(m_signedDataProcess.getSignerCert());
  if (m_signedDataProcess.m_nErrorCode != 0) {
    m_nErrorCode = m_signedDataProcess.m_nErrorCode;
    setError(__FILE__, __LINE__, kClass, "getTSACert", "m_signedDataProcess", m_nErrorCode,
             m_signedDataProcess.m_bstrErrorText.getString());
  }
  return m_bstrResult;
}

// Shared by getHashAlg and getHashedMsg. `method` only names the caller in the error record.
BString& PkiRFC3161ResProcess::imprintField(const char* method, int field) {
  if (!m_pTSTInfo) {
    m_nErrorCode = 1;
    setError(__FILE__, __LINE__, kClass, method, "m_pTSTInfo", 1,
             "Memory(m_pTSTInfo) allocation is failed.");
    return m_bstrResult;
  }
  ASN1MessageImprint& imprint = m_pTSTInfo->m_messageImprint;
  // Any `field` other than 0 gives the hashed message.
  m_bstrResult.assign(field == 0 ? imprint.getHashAlgorithm() : imprint.getHashedMessage());
  // On failure the result string has already been overwritten with whatever the getter returned;
  // the error code tells the caller not to use it.
  if (imprint.m_nErrorCode != 0) {
    m_nErrorCode = 1;
    setError(__FILE__, __LINE__, kClass, method, "pMsgImprint", 1,
             imprint.m_bstrErrorText.getString());
  }
  return m_bstrResult;
}

BString& PkiRFC3161ResProcess::getHashAlg() { return imprintField("getHashAlg", 0); }

BString& PkiRFC3161ResProcess::getHashedMsg() { return imprintField("getHashedMsg", 1); }
