// Decompose and UseHint of FIPS 204.
#pragma once

#include <cstdint>

class AsymmMLDSA_rounding {
 public:
  virtual ~AsymmMLDSA_rounding() = default;

  // For 0 <= a < q: returns the high part r1 and sets r0 with
  // a = r1 * 2 gamma2 + r0 (mod q), -gamma2 < r0 <= gamma2, the wrap-around
  // case a - r0 = q - 1 giving r1 = 0 and r0 - 1.
  int32_t decompose(int32_t* a0, int32_t a, int32_t gamma2);
  // The high part of a, corrected by one step in the direction of its low part when hint is 1.
  int32_t useHint(int32_t a, unsigned hint, int32_t gamma2);
};
