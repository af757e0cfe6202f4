// CryptoRandomIF: the nonce source of time-stamp requests.
#pragma once

#include "CryptoIF/CryptoErrorBase.h"

class CryptoRandomIF : public CryptoErrorBase {
 public:
  static constexpr int kRandomSize = 16;

  // output = 16 random bytes. Returns 0, or 3 with output empty when no work
  // buffer can be allocated or the system's random source gives nothing.
  int GenerateRandom(BString& output);
};
