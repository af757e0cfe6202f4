// The verifying half of PkiRFC3852SignedDataProcess: signers, their signed
// attributes and their counter-signatures.
#include "ASN1Module/ASN1Attribute.h"
#include "ASN1Module/ASN1ESSCertID.h"
#include "ASN1Module/ASN1SignerInfo.h"
#include "ASN1Module/ASN1SignerInfos.h"
#include "ASN1Module/ASN1SigningCertificate.h"
#include "CryptoIF/CryptoHashIF.h"
#include "ProcessPKI/HashAlgorithmCodes.h"
#include "ProcessPKI/PkiRFC3852SignedDataProcess.h"
#include "ProcessPKI/UtilAlgorithmChange.h"
#include "ProcessPKI/UtilOids.h"
#include "ProcessPKI/UtilPublicKey.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "X680/X680SEQUENCE.h"

namespace {

// Method names that fail() records with each report; counter-signer steps use the second, so their
// codes follow processCounterSignature's numbering.
constexpr const char* kSignerInfos = "processSignerInfos";
constexpr const char* kCounterSignature = "processCounterSignature";

// Codes of the signed-attribute checks that RFC 5652 5.3 and 11.4 ask for.
constexpr int kSignerAttributeCount = 28;
// Used both by the content-type check and as checkMessageDigest's first code, so code 29 means
// either attribute held other than one value.
constexpr int kSignerAttributeValues = 29;
// The counter-signer's counterparts of codes 28 and 29, reported under processCounterSignature.
constexpr int kCounterMessageDigestCount = 16;
constexpr int kCounterAttributeValues = 17;
constexpr const char* kAttributeCountText =
    "SignedAttrs must hold exactly one content-type and one message-digest attribute.";
constexpr const char* kCounterDigestCountText =
    "SignedAttrs must hold exactly one message-digest attribute.";
constexpr const char* kAttributeValuesText = "The attribute must hold exactly one value.";

// A counter-signer's report shows this text alone; a signer's report adds both digests in hex.
constexpr const char* kDigestDiffersText = "Content Hash value is not same.";
// Codes of checkMessageDigest: values, decode, digest, differs. A signer's
// digest is made before its attributes are read.
constexpr int kSignerDigestCodes[4] = {kSignerAttributeValues, 18, 0, 19};
// A counter-signer's digest can be missing, so slot 2 (code 12) is used there, and its text is the
// hash error.
constexpr int kCounterDigestCodes[4] = {kCounterAttributeValues, 11, 12, 13};

// Codes of readAttribute: decode, type, first value.
constexpr int kSignedAttributeCodes[3] = {13, 14, 15};
// The counter-signer's decode, type and first-value codes, in the processCounterSignature
// numbering.
constexpr int kCounterAttributeCodes[3] = {7, 8, 9};

// Hex text of a copy of `bytes`, used only to show two differing digests.
BString hexOf(const BString& bytes) {
  BString copy(bytes);
  return copy.toHex();
}

}  // namespace

// Needs parseSignedData to have set m_pSignerInfos. Signers are verified in order and the first
// failing signer's code is returned unchanged, so later signers are not read: with three signers
// where the second has a bad signature, the result is 4112 and the third is never checked.
int PkiRFC3852SignedDataProcess::processSignerInfos() {
  if (!m_pSignerInfos)
    return fail(kSignerInfos, 1, "m_pSignerInfos", "First, Use parseSignedData().");
  const int count = m_pSignerInfos->m_SET.m_nComponentCount;
  if (count == 0)
    return fail(kSignerInfos, 27, "signerInfo",
                "The Data does not Signed. (Ther signerInfo is empty)");
  for (int i = 0; i < count; ++i) {
    if (const int step = verifySignerInfo(i); step != 0) return step;
  }
  return 0;
}

