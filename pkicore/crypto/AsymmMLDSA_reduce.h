// Reduction modulo q = 8380417 for the ML-DSA verifier, with Montgomery
// arithmetic over R = 2^32.
#pragma once

#include <cstdint>

class AsymmMLDSA_reduce {
 public:
  virtual ~AsymmMLDSA_reduce() = default;

  // For |a| < 2^31 q: returns r with r = a / 2^32 (mod q) and |r| < q.
  int32_t montgomeryReduce(int64_t a);
  // For a <= 2^31 - 2^22: returns r = a (mod q) with -6283008 <= r <= 6283008.
  int32_t reduce32(int32_t a);
  // Adds q when a is negative.
  int32_t caddq(int32_t a);
};
