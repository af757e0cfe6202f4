/*
 * Decodes a CMS SignedData, given bare or wrapped in a ContentInfo, and keeps what later calls
 * need: the digest algorithm identifiers, the encapsulated content type and content, the
 * certificates as one X680SEQUENCE list, and the signer infos. parseSignedData must run first; the
 * getters and getSignerCert read those members and record "First, Use parseSignedData()" when they
 * are missing. getSignerCert finds the certificate that matches the first signer info's
 * identifier, either by subject key identifier or by issuer and serial number. m_bstrResult is
 * shared scratch: it holds the signed data during the parse, extension DER during matching and the
 * certificate that getSignerCert returns.
 */
#include "ProcessPKI/PkiRFC3852SignedDataProcess.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1CertificateChoices.h"
#include "ASN1Module/ASN1Extension.h"
#include "ASN1Module/ASN1SignedData.h"
#include "ASN1Module/ASN1SignerInfo.h"
#include "CryptoIF/CryptoHashIF.h"
#include "ProcessPKI/HashAlgorithmCodes.h"
#include "ProcessPKI/UtilOids.h"
#include "X680/X680SEQUENCE.h"

namespace {

constexpr const char* kClass = "PkiRFC3852SignedDataProcess";
constexpr const char* kNotParsed = "First, Use parseSignedData().";
constexpr const char* kNoSignerCert =
    "Can't verify signature. Because there is not signer certificate.";

// BString::differs is the inequality test, so this is true when the two hold the same bytes.
bool sameBytes(const BString& a, const BString& b) { return !a.differs(b); }

}  // namespace

PkiRFC3852SignedDataProcess::PkiRFC3852SignedDataProcess() = default;
PkiRFC3852SignedDataProcess::~PkiRFC3852SignedDataProcess() = default;

// Records the error with its source position and returns `code`, so each step number is both what
// is recorded and what is returned.
int PkiRFC3852SignedDataProcess::fail(const char* method, int code, const char* label,
                                      const char* message, const char* file, int line) {
  setError(file, line, kClass, method, label, code, message);
  return code;
}

int PkiRFC3852SignedDataProcess::parseSignedData(const BString& der, bool verifySigners) {
  static constexpr const char* kMethod = "parseSignedData";
  X680SEQUENCE asnSeq;
  // Only the outer SEQUENCE is decoded here, to count its components and tell a ContentInfo
  // wrapper from a bare SignedData.
  if (asnSeq.parseX680Object(der) != 0)
    return fail(kMethod, 1, "asnSeq", asnSeq.m_bstrErrorText.getString());
  // The signed data is scratch in the result string while it is decoded.
  if (asnSeq.m_nComponentCount == 2) {
    ASN1ContentInfo contentInfo;
    if (contentInfo.parseX680Object(der) != 0)
      return fail(kMethod, 2, "contentInfo", contentInfo.m_bstrErrorText.getString());
    const BString& type = contentInfo.getContentType();
    if (contentInfo.m_nErrorCode != 0)
      return fail(kMethod, 3, "contentInfo", contentInfo.m_bstrErrorText.getString());
    if (!type.equals(oid::kSignedData))
      return fail(kMethod, 4, "bsContentType", "It is not signedData.");
    // The unwrapped content is moved into m_bstrResult rather than copied.
    m_bstrResult = std::move(contentInfo.m_bstrContent);
  } else {
    m_bstrResult.assign(der);
  }
  asnSeq.setValue(nullptr, 0);  // its copy of the message is not needed any more

  auto signedData = std::make_unique<ASN1SignedData>();
  if (signedData->parseX680Object(m_bstrResult) != 0)
    return fail(kMethod, 1, "signedData", signedData->m_bstrErrorText.getString());
  // A SignedData carrying a PKCS#7 ContentInfo must be version 1; the encapsulated form is
  // accepted at any version.
  m_bPkcs7Content = signedData->m_ucContentForm == ASN1SignedData::kContentInfo ? 1 : 0;
  if (m_bPkcs7Content == 1 && signedData->m_version.getInt() != 1)
    return fail(kMethod, 1, "signedData", "Only v1 signedData is supported.");

  if (const int step = parseDigestAlgorithms(signedData->m_digestAlgorithms); step != 0)
    return step;
  // The content steps return 6 for the ContentInfo form and 5 for the encapsulated form, using the
  // text the inner call recorded.
  if (m_bPkcs7Content == 1) {
    if (processContentInfo(signedData->m_contentInfo) != 0)
      return fail(kMethod, 6, "this", m_bstrErrorText.getString());
  } else if (processEncapContentInfo(signedData->m_encapContentInfo) != 0) {
    return fail(kMethod, 5, "this", m_bstrErrorText.getString());
  }
  // A SignedData without certificates fails here, since the signer certificate can only come from
  // this set.
  if ((signedData->m_ucPresence & ASN1SignedData::kCertificatesPresent) == 0)
    return fail(kMethod, kNoSignerCertificate, "pPubKeyInfo", kNoSignerCert);
  if (processCertificateSet(signedData->m_certificates) != 0)
    return fail(kMethod, 7, "this", m_bstrErrorText.getString());
  if (const int step = parseCrls(*signedData); step != 0) return step;
  if (const int step = parseSignerInfos(*signedData); step != 0) return step;

  // With verifySigners false, parsing ends once everything is stored, and no signature is checked.
  if (!verifySigners) return 0;
  const int result = processSignerInfos();
  // Only a positive result from processSignerInfos is a failure; zero and negative results both
  // return 0.
  if (result > 0) return fail(kMethod, result, "this", m_bstrErrorText.getString());
  return 0;
}