// Steps for one signer, in order: decode its SignerInfo, find its certificate and algorithms,
// verify the signature, check the signed attributes against the content digest, then follow
// counter-signatures. The signature is checked before the attributes, so a SignerInfo whose
// signature and digest are both wrong reports 4112, not 19.
int PkiRFC3852SignedDataProcess::verifySignerInfo(int index) {
  const BString der(m_pSignerInfos->getSignerInfo(index));
  if (m_pSignerInfos->m_nErrorCode != 0)
    return fail(kSignerInfos, 4, "m_pSignerInfos", m_pSignerInfos->m_bstrErrorText.getString());
  ASN1SignerInfo signerInfo;
  if (signerInfo.parseX680Object(der) != 0)
    return fail(kSignerInfos, 5, "signerInfo", signerInfo.m_bstrErrorText.getString());
  // Only the PKCS #7 form (flag value 1) restricts the version; any other flag value accepts any
  // SignerInfo version.
  if (m_bPkcs7Content == 1 && signerInfo.m_version.getInt() != 1)
    return fail(kSignerInfos, 6, "this", "Only v1 signerInfo supported.");

  SignerKey key;
  // Code 7 is this signer's unknown-hash step; failures inside haveValidSignerIdentifier keep
  // their own codes, such as 4113.
  if (const int step = prepareSigner(kSignerInfos, signerInfo, 7, key); step != 0) return step;
  BString content;
  // The same octets are the signature input when there are no signed attributes and the digest
  // input when there are.
  if (const int step = signedContent(content); step != 0) return step;
  if (const int step = verifySignerSignature(kSignerInfos, signerInfo, key, content, 10))
    return step;
  if (signerInfo.m_ucPresence & ASN1SignerInfo::kSignedAttrsPresent) {
    BString digest;
    CryptoHashIF hash;
    // The content digest uses the SignerInfo's digestAlgorithm, the same hash the signature check
    // used.
    if (hash.DigestData(key.hashAlgorithm, content, digest) != 0)
      return fail(kSignerInfos, 12, "hash.DigestData()", hash.m_bstrErrorText.getString());
    if (const int step = verifySignedAttributes(signerInfo, digest, key.certIndex); step != 0)
      return step;
  }
  // Counter-signatures are reached only after this signer has passed every earlier check.
  return processUnsignedAttributes(signerInfo);
}

// Fills `key` in three steps and stops at the first failure: certificate lookup, digest algorithm,
// then RSASSA-PSS parameters (code 9). Signers and counter-signers share it and pass their own
// method name and hash code.
int PkiRFC3852SignedDataProcess::prepareSigner(const char* method, ASN1SignerInfo& signerInfo,
                                               int hashStep, SignerKey& key) {
  // haveValidSignerIdentifier has left its text in m_bstrErrorText; that text is recorded again
  // under `method` with the same step code.
  if (const int step = haveValidSignerIdentifier(signerInfo.m_sid, key.certIndex, key.publicKey))
    return fail(method, step, "this", m_bstrErrorText.getString());
  UtilAlgorithmChange algUtil;
  if (algUtil.parseHashAlgorithmID(signerInfo.m_digestAlgorithm, key.hashAlgorithm) != 0)
    return fail(method, hashStep, "algUtil", algUtil.m_bstrErrorText.getString());
  return signatureParameters(method, signerInfo.m_signatureAlgorithm, key.pss, key.isPss);
}

// With signed attributes present, the signature covers their re-encoded DER and `content` is
// ignored; without them it covers `content` directly. PSS parameters reach the verifier only when
// signatureParameters found RSASSA-PSS; otherwise null is passed.
int PkiRFC3852SignedDataProcess::verifySignerSignature(const char* method,
                                                       ASN1SignerInfo& signerInfo,
                                                       const SignerKey& key, const BString& content,
                                                       int attrsStep) {
  BString signedAttrs;
  const bool hasSignedAttrs = signerInfo.m_ucPresence & ASN1SignerInfo::kSignedAttrsPresent;
  if (hasSignedAttrs) {
    signedAttrs.assign(signerInfo.m_signedAttrs.makeX680Object());
    if (signerInfo.m_signedAttrs.m_nErrorCode != 0)
      return fail(method, attrsStep, "pSignedAttrs",
                  signerInfo.m_signedAttrs.m_bstrErrorText.getString());
  }
  UtilPublicKey pulicKey;
  // The signature octets are the value of the SignerInfo's signature OCTET STRING.
  if (pulicKey.verifySignature(key.publicKey, hasSignedAttrs ? signedAttrs : content,
                               signerInfo.m_signature.m_bstrValue, key.hashAlgorithm,
                               key.isPss ? &key.pss : nullptr) != 0)
    return fail(method, kSignatureInvalid, "pulicKey", pulicKey.m_bstrErrorText.getString());
  return 0;
}

