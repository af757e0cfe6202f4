/*
 * Provides the forward and inverse NTT over 256 coefficients modulo q. The twiddle table is
 * computed at compile time from powers of 1753 in bit-reversed order and kept multiplied by 2^32.
 * Each butterfly multiplies through montgomeryReduce, which divides by 2^32, so the stored factor
 * cancels it. The inverse runs the stages in the opposite order with the table read backwards and
 * negated, then scales every coefficient once at the end.
 */
#include "AsymmMLDSA_ntt.h"

#include <array>

#include "AsymmMLDSA_params.h"
#include "AsymmMLDSA_reduce.h"

namespace {

using mldsa::kQ;

constexpr int64_t powMod(int64_t base, int64_t exp) {
  int64_t result = 1;
  base %= kQ;
  // Both factors stay below q, about 2^23, so each product stays under 2^47 and the int64
  // arithmetic cannot overflow.
  for (; exp > 0; exp >>= 1, base = base * base % kQ) {
    if (exp & 1) result = result * base % kQ;
  }
  return result;
}

constexpr int32_t centered(int64_t a) {
  a %= kQ;
  if (a < 0) a += kQ;
  // Maps into -(q-1)/2 .. (q-1)/2; for example, q - 1 becomes -1.
  return int32_t(a > kQ / 2 ? a - kQ : a);
}

constexpr int bitReverse8(int k) {
  int r = 0;
  for (int i = 0; i < 8; ++i) r |= ((k >> i) & 1) << (7 - i);
  return r;
}

constexpr int64_t kMont = (int64_t(1) << 32) % kQ;

// zeta^brv8(k) times 2^32, centred modulo q; entry 0 is unused.
constexpr std::array<int32_t, 256> makeZetas() {
  std::array<int32_t, 256> z{};
  // k = 1 gives brv8(1) = 128, the entry the static_assert below checks.
  for (int k = 1; k < 256; ++k) z[k] = centered(powMod(1753, bitReverse8(k)) * kMont);
  return z;
}

constexpr std::array<int32_t, 256> kZetas = makeZetas();
static_assert(kZetas[1] == 25847, "zeta^128 * 2^32 mod q");

// 2^64 / 256 mod q: the inverse NTT's scaling, including one factor 2^32.
constexpr int32_t kInverseScale = int32_t(powMod(2, 56));

}  // namespace

AsymmMLDSA_ntt::AsymmMLDSA_ntt() : m_pReduce(new AsymmMLDSA_reduce) {}

AsymmMLDSA_ntt::~AsymmMLDSA_ntt() { delete m_pReduce; }

void AsymmMLDSA_ntt::ntt(int32_t a[256]) {
  int k = 0;
  for (int len = 128; len > 0; len >>= 1) {
    for (int start = 0; start < 256; start += 2 * len) {
      // Stage by stage, k advances through 1, 2, 4, ..., 128 blocks, using entries 1 to 255
      // exactly once.
      const int64_t zeta = kZetas[++k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = m_pReduce->montgomeryReduce(zeta * a[j + len]);
        a[j + len] = a[j] - t;
        a[j] = a[j] + t;
      }
    }
  }
}

void AsymmMLDSA_ntt::invnttTomont(int32_t a[256]) {
  int k = 256;
  for (int len = 1; len < 256; len <<= 1) {
    for (int start = 0; start < 256; start += 2 * len) {
      // The table is read backwards from entry 255 and negated, so each stage uses the twiddles of
      // the matching forward stage in reverse order.
      const int64_t zeta = -kZetas[--k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = a[j];
        a[j] = t + a[j + len];
        a[j + len] = m_pReduce->montgomeryReduce(zeta * (t - a[j + len]));
      }
    }
  }
  // The 8 stages grow the values by a factor 256. kInverseScale is 2^64/256, and after
  // montgomeryReduce divides by 2^32 the net factor is 2^32/256, leaving the 2^32 the method's
  // name refers to.
  for (int j = 0; j < 256; ++j) a[j] = m_pReduce->montgomeryReduce(int64_t(kInverseScale) * a[j]);
}
