// Hashes a byte string under a PKI algorithm code through the crypto engine.
#pragma once

#include "CryptoIF/CryptoErrorBase.h"

class CryptoHashIF : public CryptoErrorBase {
 public:
  // Writes the digest of `data` into `digest`. Returns 0, 1 (the code has no
  // engine id) or 4 (the engine failed, or no memory for the digest); on
  // failure `digest` is untouched and the error text says why.
  int DigestData(int algorithmCode, const BString& data, BString& digest);
  // The same over `length` bytes at `data`, read in place.
  int DigestData(int algorithmCode, const void* data, int length, BString& digest);
};
