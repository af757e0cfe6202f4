/*
 * Finds the certificates a CMS time-stamp token refers to and copies them into result entries.
 * FindSignerCertificate looks for the signer's certificate among the carried certificates and then
 * the user's MY, CA and ROOT stores. FindIssuerCertificate and IssuerChain climb from a
 * certificate by issuer name and verified signature. AppendChain and AppendChainEntry write such
 * chains into the fixed-size result array. Found certificates come back with their own reference
 * from UpRef, so the lists they came from keep theirs.
 */
#include "verifier/CertChain.h"

#include <openssl/err.h>

#include "verifier/CertText.h"

namespace ovidex {
namespace {

// The issuers a signing-certificate attribute may list above its signer.
constexpr std::size_t kEssChainLength = 8;

// Checking the certificate against itself compares its issuer with its own subject. A root
// therefore ends the issuer walk.
bool IsSelfIssued(X509* cert) { return X509_check_issued(cert, cert) == X509_V_OK; }

// Names and key identifiers alone can be copied by anyone: the candidate's
// key must verify the certificate's signature too.
bool IssuedAndSignedBy(X509* candidate, X509* cert) {
  if (X509_check_issued(candidate, cert) != X509_V_OK) return false;
  EVP_PKEY* key = X509_get0_pubkey(candidate);
  const bool signedBy = key && X509_verify(cert, key) == 1;
  // A key that does not match leaves errors queued. They are dropped because a mismatch only means
  // the next candidate is tried.
  ERR_clear_error();
  return signedBy;
}

// The first certificate that both names and signed cert wins, so the order of the list is the
// order of preference.
X509Ptr FindIssuerIn(const CertList& certs, X509* cert) {
  for (const X509Ptr& candidate : certs)
    if (IssuedAndSignedBy(candidate.get(), cert)) return UpRef(candidate.get());
  return nullptr;
}

// CMS_SignerInfo_cert_cmp returns 0 when the certificate fits the signer's identifier, whether
// that is issuer and serial or a key identifier.
X509Ptr FindSignerIn(const CertList& certs, CMS_SignerInfo* signer) {
  for (const X509Ptr& cert : certs)
    if (CMS_SignerInfo_cert_cmp(signer, cert.get()) == 0) return UpRef(cert.get());
  return nullptr;
}

// True only when the signer is identified by subject key identifier rather than by issuer and
// serial.
bool NamedByKeyIdentifier(CMS_SignerInfo* signer) {
  ASN1_OCTET_STRING* keyId = nullptr;
  return CMS_SignerInfo_get0_signer_id(signer, &keyId, nullptr, nullptr) == 1 && keyId;
}

// The certificates of the key a key identifier names, among those carried,
// then in the user's "MY" and "CA" stores.
CertList KeyIdentifierMatches(CMS_SignerInfo* signer, const CertList& carried,
                              const CertificateStores& stores) {
  // Carried certificates are collected first, so a certificate carried in the token comes ahead of
  // stored copies of the same key.
  CertList matches;
  for (const CertList* source : {&carried, &stores.My(), &stores.Ca()})
    for (const X509Ptr& cert : *source)
      if (CMS_SignerInfo_cert_cmp(signer, cert.get()) == 0) matches.push_back(UpRef(cert.get()));
  return matches;
}

// The "ROOT" certificates that may be the signer's: a signer named by issuer
// and serial number can only be a root of that issuer's name.
CertList RootsForSigner(CMS_SignerInfo* signer, const CertificateStores& stores) {
  X509_NAME* issuer = nullptr;
  // A signer named by key identifier has no issuer name here, so it is offered no roots.
  if (CMS_SignerInfo_get0_signer_id(signer, nullptr, &issuer, nullptr) != 1 || !issuer) return {};
  return stores.RootsNamed(issuer);
}

// A fresh entry filled from the certificate.
void FillChainEntry(CertChainEntry& entry, const X509* cert) {
  // Resetting first means a null certificate leaves an empty entry, and no field from an earlier
  // use of the slot survives.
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
  // i2d_X509 allocates the DER buffer because der starts null. A length of 0 or less leaves
  // certData empty.
  const int length = i2d_X509(cert, &der);
  if (length > 0) entry.certData.assign(der, der + length);
  OPENSSL_free(der);
}

}  // namespace

CertList CarriedCertificates(CMS_ContentInfo* cms) { return TakeCertificates(CMS_get1_certs(cms)); }

void AddCarriedCrls(CMS_ContentInfo* cms, CrlStore& crlStore) {
  STACK_OF(X509_CRL)* carried = CMS_get1_crls(cms);
  for (int i = 0; i < sk_X509_CRL_num(carried); ++i) crlStore.Add(sk_X509_CRL_value(carried, i));
  sk_X509_CRL_pop_free(carried, X509_CRL_free);
}

void AppendChainEntry(std::array<CertChainEntry, kMaxChainEntries>& chain, std::int32_t& count,
                      const X509* cert, std::uint8_t CertChainEntry::*role) {
  // count grows only when an entry is written. Once kMaxChainEntries entries are filled, further
  // certificates are dropped without notice.
  if (!cert || count >= kMaxChainEntries) return;
  CertChainEntry& entry = chain[static_cast<size_t>(count++)];
  FillChainEntry(entry, cert);
  entry.*role = 1;
}

void AppendChain(std::array<CertChainEntry, kMaxChainEntries>& entries, std::int32_t& count,
                 const CertList& chain, std::uint8_t CertChainEntry::*firstRole) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // A chain of three gets firstRole, isCA, isRoot. A chain of two gets firstRole and isCA,
    // because the last certificate counts as the root only from the third place on.
    std::uint8_t CertChainEntry::*role = i == 0                            ? firstRole
                                         : i >= 2 && i + 1 == chain.size() ? &CertChainEntry::isRoot
                                                                           : &CertChainEntry::isCA;
    AppendChainEntry(entries, count, chain[i].get(), role);
  }
}

