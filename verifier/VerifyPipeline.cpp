#include "verifier/VerifyPipeline.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <string_view>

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

CertList CarriedCertificates(CMS_ContentInfo* cms) {
  CertList certs;
  STACK_OF(X509)* carried = CMS_get1_certs(cms);
  for (int i = 0; i < sk_X509_num(carried); ++i) certs.emplace_back(sk_X509_value(carried, i));
  sk_X509_free(carried);  // the references moved into the list
  return certs;
}

void AddCarriedCrls(CMS_ContentInfo* cms, CrlStore& crlStore) {
  STACK_OF(X509_CRL)* carried = CMS_get1_crls(cms);
  for (int i = 0; i < sk_X509_CRL_num(carried); ++i) crlStore.Add(sk_X509_CRL_value(carried, i));
  sk_X509_CRL_pop_free(carried, X509_CRL_free);
}

X509Ptr FindIn(const CertList& certs, CMS_SignerInfo* signer) {
  for (const X509Ptr& cert : certs)
    if (CMS_SignerInfo_cert_cmp(signer, cert.get()) == 0) return UpRef(cert.get());
  return nullptr;
}

// The signer's certificate: among those the signature carries, else in the
// user's "MY", "CA" and "ROOT" stores. Resolved once; the same certificate
// serves the integrity, trust and display steps.
X509Ptr FindSignerCertificate(CMS_SignerInfo* signer, const CertList& messageStore) {
  if (!signer) return nullptr;
  if (X509Ptr cert = FindIn(messageStore, signer)) return cert;
  for (const char* storeName : {"MY", "CA", "ROOT"})
    if (X509Ptr cert = FindIn(OpenSystemStore(storeName), signer)) return cert;
  return nullptr;
}

// The OID of an algorithm of the signer that cannot be verified here; empty
// when every algorithm is supported.
std::string UnsupportedAlgorithm(CMS_SignerInfo* signer, X509* cert) {
  X509_ALGOR* digestAlgorithm = nullptr;
  X509_ALGOR* signatureAlgorithm = nullptr;
  CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, &signatureAlgorithm);
  const ASN1_OBJECT* digestOid = nullptr;
  const ASN1_OBJECT* signatureOid = nullptr;
  X509_ALGOR_get0(&digestOid, nullptr, nullptr, digestAlgorithm);
  X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signatureAlgorithm);
  if (!EVP_get_digestbyobj(digestOid)) return OidText(digestOid);

  const int signatureNid = OBJ_obj2nid(signatureOid);
  int digestNid = 0;
  int keyNid = 0;
  const bool knownSignature =
      signatureNid == NID_rsaEncryption || signatureNid == NID_rsassaPss ||
      signatureNid == NID_X9_62_id_ecPublicKey || signatureNid == NID_ED25519 ||
      signatureNid == NID_ED448 ||
      (signatureNid != NID_undef && OBJ_find_sigid_algs(signatureNid, &digestNid, &keyNid) == 1);
  if (!knownSignature) return OidText(signatureOid);

  if (!X509_get0_pubkey(cert)) {
    ERR_clear_error();
    ASN1_OBJECT* keyOid = nullptr;
    X509_PUBKEY_get0_param(&keyOid, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(cert));
    return OidText(keyOid);
  }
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

void AppendEntry(std::array<CertChainEntry, kMaxChainEntries>& chain, std::int32_t& count,
                 const X509* cert, std::uint8_t CertChainEntry::*role) {
  if (!cert || count >= kMaxChainEntries) return;
  CertChainEntry& entry = chain[static_cast<size_t>(count++)];
  FillChainEntry(entry, cert);
  entry.*role = 1;
}

bool IsSelfIssued(X509* cert) { return X509_check_issued(cert, cert) == X509_V_OK; }