int PkiRFC3852SignedDataProcess::parseDigestAlgorithms(
    ASN1DigestAlgorithmIdentifiers& digestAlgorithms) {
  static constexpr const char* kMethod = "parseSignedData";
  // The identifiers are encoded back to DER and decoded into a member object, so they outlive the
  // local ASN1SignedData.
  const BString encoded(digestAlgorithms.makeX680Object());
  if (digestAlgorithms.m_nErrorCode != 0)
    return fail(kMethod, 2, "pDigestAlgorithmId", digestAlgorithms.m_bstrErrorText.getString());
  // Allocated on the first parse and reused after that; each parse decodes over the same object.
  if (!m_pDigestAlgorithmIds) {
    m_pDigestAlgorithmIds.reset(new (std::nothrow) ASN1DigestAlgorithmIdentifiers);
    if (!m_pDigestAlgorithmIds)
      return fail(kMethod, 3, "m_pDigestAlgorithmIds",
                  "Memory(m_pDigestAlgorithmIds) allocation is failed.");
  }
  if (m_pDigestAlgorithmIds->parseX680Object(encoded) != 0)
    return fail(kMethod, 4, "m_pDigestAlgorithmIds",
                m_pDigestAlgorithmIds->m_bstrErrorText.getString());
  return 0;
}

int PkiRFC3852SignedDataProcess::parseCrls(ASN1SignedData& signedData) {
  static constexpr const char* kMethod = "parseSignedData";
  // CRLs are optional; without them this step succeeds without doing anything.
  if ((signedData.m_ucPresence & ASN1SignedData::kCrlsPresent) == 0) return 0;
  ASN1CertificateRevocationLists& crls = signedData.m_crls;
  crls.makeX680Object();
  if (crls.m_nErrorCode != 0) return fail(kMethod, 8, "pCrls", crls.m_bstrErrorText.getString());
  std::unique_ptr<X680SEQUENCE> list(new (std::nothrow) X680SEQUENCE);
  if (!list) return fail(kMethod, 9, "m_pCRLs", "Memory allocation is failed.");
  // Each CRL is fetched and appended; a fetch error fails as step 10 and an append error as step
  // 11.
  for (int i = 0; i < crls.m_SET.m_nComponentCount; ++i) {
    const BString& crl = crls.getCertificateRevocationList(i);
    if (crls.m_nErrorCode != 0) return fail(kMethod, 10, "pCrls", crls.m_bstrErrorText.getString());
    if (list->addComponent(crl) != 0)
      return fail(kMethod, 11, "m_pCRLs", list->m_bstrErrorText.getString());
  }
  return 0;
}