void BuildTsaChain(X509* tsaCert, const CertList* store, const CertificateStores& stores,
                   VerifyResult& result) {
  // A length of 3 limits the walk to the TSA certificate plus two issuers.
  AppendChain(result.tsaChain, result.tsaChainCount, IssuerChain(tsaCert, store, stores, 3),
              &CertChainEntry::isTsaCert);
}

SigningCertificate CheckSigningCertificateOf(CMS_SignerInfo* signer, X509* cert,
                                             const CertList& carried,
                                             const CertificateStores& stores) {
  CertList alone;
  alone.push_back(UpRef(cert));
  // The attribute is tried first against the certificate alone. Only a Differs result is worth
  // retrying with issuers.
  const SigningCertificate found = CheckSigningCertificate(signer, alone);
  if (found != SigningCertificate::Differs) return found;
  // An authority may list its issuers too (`ess_cert_id_chain`).
  const CertList chain = IssuerChain(cert, &carried, stores, kEssChainLength);
  // A chain of one adds nothing over the first check, so the first result stands.
  return chain.size() > 1 ? CheckSigningCertificate(signer, chain) : found;
}

CertList IssuerChain(X509* cert, const CertList* store, const CertificateStores& stores,
                     std::size_t length) {
  CertList chain;
  if (cert && length > 0) chain.push_back(UpRef(cert));
  // Each step asks for the issuer of the last certificate. The walk stops at length, at a
  // self-issued certificate, or when no issuer is found.
  while (chain.size() < length)
    if (X509Ptr issuer = FindIssuerCertificate(chain.back().get(), store, stores))
      chain.push_back(std::move(issuer));
    else
      break;
  return chain;
}

X509Ptr FindIssuerCertificate(X509* cert, const CertList* store, const CertificateStores& stores) {
  // A self-signed certificate has no issuer above it.
  if (!cert || IsSelfIssued(cert)) return nullptr;
  // The given list is searched first, then CA, then the ROOT certificates bearing the cert's
  // issuer name. The first candidate whose key verifies wins.
  if (store)
    if (X509Ptr issuer = FindIssuerIn(*store, cert)) return issuer;
  if (X509Ptr issuer = FindIssuerIn(stores.Ca(), cert)) return issuer;
  return FindIssuerIn(stores.RootsNamed(X509_get_issuer_name(cert)), cert);
}

X509Ptr FindSignerCertificate(CMS_SignerInfo* signer, const CertList& carried,
                              const CertificateStores& stores) {
  if (!signer) return nullptr;
  if (NamedByKeyIdentifier(signer)) {
    CertList matches = KeyIdentifierMatches(signer, carried, stores);
    // Several matches mean the key was certified more than once. The signing-certificate attribute
    // picks between them, and the first match stays the fallback.
    if (matches.size() > 1)
      for (const X509Ptr& cert : matches)
        if (CheckSigningCertificateOf(signer, cert.get(), carried, stores) ==
            SigningCertificate::Matches)
          return UpRef(cert.get());
    if (!matches.empty()) return std::move(matches.front());
  }
  // This is reached for signers named by issuer and serial, and for key identifiers with no match.
  // The search order is carried, MY, CA, then the roots named after the issuer.
  if (X509Ptr cert = FindSignerIn(carried, signer)) return cert;
  for (const CertList* userStore : {&stores.My(), &stores.Ca()})
    if (X509Ptr cert = FindSignerIn(*userStore, signer)) return cert;
  return FindSignerIn(RootsForSigner(signer, stores), signer);
}

}  // namespace ovidex
