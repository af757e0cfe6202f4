// Whether OpenSSL can check a CMS signer's signature at all, and what its
// check found: a comparison that was made and failed shows altered bytes,
// a check that stopped before comparing anything shows nothing.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <string>

#include "verifier/OpenSslHandles.h"

namespace ovidex {

// Why the signer's signature cannot be checked with the certificate; empty
// when it can. MD5, algorithms OpenSSL's CMS check does not verify (EdDSA,
// SM2, unknown OIDs) and a signature algorithm of another key family than
// the certificate's key are refused before any check runs.
std::u16string WhyNotCheckable(CMS_SignerInfo* signer, X509* cert);

// What a check that did not succeed found.
struct CheckFailure {
  bool compared = false;  // a signature or digest over the signed bytes disagreed
  std::u16string reason;  // why nothing was compared; empty when compared
};

// Reads OpenSSL's error queue after a failed CMS check, and clears it. Only a
// signature or message digest that was computed and disagreed counts as
// compared; a key, digest or parameters it could not set up (RSASSA-PSS
// with NULL parameters) did not compare anything.
CheckFailure TakeCheckFailure();

// What the signer's signing-certificate attribute (ESS, v1 or v2) says of
// the certificates given: the signer's certificate first, then its issuers.
enum class SigningCertificate {
  Matches,  // every certificate it lists is among them, the first listed first
  Missing,  // the signer has no such attribute
  Differs,  // it names other certificates, or does not decode
};
SigningCertificate CheckSigningCertificate(CMS_SignerInfo* signer, const CertList& chain);

// The reasons a token's signing-certificate attribute leaves its signature unchecked.
inline constexpr char16_t kNoSigningCertificateAttribute[] =
    u"Time-stamp token has no signing certificate attribute";
inline constexpr char16_t kSigningCertificateDiffers[] =
    u"TSA certificate does not match the token's signing certificate attribute";

// "Unsupported signature algorithm (algorithm)".
std::u16string Unsupported(const std::string& algorithm);

}  // namespace ovidex