int PkiRFC3852SignedDataProcess::parseSignerInfos(ASN1SignedData& signedData) {
  static constexpr const char* kMethod = "parseSignedData";
  // Kept across parses like the digest algorithms, and it must outlive this call because the
  // signer getters read it later.
  if (!m_pSignerInfos) {
    m_pSignerInfos.reset(new (std::nothrow) ASN1SignerInfos);
    if (!m_pSignerInfos) return fail(kMethod, 12, "m_pSignerInfos", nullptr);
  }
  const BString encoded(signedData.m_signerInfos.makeX680Object());
  const bool encodedOk = signedData.m_signerInfos.m_nErrorCode == 0;
  if (!encodedOk || m_pSignerInfos->parseX680Object(encoded) != 0) {
    // The error text is taken from whichever of the two steps failed: the encoding of the decoded
    // set or the decoding into the member.
    const BString& text =
        encodedOk ? m_pSignerInfos->m_bstrErrorText : signedData.m_signerInfos.m_bstrErrorText;
    return fail(kMethod, 13, "m_pSignerInfos", text.getString());
  }
  return 0;
}

int PkiRFC3852SignedDataProcess::processContentInfo(ASN1ContentInfo& contentInfo) {
  const BString& type = contentInfo.getContentType();
  if (contentInfo.m_nErrorCode != 0)
    return fail("processContentInfo", 1, "pContentInfo", contentInfo.m_bstrErrorText.getString());
  // The type is stored before the presence test, so a ContentInfo without content still updates
  // m_bsEContentType.
  m_bsEContentType.assign(type);
  // Without content, m_bsEContent keeps whatever an earlier parse left there.
  if ((contentInfo.m_ucPresence & ASN1ContentInfo::kContentPresent) == 0) return 0;
  // Content other than id-data is kept as the DER found inside the [0] wrapper. id-data content is
  // unwrapped from its OCTET STRING, so only the data bytes remain.
  if (!m_bsEContentType.equals(oid::kData)) {
    m_bsEContent.assign(contentInfo.m_bstrContent);
    return 0;
  }
  X680OCTETSTRING octStr;
  if (octStr.parseX680Object(contentInfo.m_bstrContent) != 0)
    return fail("processContentInfo", 2, "octStr", octStr.m_bstrErrorText.getString());
  m_bsEContent.assign(octStr.m_bstrValue);
  return 0;
}

int PkiRFC3852SignedDataProcess::processEncapContentInfo(
    ASN1EncapsulatedContentInfo& encapContentInfo) {
  const BString& type = encapContentInfo.getContentType();
  if (encapContentInfo.m_nErrorCode != 0)
    return fail("processEncapContentInfo", 1, "pEncapContentInfo",
                encapContentInfo.m_bstrErrorText.getString());
  m_bsEContentType.assign(type);
  // An absent eContent (detached content) leaves m_bsEContent as it was.
  if (encapContentInfo.m_ucPresence & ASN1EncapsulatedContentInfo::kEContentPresent)
    m_bsEContent.assign(encapContentInfo.m_eContent.m_bstrValue);
  return 0;
}

int PkiRFC3852SignedDataProcess::processCertificateSet(ASN1CertificateSet& certificates) {
  static constexpr const char* kMethod = "processCertificateSet";
  certificates.makeX680Object();
  if (certificates.m_nErrorCode != 0)
    return fail(kMethod, 1, "pCertSet", certificates.m_bstrErrorText.getString());
  // Replaced on every call, so certificates from an earlier parse do not stay in the list.
  m_pCerts.reset(new (std::nothrow) X680SEQUENCE);
  if (!m_pCerts) return fail(kMethod, 2, "m_pCerts", "Memory(m_pCerts) allocation is failed.");
  // This counts every certificate choice, including attribute certificates that are skipped below.
  m_nCerts = certificates.m_SET.m_nComponentCount;
  // The certificates are gathered and split into the list once: appending
  // them one by one would copy the whole list at every certificate.
  std::string joined;
  // The encoded set length is an upper bound on the joined certificate DER, so the string is
  // allocated only once.
  joined.reserve(static_cast<std::size_t>(certificates.m_SET.m_bstrValue.m_nLength));
  for (int i = 0; i < m_nCerts; ++i) {
    if (const int step = parseCertificateChoice(certificates, i, joined); step != 0) return step;
  }
  // When every entry was skipped, the list stays empty and the call still succeeds.
  if (joined.empty()) return 0;
  // setValue takes an int length, so a joined size above INT32_MAX is refused before the
  // conversion.
  if (joined.size() > static_cast<std::size_t>(INT32_MAX) ||
      m_pCerts->setValue(joined.data(), static_cast<int>(joined.size())) != 0 ||
      m_pCerts->ExtractComponentInfo() != 0)
    return fail("parseCertificate", 2, "m_pCerts", m_pCerts->m_bstrErrorText.getString());
  return 0;
}

