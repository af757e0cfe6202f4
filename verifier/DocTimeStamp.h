// Time-stamp tokens: document time-stamps and the time-stamp attribute of a
// CMS signer.
#pragma once

#include <openssl/cms.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "verifier/CertificateStores.h"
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

// Adds the time and authority of a valid signature time-stamp attribute of
// the signer to the result. Never changes the outcome.
// stores: the verification's user stores, searched for the authority's issuers.
void VerifySignatureTimeStamp(CMS_SignerInfo* signer, const CertificateStores& stores,
                              VerifyResult& result);

// The length of the DER token at the start of /Contents, without the zero
// padding behind it; nullopt when the header is not a SEQUENCE with 1 to 4
// length octets or the stated length passes the end.
std::optional<std::size_t> TokenLength(const std::uint8_t* contents, std::size_t length);

}  // namespace ovidex