// CMS content, and PKCS #7 content of type data, is used exactly as stored.
int PkiRFC3852SignedDataProcess::signedContent(BString& content) {
  if (m_bPkcs7Content != 1 || m_bsEContentType.equals(oid::kData)) {
    content.assign(m_bsEContent);
    return 0;
  }
  // RFC 2315 9.3: the digest leaves out the content's identifier and length octets.
  X680OBJECT asnObj;
  // Example: a stored eContent of 30 03 02 01 05 decodes as one SEQUENCE, and only its three value
  // octets 02 01 05 are signed and digested.
  if (asnObj.parseX680Object(m_bsEContent) != 0)
    return fail(kSignerInfos, 8, "asnObj", asnObj.m_bstrErrorText.getString());
  content.assign(asnObj.m_bstrValue);
  return 0;
}

int PkiRFC3852SignedDataProcess::signatureParameters(const char* method,
                                                     ASN1AlgorithmIdentifier& signatureAlgorithm,
                                                     RsaPssParameters& pss, bool& isPss) {
  // Reset first, so an algorithm that is not RSASSA-PSS never leaves an earlier true value set.
  isPss = false;
  const BString& algorithm = signatureAlgorithm.getAlgorithm();
  // Any algorithm other than RSASSA-PSS returns 0, and the signature is then checked without PSS
  // parameters.
  if (signatureAlgorithm.m_nErrorCode != 0 || !algorithm.equals(oid::kRsaPss)) return 0;
  BString parameters;
  // Absent parameters are passed on as an empty string, and parsePssParameters decides what that
  // yields.
  if (signatureAlgorithm.m_ucPresence & ASN1AlgorithmIdentifier::kParametersPresent)
    parameters.assign(signatureAlgorithm.m_parameters);
  UtilAlgorithmChange algUtil;
  if (algUtil.parsePssParameters(parameters, pss) != 0)
    return fail(method, 9, "rsa_pssParams", algUtil.m_bstrErrorText.getString());
  isPss = true;
  return 0;
}

// Decodes one attribute and returns only its type and first value; callers that need exactly one
// value check the count themselves.
int PkiRFC3852SignedDataProcess::readAttribute(const char* method, ASN1Attributes& attributes,
                                               int index, ASN1Attribute& attribute, BString& type,
                                               BString& value, const int (&codes)[3]) {
  const BString der(attributes.get(index));
  // The error source is chosen before decoding: the collection when get() failed, else the
  // attribute. Because it is a reference, it shows the attribute's error text set by the parse
  // below.
  const ASN1ErrorBase& failed = attributes.m_nErrorCode != 0
                                    ? static_cast<const ASN1ErrorBase&>(attributes)
                                    : static_cast<const ASN1ErrorBase&>(attribute);
  if (attributes.m_nErrorCode != 0 || attribute.parseX680Object(der) != 0)
    return fail(method, codes[0], "attribute", failed.m_bstrErrorText.getString());
  type.assign(attribute.getAttrType());
  if (attribute.m_nErrorCode != 0)
    return fail(method, codes[1], "attribute", attribute.m_bstrErrorText.getString());
  value.assign(attribute.m_attrValues.getComponent(0));
  if (attribute.m_attrValues.m_nErrorCode != 0)
    return fail(method, codes[2], "attribute", attribute.m_attrValues.m_bstrErrorText.getString());
  return 0;
}

// Checks run in a fixed order: value count, OCTET STRING decode, digest availability, comparison.
// For a counter-signer whose hash failed, a well-formed attribute reports codes[2] with the hash
// error text, while a malformed one reports its decode code first.
int PkiRFC3852SignedDataProcess::checkMessageDigest(const char* method, ASN1Attribute& attribute,
                                                    const BString& value, const BString* digest,
                                                    const char* digestError, const int (&codes)[4],
                                                    bool showDigests) {
  if (attribute.m_attrValues.m_nComponentCount != 1)
    return fail(method, codes[0], "attribute", kAttributeValuesText);
  X680OCTETSTRING asnOctet;
  if (asnOctet.parseX680Object(value) != 0)
    return fail(method, codes[1], "asnOctet", asnOctet.m_bstrErrorText.getString());
  if (digest == nullptr) return fail(method, codes[2], "hash.DigestData()", digestError);
  if (!asnOctet.m_bstrValue.differs(*digest)) return 0;
  BString message;
  // The first hex string is the attribute's stored digest and the second is the digest computed
  // over the content.
  if (showDigests)
    message.printf("%s[MessageDigestHashAlgo:%s,ContentHashAlgo:%s]", kDigestDiffersText,
                   hexOf(asnOctet.m_bstrValue).getString(), hexOf(*digest).getString());
  else
    message.setString(kDigestDiffersText);
  return fail(method, codes[3], "Signed Attribute", message.getString());
}