X509Ptr FindIssuerIn(const CertList& certs, X509* cert) {
  for (const X509Ptr& candidate : certs)
    if (X509_check_issued(candidate.get(), cert) == X509_V_OK) return UpRef(candidate.get());
  return nullptr;
}

// Revocation of the signer and, when known, of its CA certificate.
// Returns the revocation text; empty when nothing is revoked.
std::u16string CheckSignerRevocation(const CrlStore& crlStore, VerifyResult& result, X509* signer,
                                     X509* issuer, X509* issuerOfIssuer) {
  const std::string folder = GetCrlCacheFolder();
  std::u16string text;
  CertChainEntry& signerEntry = result.signerChain[0];
  const bool signerOk =
      CheckCertRevocation(&crlStore, signer, issuer, folder, text,
                          result.signerChainCount >= 1 ? &signerEntry.crlData : nullptr);
  signerEntry.crlChecked = 1;
  signerEntry.revoked = signerOk ? 0 : 1;
  if (!signerOk) return u"Signer certificate: " + text;
  if (!issuerOfIssuer) return {};

  CertChainEntry& caEntry = result.signerChain[1];
  const bool caOk = CheckCertRevocation(&crlStore, issuer, issuerOfIssuer, folder, text,
                                        result.signerChainCount >= 2 ? &caEntry.crlData : nullptr);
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

}  // namespace

std::u16string PdfDateText(const char16_t* pdfDate) {
  if (!pdfDate || pdfDate[0] != u'D' || pdfDate[1] != u':') return {};
  for (int i = 2; i < 16; ++i)
    if (!pdfDate[i]) return {};
  const char16_t* d = pdfDate + 2;
  return std::u16string{d[0], d[1], d[2], d[3], u'-',  d[4],  d[5], u'-',  d[6], d[7],
                        u' ', d[8], d[9], u':', d[10], d[11], u':', d[12], d[13]};
}

void VerifySignatureRequest(CrlStore& crlStore, VerifyResult& result,
                            const VerifyRequest& request) {
  if (!request.contents || request.contentsLength == 0) {
    VerifyResult empty;
    empty.code = -1;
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

void VerifyCmsSignature(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request) {
  VerifyResult r;
  r.isDocTimeStamp = 0;
  const unsigned char* der = request.contents;
  CmsPtr cms(der ? d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(request.contentsLength))
                 : nullptr);
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    ERR_clear_error();
    r.code = -1;
    r.reason = u"CMS 메시지 업데이트 실패";
    CopyVerifyResult(result, r);
    return;
  }

  AddCarriedCrls(cms.get(), crlStore);
  const CertList messageStore = CarriedCertificates(cms.get());
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  CMS_SignerInfo* signer =
      sk_CMS_SignerInfo_num(signers) > 0 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
  const X509Ptr signerCert = FindSignerCertificate(signer, messageStore);

  std::string unsupported;
  bool intact = false;
  if (signerCert) {
    unsupported = UnsupportedAlgorithm(signer, signerCert.get());
    if (unsupported.empty())
      intact = SignedBytesIntact(cms.get(), signer, signerCert.get(), request);
    FillSignerTexts(r, signerCert.get());
  }
  if (signer) r.signingTime = SigningTimeAttribute(signer);
  if (r.signingTime.empty()) r.signingTime = PdfDateText(request.signingTime);
  VerifySignatureTimeStamp(signer, r);

  if (!signerCert) {
    // Without its certificate a signature cannot be verified at all.
    r.code = -1;
    r.integrity = 0;
    r.trust = -1;
    r.crlStatus = -1;
    r.reason = u"Signer certificate not found";
    CopyVerifyResult(result, r);
    return;
  }

  X509Ptr issuer = FindIssuerCertificate(signerCert.get(), &messageStore);
  X509Ptr issuerOfIssuer = issuer ? FindIssuerCertificate(issuer.get(), &messageStore) : nullptr;

  std::u16string chainText;
  bool trusted = CheckCertificateChain(signerCert.get(), &messageStore, chainText);
  if (trusted) trusted = CheckSignerUsage(signerCert.get(), chainText);
  AppendEntry(r.signerChain, r.signerChainCount, signerCert.get(), &CertChainEntry::isSignerCert);
  if (trusted) {
    AppendEntry(r.signerChain, r.signerChainCount, issuer.get(), &CertChainEntry::isCA);
    if (issuer)
      AppendEntry(r.signerChain, r.signerChainCount, issuerOfIssuer.get(), &CertChainEntry::isRoot);
  }

  std::u16string revocationText;
  bool revoked = false;
  if (trusted && issuer) {
    revocationText =
        CheckSignerRevocation(crlStore, r, signerCert.get(), issuer.get(), issuerOfIssuer.get());
    revoked = !revocationText.empty();
  }

  r.integrity = intact ? 1 : 0;
  if (!trusted) {
    r.code = -1;
    r.trust = -1;
    r.crlStatus = -1;
    r.reason = chainText.empty() ? u"Certificate chain verification failed" : chainText;
  } else if (revoked) {
    r.code = 1;
    r.trust = 1;
    r.crlStatus = 1;
    r.reason = revocationText;
  } else if (!unsupported.empty()) {
    r.code = -1;
    r.trust = 0;
    r.crlStatus = CrlPresence(r);
    r.reason = Widen("Unsupported signature algorithm (" + unsupported + ")");
  } else {
    r.code = intact ? 0 : 1;
    r.trust = 0;
    r.crlStatus = CrlPresence(r);
    if (!intact) r.reason = u"Signature mismatch: document may have been altered";
  }
  CopyVerifyResult(result, r);
}

