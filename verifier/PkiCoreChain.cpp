/*
 * Checks certificate chains that contain an ML-DSA-87 key. Starting from one certificate, it walks
 * up at most four certificates. At each step the current certificate must be within its validity,
 * and the walk succeeds once that certificate is itself a trust anchor. Otherwise the issuer is
 * the first CA named as issuer whose signature on the current certificate verifies, searched for
 * among the anchors, then the carried certificates, then the "CA" store. Each signature is checked
 * by OpenSSL when it can read the issuer's key, else by the PKI core, which accepts only
 * ML-DSA-87.
 */
#include "verifier/PkiCoreChain.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <vector>

#include "CryptoIF/CryptoSignIF.h"
#include "ProcessPKI/UtilCertParse.h"
#include "ProcessPKI/UtilPublicKeyInfo.h"
#include "verifier/CertText.h"
#include "verifier/TrustedStore.h"

namespace ovidex {
namespace {

// The algorithm code handed to the PKI core's VerifyData, which is only reached after the
// certificate's algorithm matched kMlDsa87Oid.
constexpr int kMlDsa87Code = 6287;
// Bounds the walk and any issuer cycle. Only links 0 to 3 test for an anchor, so a trusted chain
// holds at most four certificates; an issuer pushed at link 3 is never tested and the call fails.
constexpr int kMaxLinks = 4;

BString ToBString(const unsigned char* bytes, int length) {
  BString out;
  out.assign(reinterpret_cast<const char*>(bytes), length);
  return out;
}

BString DerOf(X509* cert) {
  unsigned char* der = nullptr;
  // i2d_X509 allocates der itself. A failed encoding gives an empty string, which the PKI core's
  // parser then rejects.
  const int length = i2d_X509(cert, &der);
  BString out = length > 0 ? ToBString(der, length) : BString();
  OPENSSL_free(der);
  return out;
}

bool WithinValidity(const X509* cert) {
  // X509_cmp_current_time returns 0 on an unreadable time, so either bound failing to parse makes
  // the certificate count as invalid.
  return X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 &&
         X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
}

bool Contains(const CertList& list, X509* cert) {
  for (const X509Ptr& candidate : list)
    if (X509_cmp(candidate.get(), cert) == 0) return true;
  return false;
}

// The trust anchors of the current mode that may be the certificate itself
// or its issuer: the registered roots, and the "ROOT" store's roots of
// either name unless only registered certificates count.
CertList AnchorsNear(X509* cert, const CertificateStores& stores) {
  CertList anchors;
  TrustedStore& store = GetTrustedStore();
  bool privateOnly = false;
  {
    std::lock_guard<std::mutex> lock(store.mutex);
    // Each root gets its own reference while the lock is held, so the list stays usable after the
    // lock is released.
    for (const TrustedCert& root : store.roots) anchors.push_back(UpRef(root.cert.get()));
    // The private-only setting counts only when roots are registered; with none, the "ROOT" store
    // is searched as usual.
    privateOnly = store.privateOnly && !store.roots.empty();
  }
  if (privateOnly) return anchors;
  // The subject name covers a certificate that is itself a root, and the issuer name covers one
  // issued directly by a root.
  for (const X509_NAME* name : {X509_get_subject_name(cert), X509_get_issuer_name(cert)})
    for (X509Ptr& root : stores.RootsNamed(name)) anchors.push_back(std::move(root));
  return anchors;
}

// OpenSSL's issuer test also wants the issuer's key, which it cannot read
// here: the names decide, the signature check below settles it.
bool NamesIssuer(X509* candidate, X509* cert) {
  return X509_NAME_cmp(X509_get_subject_name(candidate), X509_get_issuer_name(cert)) == 0;
}

// The issuer's signature on the certificate: by OpenSSL when it has the
// issuer's key, else by the PKI core.
bool LinkSignedBy(X509* cert, X509* issuer) {
  // A null key means OpenSSL cannot read the issuer's key, so the link goes to the PKI core.
  if (EVP_PKEY* key = X509_get0_pubkey(issuer)) {
    const bool verified = X509_verify(cert, key) == 1;
    // Clears OpenSSL's error queue so that a failed check leaves nothing behind for later OpenSSL
    // calls.
    ERR_clear_error();
    return verified;
  }
  ERR_clear_error();
  return PkiCoreSignedBy(cert, issuer);
}

X509* FindPkiCoreIssuer(X509* cert, const std::vector<const CertList*>& lists) {
  for (const CertList* list : lists)
    for (const X509Ptr& candidate : *list)
      if (NamesIssuer(candidate.get(), cert) && X509_check_ca(candidate.get()) &&
          LinkSignedBy(cert, candidate.get()))
        return candidate.get();
  return nullptr;
}

}  // namespace

bool PkiCoreSignedBy(X509* cert, X509* issuer) {
  if (!cert || !issuer) return false;
  const ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR_get0(&algorithm, nullptr, nullptr, X509_get0_tbs_sigalg(cert));
  // Certificates signed with any other algorithm whose issuer key OpenSSL cannot read fail here.
  if (!algorithm || OidText(algorithm) != kMlDsa87Oid) return false;
  UtilCertParse issuerParse;
  // Parses the issuer for its public key info and then its raw key, and parses the certificate for
  // the TBS bytes that were signed.
  if (issuerParse.parseCertificate(DerOf(issuer)) != 0) return false;
  UtilPublicKeyInfo keyInfo;
  if (keyInfo.parsePubKeyInfo(issuerParse.getSubjectPublicKeyInfo()) != 0) return false;
  UtilCertParse certParse;
  if (certParse.parseCertificate(DerOf(cert)) != 0) return false;
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  if (!signature) return false;
  CryptoSignIF verifier;
  // VerifyData returns 0 when the signature holds.
  return verifier.VerifyData(
             kMlDsa87Code, keyInfo.m_bstrSubjectPublicKey, certParse.m_bstrTBS,
             ToBString(ASN1_STRING_get0_data(signature), ASN1_STRING_length(signature))) == 0;
}

bool CheckPkiCoreChain(X509* cert, const CertList& carried, const CertificateStores& stores,
                       CertList& chain) {
  // The chain is cleared first, so it is empty on every failure path.
  chain.clear();
  if (!cert) return false;
  CertList path;
  path.push_back(UpRef(cert));
  X509* current = cert;
  for (int link = 0; link < kMaxLinks; ++link) {
    // Validity is tested before the anchor test, so an expired anchor also ends the walk
    // unsuccessfully.
    if (!WithinValidity(current)) break;
    // The anchors are rebuilt at each link because they are looked up by the current certificate's
    // names.
    const CertList anchors = AnchorsNear(current, stores);
    // For cert→intermediate→root: link 0 finds the intermediate, link 1 finds the root among the
    // anchors, and link 2 sees the root is an anchor and returns a chain of three.
    if (Contains(anchors, current)) {
      chain = std::move(path);
      return true;
    }
    X509* issuer = FindPkiCoreIssuer(current, {&anchors, &carried, &stores.Ca()});
    // A certificate that names itself as issuer but is no anchor would repeat forever, so the walk
    // stops.
    if (!issuer || issuer == current) break;
    path.push_back(UpRef(issuer));
    current = issuer;
  }
  ERR_clear_error();
  return false;
}

}  // namespace ovidex