int PkiRFC3852SignedDataProcess::parseCertificateChoice(ASN1CertificateSet& certificates, int index,
                                                        std::string& joined) {
  const BString entry(certificates.getCertificateChoices(index));
  if (certificates.m_nErrorCode != 0)
    return fail("parseCertificateSet", 2, "pCertSet", certificates.m_bstrErrorText.getString());
  ASN1CertificateChoices certChoices;
  const int decoded = certChoices.parseX680Object(entry);
  // An attribute certificate is skipped, readable or not.
  if (certChoices.m_ucBitMask == ASN1CertificateChoices::kV1AttrCert) return 0;
  if (decoded != 0)
    return fail("parseCertificateChoices", 1, "certChoices",
                certChoices.m_bstrErrorText.getString());
  if (certChoices.m_ucBitMask == ASN1CertificateChoices::kExtendedCertificate)
    return fail("parseCertificate", 2, "extenedCert", "extenedCert is not supported.");
  // Only the chosen certificate's DER is appended, with no wrapper, so the list holds plain
  // certificates one after another.
  joined.append(certChoices.m_bstrChoice.m_pData,
                static_cast<std::size_t>(certChoices.m_bstrChoice.m_nLength));
  return 0;
}

int PkiRFC3852SignedDataProcess::getSignerInfoCnt() {
  // Before a parse, the value 1 comes back together with a recorded error; callers can tell this
  // apart from one signer only by that error.
  if (!m_pSignerInfos) {
    fail("getSignerInfoCnt", 1, "m_pSignerInfos", kNotParsed);
    return 1;
  }
  return m_pSignerInfos->m_SET.m_nComponentCount;
}

int PkiRFC3852SignedDataProcess::getSignerInfo(BString& out) {
  if (!m_pSignerInfos) return fail("getSignerInfo", 1, "m_pSignerInfos", kNotParsed);
  // Only the first signer info is returned, whatever the count.
  const BString& der = m_pSignerInfos->getSignerInfo(0);
  if (m_pSignerInfos->m_nErrorCode != 0)
    return fail("getSignerInfo", 2, "m_pSignerInfos", m_pSignerInfos->m_bstrErrorText.getString());
  out.assign(der);
  return 0;
}

// Shared by the three signer-info getters for steps 1 to 3; each getter uses 4 for its own
// failure.
int PkiRFC3852SignedDataProcess::firstSignerInfo(const char* method, ASN1SignerInfo& signerInfo) {
  if (!m_pSignerInfos) return fail(method, 1, "m_pSignerInfos", kNotParsed);
  const BString der(m_pSignerInfos->getSignerInfo(0));
  if (m_pSignerInfos->m_nErrorCode != 0)
    return fail(method, 2, "m_pSignerInfos", m_pSignerInfos->m_bstrErrorText.getString());
  if (signerInfo.parseX680Object(der) != 0)
    return fail(method, 3, "signerInfo", signerInfo.m_bstrErrorText.getString());
  return 0;
}

int PkiRFC3852SignedDataProcess::getSignerInfo_SignAlg(BString& out) {
  ASN1SignerInfo signerInfo;
  if (const int step = firstSignerInfo("getSignerInfo_SignAlg", signerInfo); step != 0) return step;
  const BString& oid = signerInfo.m_signatureAlgorithm.getAlgorithm();
  if (signerInfo.m_signatureAlgorithm.m_nErrorCode != 0)
    return fail("getSignerInfo_SignAlg", 4, "pSignAlg",
                signerInfo.m_signatureAlgorithm.m_bstrErrorText.getString());
  out.assign(oid);
  return 0;
}

