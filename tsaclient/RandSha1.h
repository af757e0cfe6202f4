// RandSha1: the SHA-1 pool generator of request nonces.
//
// Every call mixes per-call variation into a fresh pool and reads the output
// through two SHA-1 passes chained over the object's digest. The variation
// comes from the operating system's random source (through RandAES), so a
// call fails rather than produce a predictable nonce.
#pragma once

#include <cstdint>

#include "crypto/VemCryptoBase.h"

class RandSha1 : public VemCryptoBase {
 public:
  static constexpr int kPoolSize = 1023;
  static constexpr int kDigestSize = 20;
  static constexpr int kOutputSize = 16;

  struct PoolState {
    std::int32_t filled = 0;    // pool bytes in use, at most 1023
    std::int32_t position = 0;  // next pool index
    std::int32_t spare = 0;     // hashed as four zero bytes when a call ends
    std::uint8_t md[kDigestSize] = {};
    std::uint8_t pool[kPoolSize] = {};
  };

  // Mixes `n` bytes of `data` into `state`, twenty at a time.
  static void add(PoolState& state, const std::uint8_t* data, int n);
  // Fills `out` with 16 bytes. Returns 0, or 1 (nothing written) when the
  // system's random source gives nothing.
  int generate(std::uint8_t out[kOutputSize]);

 private:
  std::uint8_t m_md[kDigestSize] = {};
};