// Every attribute is decoded, and any that fails stops the check with 13 to 15. Content-type and
// message-digest attributes are checked and counted as they are met, signing-certificate
// attributes of either version are checked against the signer certificate, and other types are
// ignored. Counts are checked only after the loop, so two matching message-digest attributes fail
// with 28, while a second one that differs fails first with 19.
int PkiRFC3852SignedDataProcess::verifySignedAttributes(ASN1SignerInfo& signerInfo,
                                                        const BString& digest, int certIndex) {
  ASN1Attributes& attributes = signerInfo.m_signedAttrs;
  int contentTypes = 0;
  int messageDigests = 0;
  for (int i = 0; i < attributes.m_SET.m_nComponentCount; ++i) {
    ASN1Attribute attribute;
    BString type;
    BString value;
    if (const int step = readAttribute(kSignerInfos, attributes, i, attribute, type, value,
                                       kSignedAttributeCodes))
      return step;
    if (type.equals(oid::kContentType)) {
      // The value count is checked before decoding, so an extra value fails with 29 even if the
      // first value is right.
      if (attribute.m_attrValues.m_nComponentCount != 1)
        return fail(kSignerInfos, kSignerAttributeValues, "attribute", kAttributeValuesText);
      ++contentTypes;
      X680OBJECTIDENTIFIER asnOid;
      if (asnOid.parseX680Object(value) != 0)
        return fail(kSignerInfos, 16, "asnOid", asnOid.m_bstrErrorText.getString());
      const BString& contentType = asnOid.getOID();
      // A failure inside getOID is read from m_nErrorCode and reported with the mismatch code 17.
      if (asnOid.m_nErrorCode != 0 || contentType.differs(m_bsEContentType))
        return fail(kSignerInfos, 17, "asnOid",
                    "SignedAttrs.ContentType are different from ContentInfo.ContentType.");
    } else if (type.equals(oid::kMessageDigest)) {
      ++messageDigests;
      if (const int step = checkMessageDigest(kSignerInfos, attribute, value, &digest, nullptr,
                                              kSignerDigestCodes, true))
        return step;
    } else if (type.equals(oid::kSigningCertificate) || type.equals(oid::kSigningCertificateV2)) {
      // The v2 OID selects the ESSCertIDv2 form, whose hash algorithm need not be SHA-1.
      if (const int step =
              checkSigningCertificate(value, certIndex, type.equals(oid::kSigningCertificateV2)))
        return step;
    }
  }
  // RFC 5652 5.3: signed attributes bind the content through exactly these two.
  if (contentTypes != 1 || messageDigests != 1)
    return fail(kSignerInfos, kSignerAttributeCount, "pSignedAttrs", kAttributeCountText);
  return 0;
}