int PkiRFC3852SignedDataProcess::getSignerInfo_Signature(BString& out) {
  ASN1SignerInfo signerInfo;
  if (const int step = firstSignerInfo("getSignerInfo_Signature", signerInfo); step != 0)
    return step;
  out.assign(signerInfo.m_signature.m_bstrValue);
  return 0;
}

int PkiRFC3852SignedDataProcess::getSignerInfo_SignedAttributes(BString& out) {
  ASN1SignerInfo signerInfo;
  if (const int step = firstSignerInfo("getSignerInfo_SignedAttributes", signerInfo); step != 0)
    return step;
  // The signed attributes are returned encoded again from their decoded form.
  const BString& der = signerInfo.m_signedAttrs.makeX680Object();
  if (signerInfo.m_signedAttrs.m_nErrorCode != 0)
    return fail("getSignerInfo_SignedAttributes", 4, "pSignedAttrs",
                signerInfo.m_signedAttrs.m_bstrErrorText.getString());
  out.assign(der);
  return 0;
}

// --- signer certificate lookup ---

int PkiRFC3852SignedDataProcess::haveValidSignerIdentifier(ASN1SignerIdentifier& sid,
                                                           int& certIndex, BString& publicKey) {
  // Certificates are tried in list order. The first match wins, and any error from
  // matchCertificate ends the search with that step.
  for (int i = 0; i < m_nCerts; ++i) {
    bool matched = false;
    if (const int step = matchCertificate(sid, i, publicKey, matched); step != 0) return step;
    if (matched) {
      certIndex = i;
      return 0;
    }
  }
  // No certificate matched; the step is kNoSignerCertificate, the same step parseSignedData uses
  // when the set is absent.
  return fail("haveValidSignerIdentifier", kNoSignerCertificate, "pPubKeyInfo", kNoSignerCert);
}

int PkiRFC3852SignedDataProcess::matchCertificate(ASN1SignerIdentifier& sid, int index,
                                                  BString& publicKey, bool& matched) {
  static constexpr const char* kMethod = "haveValidSignerIdentifier";
  if (!m_pCerts) return fail(kMethod, 1, "m_pCerts", nullptr);
  const BString der(m_pCerts->getComponent(index));
  if (m_pCerts->m_nErrorCode != 0)
    return fail(kMethod, 1, "m_pCerts", m_pCerts->m_bstrErrorText.getString());
  ASN1Certificate cert;
  if (cert.parseX680Object(der) != 0)
    return fail(kMethod, 3, "cert", cert.m_bstrErrorText.getString());
  ASN1TBSCertificate& tbs = cert.m_tbsCertificate;
  // The step used if the public key cannot be encoded depends on the identifier form: 12 for
  // issuer and serial, 7 for subject key identifier.
  int keyStep = 12;

  if (sid.m_ucBitMask == ASN1SignerIdentifier::kSubjectKeyIdentifier) {
    keyStep = 7;
    BString keyIdentifier;
    const int extensionCount = (tbs.m_ucPresence & ASN1TBSCertificate::kExtensionsPresent)
                                   ? tbs.m_extensions.m_SEQ.m_nComponentCount
                                   : 0;
    for (int e = 0; e < extensionCount; ++e) {
      // Each extension's DER passes through m_bstrResult as scratch before it is decoded.
      m_bstrResult.assign(tbs.m_extensions.get(e));
      ASN1Extension extension;
      if (extension.parseX680Object(m_bstrResult) != 0)
        return fail(kMethod, 2, "extension", extension.m_bstrErrorText.getString());
      const BString& id = extension.getExtensionID();
      if (extension.m_nErrorCode != 0)
        return fail(kMethod, 3, "extension", extension.m_bstrErrorText.getString());
      // Only the first subject key identifier extension is used; the loop stops once it is read.
      if (!id.equals(oid::kSubjectKeyIdentifier)) continue;
      X680OBJECT asnObj;
      // extnValue holds the DER of an OCTET STRING; its inner value is the key identifier.
      if (asnObj.parseX680Object(extension.m_extnValue.m_bstrValue) != 0)
        return fail(kMethod, 4, "asnObj", asnObj.m_bstrErrorText.getString());
      keyIdentifier.assign(asnObj.m_bstrValue);
      break;
    }
    // An identifier that is missing or empty is computed instead, so certificates without the
    // extension can still match.
    if (keyIdentifier.m_nLength == 0) {
      // RFC 5280 4.2.1.2 method 1: SHA-1 of the subjectPublicKey bits.
      ASN1SubjectPublicKeyInfo& keyInfo = tbs.m_subjectPublicKeyInfo;
      const BString bits(keyInfo.getSubjectPublicKey());
      if (keyInfo.m_nErrorCode != 0)
        return fail(kMethod, 5, "pPubKeyInfo", keyInfo.m_bstrErrorText.getString());
      CryptoHashIF hash;
      if (hash.DigestData(hashcode::kSHA1, bits, keyIdentifier) != 0)
        return fail(kMethod, 6, "CryptoHashIF::DigestData", hash.m_bstrErrorText.getString());
    }
    matched = sameBytes(keyIdentifier, sid.m_subjectKeyIdentifier.m_bstrValue);
  } else {
    ASN1IssuerAndSerialNumber& issuerAndSerial = sid.m_issuerAndSerialNumber;
    // A different issuer is not an error: it returns 0 with matched still false, and the search
    // moves to the next certificate.
    if (issuerAndSerial.m_issuer.compare(tbs.m_issuer) != 0) return 0;
    const BString wanted(issuerAndSerial.getSerialNumber());
    if (issuerAndSerial.m_nErrorCode != 0)
      return fail(kMethod, 10, "pIssuerAndSerialNum", issuerAndSerial.m_bstrErrorText.getString());
    BString serial;
    // The certificate's serial is read into an octet string so it can be compared byte for byte
    // with the signer's serial number.
    tbs.m_serialNumber.getUnsigned(serial, false);
    matched = sameBytes(wanted, serial);
  }
  if (!matched) return 0;
  ASN1SubjectPublicKeyInfo& keyInfo = tbs.m_subjectPublicKeyInfo;
  // The matching certificate's SubjectPublicKeyInfo is handed back as DER.
  const BString& keyDer = keyInfo.makeX680Object();
  if (keyInfo.m_nErrorCode != 0)
    return fail(kMethod, keyStep, "pPubKeyInfo", keyInfo.m_bstrErrorText.getString());
  publicKey.assign(keyDer);
  return 0;
}

