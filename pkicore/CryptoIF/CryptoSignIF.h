// Verifies a signature under a PKI algorithm code through the crypto engine.
// It only verifies, whatever some of its failure texts say.
#pragma once

#include "CryptoIF/CryptoErrorBase.h"

class CryptoSignIF : public CryptoErrorBase {
 public:
  // Verifies `signature` over the signed `data` with `publicKey` in the
  // engine's form. `pssSaltLength` is the RSASSA-PSS salt length for the PSS
  // codes (-1: that of absent parameters). Returns 0 (valid), 1 (no engine
  // id, or not served), 8 (key or signature does not decode), 12 (does not
  // verify), or 15, 16, 17 (ML-DSA-87, -65, -44 failure).
  int VerifyData(int algorithmCode, const BString& publicKey, const BString& data,
                 const BString& signature, int pssSaltLength = -1);

 private:
  int verifyMldsa(int engineId, const char* failureLabel, int failureResult,
                  const BString& publicKey, const BString& data, const BString& signature);
  void recordEngineFailure(int engineId, int result, const BString& publicKey, const BString& data,
                           const BString& signature);
};
