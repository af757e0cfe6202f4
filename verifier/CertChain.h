// Certificate chains as the results show them: chain entries filled from
// certificates, the time-stamp authority's chain and the issuer lookup.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "verifier/CertificateStores.h"
#include "verifier/CrlStore.h"
#include "verifier/OpenSslHandles.h"
#include "verifier/SignerCheck.h"
#include "verifier/VerifyResult.h"

namespace ovidex {

// The certificates a CMS message carries.
CertList CarriedCertificates(CMS_ContentInfo* cms);
// Adds the CRLs a CMS message carries to the call's store.
void AddCarriedCrls(CMS_ContentInfo* cms, CrlStore& crlStore);

// Appends an entry for the certificate with the role flag set, while the
// chain has room; nothing for a null certificate.
void AppendChainEntry(std::array<CertChainEntry, kMaxChainEntries>& chain, std::int32_t& count,
                      const X509* cert, std::uint8_t CertChainEntry::*role);

// Appends the chain's certificates while there is room: the first with its
// role, the last from the third place on as the root, those between as CAs.
void AppendChain(std::array<CertChainEntry, kMaxChainEntries>& entries, std::int32_t& count,
                 const CertList& chain, std::uint8_t CertChainEntry::*firstRole);

// Appends the authority's certificate and up to two issuers to the TSA chain;
// issuers are looked for in store, then in the verification's stores.
void BuildTsaChain(X509* tsaCert, const CertList* store, const CertificateStores& stores,
                   VerifyResult& result);

// The certificate followed by the issuers FindIssuerCertificate finds, one
// above the other, at most `length` certificates in all.
CertList IssuerChain(X509* cert, const CertList* store, const CertificateStores& stores,
                     std::size_t length);

// What the signer's signing-certificate attribute says of the certificate:
// first of it alone, then of it with the issuers found above it (among the
// carried certificates, then in the stores), as an authority may list them.
SigningCertificate CheckSigningCertificateOf(CMS_SignerInfo* signer, X509* cert,
                                             const CertList& carried,
                                             const CertificateStores& stores);

// The certificate that issued and signed this one: from the store, else the
// user's "CA" and "ROOT" stores; nullptr for a self-issued certificate or
// when none is found.
X509Ptr FindIssuerCertificate(X509* cert, const CertList* store, const CertificateStores& stores);

// The certificate of a SignerInfo (by issuer and serial number or by
// subject key identifier): among the certificates the message carries, else
// in the user's "MY", "CA" and "ROOT" stores. An RFC 3161 token need not
// carry its authority's certificate; the stores the verifier trusts may.
// Of several certificates of the key a key identifier names (the key
// certified again), the one the signer's signing-certificate attribute names
// is taken, else the first.
X509Ptr FindSignerCertificate(CMS_SignerInfo* signer, const CertList& carried,
                              const CertificateStores& stores);

}  // namespace ovidex
