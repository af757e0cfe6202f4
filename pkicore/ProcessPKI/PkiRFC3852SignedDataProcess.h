// PkiRFC3852SignedDataProcess: decodes one CMS SignedData (RFC 5652, and the
// PKCS #7 form of RFC 2315), keeps its content, certificates and signer
// infos, finds signer certificates and, when asked, verifies every signer
// with its counter-signatures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ProcessPKI/RsaPssParameters.h"
#include "X680/PkiErrorBase.h"

class ASN1Attribute;
class ASN1Attributes;
class ASN1AlgorithmIdentifier;
class ASN1CertificateSet;
class ASN1ContentInfo;
class ASN1DigestAlgorithmIdentifiers;
class ASN1EncapsulatedContentInfo;
class ASN1SignedData;
class ASN1SignerIdentifier;
class ASN1SignerInfo;
class ASN1SignerInfos;
class X680SEQUENCE;

class PkiRFC3852SignedDataProcess : public PkiErrorBase {
 public:
  // Codes shared with the callers.
  static constexpr int kSignatureInvalid = 4112;
  static constexpr int kNoSignerCertificate = 4113;

  PkiRFC3852SignedDataProcess();
  ~PkiRFC3852SignedDataProcess() override;

  // Decodes a SignedData, bare or inside a ContentInfo, and verifies every
  // signer when `verifySigners`. Returns 0 or the failing step.
  int parseSignedData(const BString& der, bool verifySigners);
  // Steps of parseSignedData.
  int processContentInfo(ASN1ContentInfo& contentInfo);
  int processEncapContentInfo(ASN1EncapsulatedContentInfo& encapContentInfo);
  int processCertificateSet(ASN1CertificateSet& certificates);

  // Verifies every SignerInfo; 0 or the code of the first failing step.
  int processSignerInfos();
  // Verifies a counter-signer (the DER of its SignerInfo) over the octets of
  // the signature it countersigns, following its first nested counter-signature.
  int processCounterSignature(const BString& counterSignerInfo, const BString& countersigned);

  // Finds the certificate that `sid` names: 0 with its position and the DER
  // of its SubjectPublicKeyInfo, else the failing step (4113: none matches).
  int haveValidSignerIdentifier(ASN1SignerIdentifier& sid, int& certIndex, BString& publicKey);
  // The DER of the first signer's certificate in the result string; the
  // error code holds the failing step (the string is then empty).
  BString& getSignerCert();

  // The number of SignerInfos; 1 (with an error text) before a parse.
  int getSignerInfoCnt();
  // Fields of the first SignerInfo; each returns 0 or the failing step.
  int getSignerInfo(BString& out);
  int getSignerInfo_SignAlg(BString& out);
  int getSignerInfo_Signature(BString& out);
  int getSignerInfo_SignedAttributes(BString& out);

  std::uint8_t m_bPkcs7Content = 0;
  BString m_bsEContentType;
  BString m_bsEContent;
  std::int32_t m_nCerts = 0;
  std::unique_ptr<X680SEQUENCE> m_pCerts;
  std::unique_ptr<ASN1SignerInfos> m_pSignerInfos;

 private:
  // What verifying one signer or counter-signer needs.
  struct SignerKey {
    int certIndex = 0;
    BString publicKey;  // DER SubjectPublicKeyInfo of the signer certificate
    int hashAlgorithm = 0;
    RsaPssParameters pss;
    bool isPss = false;
  };

  // Records a report naming the file and line of the statement that calls
  // it, wherever that is, and returns `code`.
  int fail(const char* method, int code, const char* label, const char* message,
           const char* file = __builtin_FILE(), int line = __builtin_LINE());
  int parseDigestAlgorithms(ASN1DigestAlgorithmIdentifiers& digestAlgorithms);
  int parseCrls(ASN1SignedData& signedData);
  int parseSignerInfos(ASN1SignedData& signedData);
  // Decodes certificate choice `index`; a certificate's DER is appended to `joined`.
  int parseCertificateChoice(ASN1CertificateSet& certificates, int index, std::string& joined);
  // Takes SignerInfo 0 and decodes it into `signerInfo`; `method` names the getter.
  int firstSignerInfo(const char* method, ASN1SignerInfo& signerInfo);

  int verifySignerInfo(int index);
  // Finds the signer's certificate and reads its hash and signature
  // algorithms; `hashStep` is the caller's code for an unknown hash.
  int prepareSigner(const char* method, ASN1SignerInfo& signerInfo, int hashStep, SignerKey& key);
  // Verifies the signature over the signed attributes, or over `content`
  // when there are none; `attrsStep` is the code for attributes that do not encode.
  int verifySignerSignature(const char* method, ASN1SignerInfo& signerInfo, const SignerKey& key,
                            const BString& content, int attrsStep);
  // The octets the signature or message digest covers.
  int signedContent(BString& content);
  // The signature's RSASSA-PSS parameters, when it is RSASSA-PSS (`isPss`).
  int signatureParameters(const char* method, ASN1AlgorithmIdentifier& signatureAlgorithm,
                          RsaPssParameters& pss, bool& isPss);
  // Checks the signed attributes against the content's `digest` and the signer certificate.
  int verifySignedAttributes(ASN1SignerInfo& signerInfo, const BString& digest, int certIndex);
  // Compares a message-digest attribute's value with `digest`; a null
  // `digest` fails with `digestError` once the value decodes. `codes`: not
  // one value, value not an OCTET STRING, no digest, digest differs (the
  // report then shows both digests in hex when `showDigests`).
  int checkMessageDigest(const char* method, ASN1Attribute& attribute, const BString& value,
                         const BString* digest, const char* digestError, const int (&codes)[4],
                         bool showDigests);
  int checkSigningCertificate(const BString& value, int certIndex, bool version2);
  int processUnsignedAttributes(ASN1SignerInfo& signerInfo);
  int counterSignerPass(BString& counterSignerInfo, BString& countersigned, bool& followNext);
  int checkCounterSignedAttributes(ASN1SignerInfo& signerInfo, int hashAlgorithm,
                                   const BString& countersigned);
  // Decodes signed attribute `index` into `attribute`, with its type and first value.
  int readAttribute(const char* method, ASN1Attributes& attributes, int index,
                    ASN1Attribute& attribute, BString& type, BString& value, const int (&codes)[3]);
  int matchCertificate(ASN1SignerIdentifier& sid, int index, BString& publicKey, bool& matched);

  std::unique_ptr<ASN1DigestAlgorithmIdentifiers> m_pDigestAlgorithmIds;
};
