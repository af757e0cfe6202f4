// Time-stamp tokens: document time-stamps and the time-stamp attribute of a
// CMS signer.
#pragma once

#include <openssl/cms.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "verifier/CertificateStores.h"
#include "verifier/CrlDownload.h"
#include "verifier/CrlStore.h"
#include "verifier/OvidexCommon.h"
#include "verifier/VerifyResult.h"

namespace ovidex {

// A document time-stamp (SubFilter ETSI.RFC3161): the token's signature, its
// message imprint against the signed bytes, the authority's chain and its
// revocation.
// The token's signature is checked by OpenSSL, or by the PKI core for an
// algorithm OpenSSL does not have (ML-DSA-87).
void VerifyDocTimeStamp(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request);

// The same check with the token's signature always left to the PKI core.
void VerifyDocTimeStampToken(CrlStore& crlStore, VerifyResult& result,
                             const VerifyRequest& request);

// A signer's time-stamp attribute, checked in two steps. The token is
// checked when the signer is read: its signature, its imprint over the
// signer's signature value, and its authority, trusted for time-stamps as
// for a document time-stamp; the time and authority of one that holds go
// into the result, else why it gives no time. Its authority's chain is
// checked for revocation last, within the wait of the verification's CRL
// downloads, with the CRLs the token carries: a revocation that voids the
// token (as for a document time-stamp) takes the time away and says why.
// Never changes the signature's own outcome.
class SignatureTimeStamp {
 public:
  // signatureCerts: the certificates the signature carries, which may
  // complete the authority's chain; stores: the verification's user stores,
  // searched for the authority's issuers; they must outlive this object.
  SignatureTimeStamp(CMS_SignerInfo* signer, const CertList& signatureCerts,
                     const CertificateStores& stores, VerifyResult& result);
  ~SignatureTimeStamp();
  SignatureTimeStamp(const SignatureTimeStamp&) = delete;
  SignatureTimeStamp& operator=(const SignatureTimeStamp&) = delete;

  // The CRL URLs the revocation check may still download from.
  std::size_t CrlUrlsToTry() const;
  // signatureCrls: the CRLs the signature carries.
  void CheckRevocation(const CrlStore& signatureCrls, CrlWaitBudget& budget, VerifyResult& result);

 private:
  struct Authority;
  std::unique_ptr<Authority> m_authority;  // null when the token gives no time
};

// The length of the token at the start of /Contents, without the zero
// padding behind it, as the PKI core's BER reader frames it: a definite
// length, or an indefinite one through its end-of-contents octets (nested
// indefinite lengths included, to a bounded depth). nullopt when it is not a
// SEQUENCE, has more than 4 length octets or empty contents behind a long or
// indefinite length, or does not end within /Contents.
std::optional<std::size_t> TokenLength(const std::uint8_t* contents, std::size_t length);

}  // namespace ovidex
