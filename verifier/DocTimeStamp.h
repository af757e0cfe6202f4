// Time-stamp tokens: document time-stamps and the time-stamp attribute of a
// CMS signer.
#pragma once

#include <openssl/cms.h>

#include "verifier/CrlStore.h"
#include "verifier/OvidexCommon.h"
#include "verifier/VerifyResult.h"

namespace ovidex {

// A document time-stamp (SubFilter ETSI.RFC3161). Its token is not checked in
// this build, so the outcome is -1 with a reason that says so.
void VerifyDocTimeStamp(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request);

// Notes a signature time-stamp attribute of the signer. The token itself is
// not checked in this build: timeStampTime stays empty. Never changes the
// outcome.
void VerifySignatureTimeStamp(CMS_SignerInfo* signer, VerifyResult& result);

}  // namespace ovidex
