/*
 * Splits a coefficient into high and low parts and applies a hint by stepping the high part one
 * place around its m = (q-1)/(2*gamma2) possible values.
 */
#include "AsymmMLDSA_rounding.h"

#include "AsymmMLDSA_params.h"

int32_t AsymmMLDSA_rounding::decompose(int32_t* a0, int32_t a, int32_t gamma2) {
  const int32_t alpha = 2 * gamma2;
  int32_t low = a % alpha;
  if (low > gamma2) low -= alpha;
  // Here the high part would be (q-1)/alpha = m, which wraps to 0.
  if (a - low == mldsa::kQ - 1) {
    *a0 = low - 1;
    return 0;
  }
  *a0 = low;
  return (a - low) / alpha;
}

int32_t AsymmMLDSA_rounding::useHint(int32_t a, unsigned hint, int32_t gamma2) {
  int32_t a0;
  const int32_t a1 = decompose(&a0, a, gamma2);
  if (hint == 0) return a1;
  // m is 44 for gamma2 = (q-1)/88 and 16 for (q-1)/32; for example, with m = 16, a1 = 15 and a0 >
  // 0 wrap to 0.
  const int32_t m = (mldsa::kQ - 1) / (2 * gamma2);
  return a0 > 0 ? (a1 + 1) % m : (a1 - 1 + m) % m;
}
