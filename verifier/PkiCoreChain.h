// Chains that OpenSSL 3.0 cannot build because a key in them is ML-DSA-87:
// each link is checked by OpenSSL where it has the issuer's key, else by the
// PKI core.
#pragma once

#include <openssl/x509.h>

#include "verifier/CertificateStores.h"
#include "verifier/OpenSslHandles.h"

namespace ovidex {

// ML-DSA-87, the signature algorithm OpenSSL 3.0 does not know.
inline constexpr char kMlDsa87Oid[] = "2.16.840.1.101.3.4.3.19";

// True when the PKI core verifies the certificate's ML-DSA-87 signature with
// the issuer's key.
bool PkiCoreSignedBy(X509* cert, X509* issuer);

// True when every link from the certificate up to a trust anchor (the "ROOT"
// store or a registered root) verifies, each issuer is a
// CA and every certificate is within its validity. The issuers are looked
// for among `carried` and the user's "CA" store. chain receives the
// certificate and its issuers up to the anchor; empty when not trusted.
bool CheckPkiCoreChain(X509* cert, const CertList& carried, const CertificateStores& stores,
                       CertList& chain);

}  // namespace ovidex