void FillChainEntry(CertChainEntry& entry, const X509* cert) {
  entry = CertChainEntry();
  if (!cert) return;
  entry.serialNumber = SerialNumberHex(cert);
  entry.subject = GetSimpleDisplayName(X509_get_subject_name(cert));
  entry.issuer = GetSimpleDisplayName(X509_get_issuer_name(cert));
  entry.validFrom = FormatUtcTime(X509_get0_notBefore(cert));
  entry.validTo = FormatUtcTime(X509_get0_notAfter(cert));
  const X509_ALGOR* algorithm = X509_get0_tbs_sigalg(cert);
  const ASN1_OBJECT* oid = nullptr;
  X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
  if (oid) {
    const std::string oidText = OidText(oid);
    entry.signatureAlgorithmOid = Widen(oidText);
    entry.signatureAlgorithm = SignatureAlgorithmName(oidText);
  }
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  if (length > 0) entry.certData.assign(der, der + length);
  OPENSSL_free(der);
}

void BuildTsaChain(X509* tsaCert, const CertList* store, VerifyResult& result) {
  if (!tsaCert) return;
  AppendEntry(result.tsaChain, result.tsaChainCount, tsaCert, &CertChainEntry::isTsaCert);
  X509Ptr issuer = FindIssuerCertificate(tsaCert, store);
  if (!issuer) return;
  AppendEntry(result.tsaChain, result.tsaChainCount, issuer.get(), &CertChainEntry::isCA);
  X509Ptr issuerOfIssuer = FindIssuerCertificate(issuer.get(), store);
  AppendEntry(result.tsaChain, result.tsaChainCount, issuerOfIssuer.get(), &CertChainEntry::isRoot);
}

X509Ptr FindIssuerCertificate(X509* cert, const CertList* store) {
  // A self-signed certificate has no issuer above it.
  if (!cert || IsSelfIssued(cert)) return nullptr;
  if (store)
    if (X509Ptr issuer = FindIssuerIn(*store, cert)) return issuer;
  for (const char* storeName : {"CA", "ROOT"})
    if (X509Ptr issuer = FindIssuerIn(OpenSystemStore(storeName), cert)) return issuer;
  return nullptr;
}

}  // namespace ovidex