// Only the first ESSCertID of the attribute is used. Its certHash must equal the digest of the DER
// of certificate `certIndex`, the one haveValidSignerIdentifier matched. Every decode failure
// along the way reports 21.
int PkiRFC3852SignedDataProcess::checkSigningCertificate(const BString& value, int certIndex,
                                                         bool version2) {
  ASN1SigningCertificate signingCert;
  if (signingCert.parseX680Object(value) != 0)
    return fail(kSignerInfos, 20, "attribute", signingCert.m_bstrErrorText.getString());
  const BString essDer(signingCert.getESSCertID());
  if (signingCert.m_essCertID.m_nErrorCode != 0)
    return fail(kSignerInfos, 21, "essCertID", signingCert.m_essCertID.m_bstrErrorText.getString());
  // A version 1 ESSCertID always uses SHA-1; version 2 starts from SHA-256 and may change it
  // below.
  int hashAlgorithm = hashcode::kSHA1;
  BString certHash;
  if (!version2) {
    ASN1ESSCertID essCertID;
    if (essCertID.parseX680Object(essDer) != 0)
      return fail(kSignerInfos, 21, "essCertID", essCertID.m_bstrErrorText.getString());
    certHash.assign(essCertID.getCertHash());
  } else {
    // ESSCertIDv2 (RFC 5035): [hashAlgorithm DEFAULT sha256,] certHash, [issuerSerial].
    X680SEQUENCE essCertID;
    hashAlgorithm = hashcode::kSHA256;
    int position = 0;
    if (essCertID.parseX680Object(essDer) != 0 || essCertID.m_nComponentCount < 1)
      return fail(kSignerInfos, 21, "essCertID", essCertID.m_bstrErrorText.getString());
    // A leading SEQUENCE is the optional hashAlgorithm and moves certHash to component 1. For
    // example, a v2 ID holding only certHash and issuerSerial keeps position 0 and SHA-256.
    if (essCertID.m_pComponentInfo[0].tag == -X680_TAG_SEQUENCE) {
      ASN1AlgorithmIdentifier hashAlgId;
      UtilAlgorithmChange algUtil;
      if (hashAlgId.parseX680Object(essCertID.getComponent(0)) != 0)
        return fail(kSignerInfos, 21, "essCertID", hashAlgId.m_bstrErrorText.getString());
      if (algUtil.parseHashAlgorithmID(hashAlgId, hashAlgorithm) != 0)
        return fail(kSignerInfos, 21, "essCertID", algUtil.m_bstrErrorText.getString());
      position = 1;
    }
    X680OCTETSTRING hashOctets;
    if (hashOctets.parseX680Object(essCertID.getComponent(position)) != 0)
      return fail(kSignerInfos, 21, "essCertID", hashOctets.m_bstrErrorText.getString());
    certHash.assign(hashOctets.m_bstrValue);
  }
  // The whole certificate DER, as stored in m_pCerts, is hashed.
  const BString cert(m_pCerts->getComponent(certIndex));
  if (m_pCerts->m_nErrorCode != 0)
    return fail(kSignerInfos, 22, "m_pCerts", m_pCerts->m_bstrErrorText.getString());
  BString expected;
  CryptoHashIF hash;
  if (hash.DigestData(hashAlgorithm, cert, expected) != 0)
    return fail(kSignerInfos, 23, "hash.DigestData", hash.m_bstrErrorText.getString());
  if (certHash.differs(expected))
    return fail(kSignerInfos, 24, "Compare", "Invalid CertHash value.");
  return 0;
}

// Acts only on counterSignature attributes, and only on the first value of each, but every
// attribute still has to decode. Each counter-signature is verified over this signer's signature
// octets, as RFC 5652 11.4 describes.
int PkiRFC3852SignedDataProcess::processUnsignedAttributes(ASN1SignerInfo& signerInfo) {
  if ((signerInfo.m_ucPresence & ASN1SignerInfo::kUnsignedAttrsPresent) == 0) return 0;
  ASN1Attributes& attributes = signerInfo.m_unsignedAttrs;
  for (int i = 0; i < attributes.m_SET.m_nComponentCount; ++i) {
    const BString der(attributes.get(i));
    if (attributes.m_nErrorCode != 0)
      return fail(kSignerInfos, 25, "pUnsignedAttrs", attributes.m_bstrErrorText.getString());
    ASN1Attribute attribute;
    if (attribute.parseX680Object(der) != 0)
      return fail(kSignerInfos, 24, "attribute", attribute.m_bstrErrorText.getString());
    const BString type(attribute.getAttrType());
    if (attribute.m_nErrorCode != 0)
      return fail(kSignerInfos, 25, "attribute", attribute.m_bstrErrorText.getString());
    if (!type.equals(oid::kCounterSignature)) continue;
    const BString value(attribute.m_attrValues.getComponent(0));
    if (attribute.m_attrValues.m_nErrorCode != 0)
      return fail(kSignerInfos, 26, "attribute",
                  attribute.m_attrValues.m_bstrErrorText.getString());
    // The returned code is the counter-signature step's, for example 4112 for a bad
    // counter-signature or 13 for a differing counter digest, recorded again under
    // processSignerInfos.
    if (const int step = processCounterSignature(value, signerInfo.m_signature.m_bstrValue))
      return fail(kSignerInfos, step, "this", m_bstrErrorText.getString());
  }
  return 0;
}

// Works on copies because each pass replaces both values to descend one level; at each level only
// the first nested counter-signature is followed.
int PkiRFC3852SignedDataProcess::processCounterSignature(const BString& counterSignerInfo,
                                                         const BString& countersigned) {
  BString signerInfo(counterSignerInfo);
  BString signedOctets(countersigned);
  // Each pass descends into a value nested in the previous one, so the loop ends.
  for (;;) {
    bool followNext = false;
    if (const int step = counterSignerPass(signerInfo, signedOctets, followNext)) return step;
    if (!followNext) return 0;
  }
}