BString& PkiRFC3852SignedDataProcess::getSignerCert() {
  static constexpr const char* kMethod = "getSignerCert";
  ASN1SignerInfo signerInfo;
  int code = 0;
  // Failures record steps 1 to 6 for this method; they all end at the common exit below.
  if (!m_pSignerInfos) {
    code = fail(kMethod, 1, "m_pSignerInfos", kNotParsed);
  } else {
    const BString der(m_pSignerInfos->getSignerInfo(0));
    int certIndex = 0;
    BString publicKey;
    if (m_pSignerInfos->m_nErrorCode != 0) {
      code = fail(kMethod, 2, "m_pSignerInfos", m_pSignerInfos->m_bstrErrorText.getString());
    } else if (signerInfo.parseX680Object(der) != 0) {
      code = fail(kMethod, 3, "signerInfo", signerInfo.m_bstrErrorText.getString());
    } else if (haveValidSignerIdentifier(signerInfo.m_sid, certIndex, publicKey) != 0) {
      // The search has already recorded its own error, and that text is carried into step 4.
      code = fail(kMethod, 4, "this", m_bstrErrorText.getString());
    } else {
      // certIndex is the position the search matched, so the same list entry is read again here.
      const BString& cert = m_pCerts->getComponent(certIndex);
      if (m_pCerts->m_nErrorCode != 0) {
        code = fail(kMethod, 6, "m_pCerts", m_pCerts->m_bstrErrorText.getString());
      } else {
        // Success returns without touching m_nErrorCode, so callers clear it before the call to
        // tell a fresh failure from an older one.
        m_bstrResult.assign(cert);
        return m_bstrResult;
      }
    }
  }
  // A failed lookup leaves no scratch behind that could pass for a certificate.
  m_nErrorCode = code;
  m_bstrResult.setString(nullptr);
  return m_bstrResult;
}
