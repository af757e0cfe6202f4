// Chooses the verification path of a signature and checks CMS signatures.
#pragma once

#include "verifier/CrlStore.h"
#include "verifier/OvidexCommon.h"
#include "verifier/VerifyResult.h"

namespace ovidex {

// Runs the path the request needs and leaves the outcome in the result.
void VerifySignatureRequest(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request);

}  // namespace ovidex