// Handles one level: decode, find the key (hash code 3), verify over `countersigned` (attribute
// encode code 5), then check the signed attributes. On success it looks for a counterSignature
// among the unsigned attributes; if it finds one, it replaces both in-out strings with that
// SignerInfo and this counter-signer's signature and sets followNext.
int PkiRFC3852SignedDataProcess::counterSignerPass(BString& counterSignerInfo,
                                                   BString& countersigned, bool& followNext) {
  ASN1SignerInfo signerInfo;
  if (signerInfo.parseX680Object(counterSignerInfo) != 0)
    return fail(kCounterSignature, 1, "counterSignature", signerInfo.m_bstrErrorText.getString());
  SignerKey key;
  if (const int step = prepareSigner(kCounterSignature, signerInfo, 3, key); step != 0) return step;
  if (const int step = verifySignerSignature(kCounterSignature, signerInfo, key, countersigned, 5))
    return step;
  // Without signed attributes nested counter-signatures are not followed.
  if ((signerInfo.m_ucPresence & ASN1SignerInfo::kSignedAttrsPresent) == 0) return 0;
  if (const int step = checkCounterSignedAttributes(signerInfo, key.hashAlgorithm, countersigned))
    return step;

  // Taken before the inputs are replaced, so the next level is checked against this
  // counter-signer's signature octets.
  const BString signature(signerInfo.m_signature.m_bstrValue);
  if ((signerInfo.m_ucPresence & ASN1SignerInfo::kUnsignedAttrsPresent) == 0) return 0;
  ASN1Attributes& attributes = signerInfo.m_unsignedAttrs;
  for (int i = 0; i < attributes.m_SET.m_nComponentCount; ++i) {
    // The inherited result string holds each attribute's DER here, so it no longer holds an
    // earlier result such as getSignerCert's.
    m_bstrResult.assign(attributes.get(i));
    ASN1Attribute attribute;
    if (attribute.parseX680Object(m_bstrResult) != 0)
      return fail(kCounterSignature, 14, "attribute", attribute.m_bstrErrorText.getString());
    const BString& type = attribute.getAttrType();
    if (attribute.m_nErrorCode != 0)
      return fail(kCounterSignature, 15, "attribute", attribute.m_bstrErrorText.getString());
    if (!type.equals(oid::kCounterSignature)) continue;
    // An unreadable value leaves an empty SignerInfo, which the next pass refuses.
    counterSignerInfo.assign(attribute.m_attrValues.getComponent(0));
    countersigned.assign(signature);
    followNext = true;
    return 0;
  }
  return 0;
}

// A counter-signer needs only a message-digest attribute; content-type and other attributes are
// decoded but not checked.
int PkiRFC3852SignedDataProcess::checkCounterSignedAttributes(ASN1SignerInfo& signerInfo,
                                                              int hashAlgorithm,
                                                              const BString& countersigned) {
  ASN1Attributes& attributes = signerInfo.m_signedAttrs;
  // A failed digest is reported only where a message-digest attribute needs it.
  BString digest;
  CryptoHashIF hash;
  // Example: if DigestData fails and there is one message-digest attribute, the result is 12
  // carrying the hash error; with no such attribute it is 16 instead.
  const bool digested = hash.DigestData(hashAlgorithm, countersigned, digest) == 0;
  int messageDigests = 0;
  for (int i = 0; i < attributes.m_SET.m_nComponentCount; ++i) {
    ASN1Attribute attribute;
    BString type;
    BString value;
    if (const int step = readAttribute(kCounterSignature, attributes, i, attribute, type, value,
                                       kCounterAttributeCodes))
      return step;
    if (!type.equals(oid::kMessageDigest)) continue;
    ++messageDigests;
    if (const int step =
            checkMessageDigest(kCounterSignature, attribute, value, digested ? &digest : nullptr,
                               hash.m_bstrErrorText.getString(), kCounterDigestCodes, false))
      return step;
  }
  // RFC 5652 11.4: a counter-signer's signed attributes bind the countersigned octets.
  if (messageDigests != 1)
    return fail(kCounterSignature, kCounterMessageDigestCount, "pSignedAttrs",
                kCounterDigestCountText);
  return 0;
}
