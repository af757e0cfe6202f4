#include "verifier/VerifyPipeline.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <string_view>

#include "verifier/CertChain.h"
#include "verifier/CertText.h"
#include "verifier/CertificateStores.h"
#include "verifier/CrlChecker.h"
#include "verifier/DocTimeStamp.h"
#include "verifier/TrustedStore.h"

namespace ovidex {
namespace {

bool EqualsIgnoringCase(const char16_t* text, std::u16string_view expected) {
  if (!text) return false;
  size_t i = 0;
  for (; text[i] && i < expected.size(); ++i) {
    char16_t a = text[i], b = expected[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
    if (a != b) return false;
  }
  return text[i] == 0 && i == expected.size();
}

X509Ptr FindIn(const CertList& certs, CMS_SignerInfo* signer) {
  for (const X509Ptr& cert : certs)
    if (CMS_SignerInfo_cert_cmp(signer, cert.get()) == 0) return UpRef(cert.get());
  return nullptr;
}

// The "ROOT" certificates that may be the signer's: a signer named by issuer
// and serial number can only be a root of that issuer's name.
CertList RootsForSigner(CMS_SignerInfo* signer, const CertificateStores& stores) {
  X509_NAME* issuer = nullptr;
  if (CMS_SignerInfo_get0_signer_id(signer, nullptr, &issuer, nullptr) != 1 || !issuer) return {};
  return stores.RootsNamed(issuer);
}

// The signer's certificate: among those the signature carries, else in the
// user's "MY", "CA" and "ROOT" stores. Resolved once; the same certificate
// serves the integrity, trust and display steps.
X509Ptr FindSignerCertificate(CMS_SignerInfo* signer, const CertList& messageStore,
                              const CertificateStores& stores) {
  if (!signer) return nullptr;
  if (X509Ptr cert = FindIn(messageStore, signer)) return cert;
  for (const CertList* userStore : {&stores.My(), &stores.Ca()})
    if (X509Ptr cert = FindIn(*userStore, signer)) return cert;
  return FindIn(RootsForSigner(signer, stores), signer);
}

// Whether OpenSSL's CMS check verifies signatures of keys of this algorithm
// (a key algorithm NID). EdDSA and SM2 need a one-shot or identity-bound
// signature that the CMS check does not make: its failure would say nothing
// about the document.
bool CmsCheckableKeyType(int keyNid) {
  return keyNid == NID_rsaEncryption || keyNid == NID_rsassaPss ||
         keyNid == NID_X9_62_id_ecPublicKey || keyNid == NID_dsa;
}

// The key algorithm a signature algorithm names; a bare key algorithm (some
// signers write rsaEncryption there) names itself.
int LabelledKeyType(const ASN1_OBJECT* signatureOid) {
  const int signatureNid = OBJ_obj2nid(signatureOid);
  int keyNid = signatureNid;
  if (signatureNid != NID_undef) OBJ_find_sigid_algs(signatureNid, nullptr, &keyNid);
  return keyNid;
}

// The key algorithm NID of the certificate's key, id-ecPublicKey for every
// EC key; NID_undef when OpenSSL cannot load the key.
int CertificateKeyType(X509* cert) {
  EVP_PKEY* key = X509_get0_pubkey(cert);
  if (!key) {
    ERR_clear_error();
    return NID_undef;
  }
  const int keyType = EVP_PKEY_get_base_id(key);
  return keyType == EVP_PKEY_EC ? NID_X9_62_id_ecPublicKey : keyType;
}

// The OID of the certificate's key algorithm when it is not one the CMS check
// verifies (an SM2 key under id-ecPublicKey included); empty when it is.
std::string UncheckableKey(X509* cert) {
  const int keyNid = CertificateKeyType(cert);
  if (CmsCheckableKeyType(keyNid)) return {};
  if (keyNid == NID_undef) {
    ASN1_OBJECT* keyOid = nullptr;
    X509_PUBKEY_get0_param(&keyOid, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(cert));
    return OidText(keyOid);
  }
  const std::string oid = OidText(OBJ_nid2obj(keyNid));
  const char* name = EVP_PKEY_get0_type_name(X509_get0_pubkey(cert));
  return !oid.empty() ? oid : name ? name : "unknown key";
}

// The family of a checkable key type: PKCS #1 and PSS keys are both RSA.
const char* KeyFamily(int keyNid) {
  switch (keyNid) {
    case NID_rsaEncryption:
    case NID_rsassaPss:
      return "RSA";
    case NID_X9_62_id_ecPublicKey:
      return "EC";
    case NID_dsa:
      return "DSA";
    default:
      return "";
  }
}

std::string AlgorithmName(const ASN1_OBJECT* oid) {
  const char* name = OBJ_nid2ln(OBJ_obj2nid(oid));
  return name ? name : OidText(oid);
}

std::u16string Unsupported(const std::string& algorithm) {
  return Widen("Unsupported signature algorithm (" + algorithm + ")");
}

// Why the signer's signature cannot be checked against the signed bytes;
// empty when it can. MD5 is refused: its collisions let one signature stand
// for other content. A signature algorithm of another key family than the
// certificate's key is a malformed signer, not a sign of alteration.
std::u16string WhyNotCheckable(CMS_SignerInfo* signer, X509* cert) {
  X509_ALGOR* digestAlgorithm = nullptr;
  X509_ALGOR* signatureAlgorithm = nullptr;
  CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, &signatureAlgorithm);
  const ASN1_OBJECT* digestOid = nullptr;
  const ASN1_OBJECT* signatureOid = nullptr;
  X509_ALGOR_get0(&digestOid, nullptr, nullptr, digestAlgorithm);
  X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signatureAlgorithm);
  int digestNid = 0;
  const int signatureNid = OBJ_obj2nid(signatureOid);
  if (signatureNid != NID_undef) OBJ_find_sigid_algs(signatureNid, &digestNid, nullptr);
  if (OBJ_obj2nid(digestOid) == NID_md5 || digestNid == NID_md5) return Unsupported("MD5");
  const int labelledKey = LabelledKeyType(signatureOid);
  if (signatureNid == NID_undef || !CmsCheckableKeyType(labelledKey))
    return Unsupported(OidText(signatureOid));
  if (std::string oid = UncheckableKey(cert); !oid.empty()) return Unsupported(oid);
  const std::string family = KeyFamily(CertificateKeyType(cert));
  if (family != KeyFamily(labelledKey))
    return Widen("Signature algorithm does not match the signer's key (" +
                 AlgorithmName(signatureOid) + ", " + family + " key)");
  if (!FetchDigest(digestOid)) return Unsupported(OidText(digestOid));
  return {};
}

// Frees the BIO chain that CMS_dataInit built in front of the content.
void FreeChainUpTo(BIO* chain, BIO* content) {
  while (chain && chain != content) {
    BIO* next = BIO_pop(chain);
    BIO_free(chain);
    chain = next;
  }
}

// Verifies the signer's signature over the signed bytes with its certificate.
bool SignedBytesIntact(CMS_ContentInfo* cms, CMS_SignerInfo* signer, X509* cert,
                       const VerifyRequest& request) {
  if (!request.signedData || request.signedDataLength == 0) return false;
  CMS_SignerInfo_set1_signer_cert(signer, cert);
  if (CMS_signed_get_attr_count(signer) > 0 && CMS_SignerInfo_verify(signer) != 1) {
    ERR_clear_error();
    return false;
  }
  // The signed bytes are written through the digest chain into a sink rather
  // than read from a memory BIO: BIO_new_mem_buf takes an int length, and a
  // range past 2 GiB would turn negative there and be measured as a C string.
  BioPtr sink(BIO_new(BIO_s_null()));
  BIO* chain = sink ? CMS_dataInit(cms, sink.get()) : nullptr;
  bool intact = false;
  if (chain) {
    constexpr std::uint32_t kPiece = 1u << 20;
    bool written = true;
    for (std::uint32_t done = 0; written && done < request.signedDataLength;) {
      const std::uint32_t piece = std::min(kPiece, request.signedDataLength - done);
      written = BIO_write(chain, request.signedData + done, static_cast<int>(piece)) ==
                static_cast<int>(piece);
      done += piece;
    }
    intact = written && CMS_SignerInfo_verify_content(signer, chain) == 1;
    FreeChainUpTo(chain, sink.get());
  }
  ERR_clear_error();
  return intact;
}

std::u16string SigningTimeAttribute(CMS_SignerInfo* signer) {
  const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
  if (index < 0) return {};
  X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
  ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
  if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return {};
  const std::optional<std::tm> utc = ToUtc(value->value.asn1_string);
  return utc ? FormatUtcLocalTime(*utc) : std::u16string();
}

void FillSignerTexts(VerifyResult& result, const X509* cert) {
  result.signerName = GetCommonName(cert);
  if (result.signerName.empty())
    result.signerName = GetSimpleDisplayName(X509_get_subject_name(cert));
  result.validFrom = FormatUtcTime(X509_get0_notBefore(cert));
  result.validTo = FormatUtcTime(X509_get0_notAfter(cert));
  result.serialNumber = SerialNumberHex(cert);
}

// The URLs of the certificate's distribution points that a check may still
// download from (those that failed lately are skipped).
std::size_t UrlsToTry(const X509* cert) {
  std::size_t count = 0;
  for (const std::vector<std::string>& point : CrlDistributionUrls(cert))
    for (const std::string& url : point) count += IsHttpUrl(url) && !FailedRecently(url) ? 1 : 0;
  return count;
}

// Revocation of the signer and, when known, of its CA certificate, whose
// downloads share one wait limit; the CA certificate's points keep their
// share while the signer's are tried, so that a signer's point that hangs
// cannot hide a revoked CA. Returns the revocation text; empty when nothing
// is revoked.
std::u16string CheckSignerRevocation(const CrlStore& crlStore, const CrlSigners& signers,
                                     VerifyResult& result, X509* signer, X509* issuer,
                                     X509* issuerOfIssuer) {
  const std::string folder = GetCrlCacheFolder();
  CrlWaitBudget budget;
  if (issuerOfIssuer) budget.SetLaterUrls(UrlsToTry(issuer));
  std::u16string text;
  CertChainEntry& signerEntry = result.signerChain[0];
  const bool signerOk = CheckCertRevocation(
      &crlStore, signer, issuer, folder, text,
      result.signerChainCount >= 1 ? &signerEntry.crlData : nullptr, &budget, &signers);
  signerEntry.crlChecked = 1;
  signerEntry.revoked = signerOk ? 0 : 1;
  if (!signerOk) return u"Signer certificate: " + text;
  if (!issuerOfIssuer) return {};
  budget.SetLaterUrls(0);

  CertChainEntry& caEntry = result.signerChain[1];
  const bool caOk = CheckCertRevocation(&crlStore, issuer, issuerOfIssuer, folder, text,
                                        result.signerChainCount >= 2 ? &caEntry.crlData : nullptr,
                                        &budget, &signers);
  caEntry.crlChecked = 1;
  caEntry.revoked = caOk ? 0 : 1;
  if (!caOk) return u"CA certificate: " + text;
  return {};
}

int CrlPresence(const VerifyResult& result) {
  const bool signerCrl = result.signerChainCount >= 1 && !result.signerChain[0].crlData.empty();
  const bool caCrl = result.signerChainCount >= 2 && !result.signerChain[1].crlData.empty();
  return signerCrl || caCrl ? 0 : -1;
}

// What the CMS check found, before the outcome is decided.
struct CmsFindings {
  std::u16string notCheckable;  // why the signed bytes could not be checked; empty when they were
  bool intact = false;
  bool trusted = false;
  std::u16string chainText;
  std::u16string revocationText;  // empty when nothing is revoked
};

// Revocation decides first, then a signature that cannot be checked, then
// the signed bytes, then trust: altered bytes are reported whoever signed them.
void DecideOutcome(VerifyResult& r, const CmsFindings& f) {
  r.integrity = !f.notCheckable.empty() ? kIntegrityNotChecked
                : f.intact              ? kIntegrityIntact
                                        : kIntegrityMismatch;
  r.trust = f.trusted ? 0 : -1;
  r.crlStatus = f.trusted ? CrlPresence(r) : -1;
  if (f.trusted && !f.revocationText.empty()) {
    r.code = VerifyCode::Invalid;
    r.trust = 1;
    r.crlStatus = 1;
    r.reason = f.revocationText;
  } else if (!f.notCheckable.empty()) {
    r.code = VerifyCode::NotJudged;
    r.reason = f.notCheckable;
  } else if (!f.intact) {
    r.code = VerifyCode::Invalid;
    r.reason = u"Signature mismatch: document may have been altered";
  } else if (!f.trusted) {
    r.code = VerifyCode::NotJudged;
    r.reason = f.chainText.empty() ? u"Certificate chain verification failed" : f.chainText;
  } else {
    r.code = VerifyCode::Valid;
  }
}

// Checks a detached CMS SignedData over the signed bytes.
void VerifyCmsSignature(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request) {
  VerifyResult r;
  r.isDocTimeStamp = 0;
  const unsigned char* der = request.contents;
  CmsPtr cms(der ? d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(request.contentsLength))
                 : nullptr);
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    ERR_clear_error();
    r.code = VerifyCode::NotJudged;
    r.reason = u"CMS 메시지 업데이트 실패";
    CopyVerifyResult(result, r);
    return;
  }

  AddCarriedCrls(cms.get(), crlStore);
  const CertList messageStore = CarriedCertificates(cms.get());
  const CertificateStores stores = CertificateStores::Open();
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  CMS_SignerInfo* signer =
      sk_CMS_SignerInfo_num(signers) > 0 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
  const X509Ptr signerCert = FindSignerCertificate(signer, messageStore, stores);

  CmsFindings findings;
  if (signerCert) {
    findings.notCheckable = WhyNotCheckable(signer, signerCert.get());
    if (findings.notCheckable.empty())
      findings.intact = SignedBytesIntact(cms.get(), signer, signerCert.get(), request);
    FillSignerTexts(r, signerCert.get());
  }
  if (signer) r.signingTime = SigningTimeAttribute(signer);
  if (r.signingTime.empty()) r.signingTime = PdfDateText(request.signingTime);
  VerifySignatureTimeStamp(signer, stores, r);

  if (!signerCert) {
    // Without its certificate a signature cannot be verified at all.
    r.code = VerifyCode::NotJudged;
    r.integrity = kIntegrityNotChecked;
    r.trust = -1;
    r.crlStatus = -1;
    r.reason = u"Signer certificate not found";
    CopyVerifyResult(result, r);
    return;
  }

  // The issuers shown and checked for revocation are those of the chain that
  // was validated, never certificates matched by name alone.
  CertList chain;
  findings.trusted =
      CheckCertificateChain(signerCert.get(), &messageStore, findings.chainText, &stores, &chain);
  if (findings.trusted) findings.trusted = CheckSignerUsage(signerCert.get(), findings.chainText);
  X509* issuer = findings.trusted && chain.size() > 1 ? chain[1].get() : nullptr;
  X509* issuerOfIssuer = issuer && chain.size() > 2 ? chain[2].get() : nullptr;
  AppendChainEntry(r.signerChain, r.signerChainCount, signerCert.get(),
                   &CertChainEntry::isSignerCert);
  AppendChainEntry(r.signerChain, r.signerChainCount, issuer, &CertChainEntry::isCA);
  AppendChainEntry(r.signerChain, r.signerChainCount, issuerOfIssuer, &CertChainEntry::isRoot);

  if (issuer) {
    // A CRL signer other than the issuer must chain to the same anchor.
    const CrlSigners crlSigners{&messageStore, &stores, chain.back().get()};
    findings.revocationText =
        CheckSignerRevocation(crlStore, crlSigners, r, signerCert.get(), issuer, issuerOfIssuer);
  }
  DecideOutcome(r, findings);
  CopyVerifyResult(result, r);
}

}  // namespace

void VerifySignatureRequest(CrlStore& crlStore, VerifyResult& result,
                            const VerifyRequest& request) {
  if (!request.contents || request.contentsLength == 0) {
    VerifyResult empty;
    empty.code = VerifyCode::NotJudged;
    empty.reason = u"서명 데이터가 없습니다.";
    CopyVerifyResult(result, empty);
    return;
  }
  VerifyResult record;
  if (!request.subFilter || !EqualsIgnoringCase(request.subFilter, u"ETSI.RFC3161"))
    VerifyCmsSignature(crlStore, record, request);
  else
    VerifyDocTimeStamp(crlStore, record, request);
  CopyVerifyResult(result, record);
}

}  // namespace ovidex
