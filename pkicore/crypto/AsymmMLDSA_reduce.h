// Reduction modulo q = 8380417 for the ML-DSA verifier, with Montgomery
// arithmetic over R = 2^32. Defined here so that the transforms inline them.
#pragma once

#include <cstdint>

#include "AsymmMLDSA_params.h"

class AsymmMLDSA_reduce {
 public:
  virtual ~AsymmMLDSA_reduce() = default;

  // For |a| < 2^31 q: returns r with r = a / 2^32 (mod q) and |r| < q.
  int32_t montgomeryReduce(int64_t a) {
    const int32_t t = int32_t(uint32_t(uint64_t(a) * uint64_t(kQInverse)));
    return int32_t((a - int64_t(t) * mldsa::kQ) >> 32);
  }

  // For a <= 2^31 - 2^22: returns r = a (mod q) with -6283008 <= r <= 6283008.
  int32_t reduce32(int32_t a) {
    const int32_t t = (a + (1 << 22)) >> 23;
    return a - t * mldsa::kQ;
  }

  // Adds q when a is negative.
  int32_t caddq(int32_t a) { return a + ((a >> 31) & mldsa::kQ); }

 private:
  static constexpr int64_t kQInverse = 58728449;  // q^-1 mod 2^32
  static_assert((kQInverse * mldsa::kQ) % (int64_t(1) << 32) == 1);
};
