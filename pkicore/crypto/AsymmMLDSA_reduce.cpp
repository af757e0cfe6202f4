/*
 * Provides Montgomery reduction with R = 2^32, a rounding reduction by multiples of q, and a
 * conditional addition of q. For example, caddq(-5) gives q - 5, while caddq(5) gives 5.
 */
#include "AsymmMLDSA_reduce.h"

#include "AsymmMLDSA_params.h"

namespace {

constexpr int64_t kQInverse = 58728449;  // q^-1 mod 2^32
static_assert((kQInverse * mldsa::kQ) % (int64_t(1) << 32) == 1);

}  // namespace

int32_t AsymmMLDSA_reduce::montgomeryReduce(int64_t a) {
  // Setting t = a * q^-1 mod 2^32 makes a - t*q divisible by 2^32, so the shift is exact.
  const int32_t t = int32_t(uint32_t(uint64_t(a) * uint64_t(kQInverse)));
  return int32_t((a - int64_t(t) * mldsa::kQ) >> 32);
}

int32_t AsymmMLDSA_reduce::reduce32(int32_t a) {
  // t is a / 2^23 rounded to the nearest integer; 2^23 is close to q, so subtracting t*q leaves a
  // small remainder.
  const int32_t t = (a + (1 << 22)) >> 23;
  return a - t * mldsa::kQ;
}

int32_t AsymmMLDSA_reduce::caddq(int32_t a) { return a + ((a >> 31) & mldsa::kQ); }
