// Fast reductions modulo the special primes of the named curves. Primes of the
// form 2^k - c fold the bits above k back in multiplied by c; the NIST primes
// P-192 to P-384 use the word sums of FIPS 186-4 Appendix D.2.
#include <algorithm>

#include "NamedCurve.h"

namespace {

// X = X mod 2^k.
void keepLowBits(EccMpi& X, uint32_t k) {
  uint32_t* x = X.limbs();
  const uint32_t n = X.capacity();
  const uint32_t whole = k / 32, partial = k % 32;
  if (whole >= n) return;
  x[whole] &= partial == 0 ? 0 : (uint32_t(1) << partial) - 1;
  std::fill(x + whole + 1, x + n, 0u);
}

// For p = 2^k - c: X = (X mod 2^k) + (X >> k) c until X < 2^k, then X - p while X >= p.
int foldReduce(EccMpi& X, const EccMpi& p, uint32_t k) {
  EccMpi c, high, t;
  int rc = EccMpi::grow(t, k / 32 + 1);
  if (rc == 0) {
    t.limbs()[k / 32] = uint32_t(1) << (k % 32);
    rc = EccMpi::subAbs(c, t, p);
  }
  while (rc == 0 && X.bitLength() > k) {
    rc = EccMpi::copy(high, X);
    if (rc == 0) rc = EccMpi::shiftRight(high, k);
    keepLowBits(X, k);
    if (rc == 0) rc = EccMpi::mul(t, high, c);
    if (rc == 0) rc = EccMpi::addAbs(X, X, t);
  }
  while (rc == 0 && EccMpi::compareAbs(X, p) >= 0) rc = EccMpi::subAbs(X, X, p);
  return rc;
}

// One term of a word-sum reduction: the 32-bit words of the input that form
// it, most significant first as the standard writes them (-1 for a zero
// word), and how often it is added (negative: subtracted).
struct WordTerm {
  int times;
  int8_t words[12];
};

struct WordScheme {
  uint32_t n;  // words of p
  const WordTerm* terms;
  size_t count;
};

// out (n words) = in (2n words) mod p through the scheme's terms. Inlined with
// a constant scheme, the loops unroll into straight word sums.
inline __attribute__((always_inline)) void wordSumReduce(const WordScheme& scheme,
                                                         const uint32_t* in, const uint32_t* p,
                                                         uint32_t* out) {
  const uint32_t n = scheme.n;
  int64_t acc[12] = {};
#pragma GCC unroll 12
  for (size_t t = 0; t < scheme.count; ++t) {
    const WordTerm& term = scheme.terms[t];
#pragma GCC unroll 12
    for (uint32_t j = 0; j < n; ++j) {
      const int source = term.words[n - 1 - j];
      if (source >= 0) acc[j] += term.times * int64_t(in[source]);
    }
  }
  // The sum is out + top * 2^(32 n) with a small signed top.
  int64_t top = 0;
#pragma GCC unroll 12
  for (uint32_t j = 0; j < n; ++j) {
    const int64_t v = acc[j] + top;
    out[j] = uint32_t(v);
    top = v >> 32;
  }
  // Take top p away at once, then at most a few single corrections remain.
  if (top != 0) {
    int64_t carry = 0;
#pragma GCC unroll 12
    for (uint32_t j = 0; j < n; ++j) {
      const int64_t v = int64_t(out[j]) - top * int64_t(p[j]) + carry;
      out[j] = uint32_t(v);
      carry = v >> 32;
    }
    top += carry;
  }
  while (top < 0) {
    int64_t carry = 0;
#pragma GCC unroll 12
    for (uint32_t j = 0; j < n; ++j) {
      const int64_t v = int64_t(out[j]) + p[j] + carry;
      out[j] = uint32_t(v);
      carry = v >> 32;
    }
    top += carry;
  }
  auto atLeastP = [&] {
#pragma GCC unroll 12
    for (uint32_t j = n; j-- > 0;) {
      if (out[j] != p[j]) return out[j] > p[j];
    }
    return true;
  };
  while (top > 0 || atLeastP()) {
    int64_t borrow = 0;
#pragma GCC unroll 12
    for (uint32_t j = 0; j < n; ++j) {
      const int64_t v = int64_t(out[j]) - p[j] + borrow;
      out[j] = uint32_t(v);
      borrow = v >> 32;
    }
    top += borrow;
  }
}

int wordSumReduce(EccMpi& X, const EccMpi& p, const WordScheme& scheme) {
  if (int rc = EccMpi::grow(X, 2 * scheme.n)) return rc;
  uint32_t out[12];
  wordSumReduce(scheme, X.limbs(), p.limbs(), out);
  std::fill_n(X.limbs(), X.capacity(), 0u);
  std::copy_n(out, scheme.n, X.limbs());
  return 0;
}

// D.2.1, with each 64-bit word written as its two 32-bit halves.
constexpr WordTerm kP192Terms[] = {
    {1, {5, 4, 3, 2, 1, 0}},
    {1, {-1, -1, 7, 6, 7, 6}},
    {1, {9, 8, 9, 8, -1, -1}},
    {1, {11, 10, 11, 10, 11, 10}},
};

// D.2.2: T + S1 + S2 - D1 - D2.
constexpr WordTerm kP224Terms[] = {
    {1, {6, 5, 4, 3, 2, 1, 0}},         {1, {10, 9, 8, 7, -1, -1, -1}},
    {1, {-1, 13, 12, 11, -1, -1, -1}},  {-1, {13, 12, 11, 10, 9, 8, 7}},
    {-1, {-1, -1, -1, -1, 13, 12, 11}},
};

// D.2.3: T + 2 S1 + 2 S2 + S3 + S4 - D1 - D2 - D3 - D4.
constexpr WordTerm kP256Terms[] = {
    {1, {7, 6, 5, 4, 3, 2, 1, 0}},         {2, {15, 14, 13, 12, 11, -1, -1, -1}},
    {2, {-1, 15, 14, 13, 12, -1, -1, -1}}, {1, {15, 14, -1, -1, -1, 10, 9, 8}},
    {1, {8, 13, 15, 14, 13, 11, 10, 9}},   {-1, {10, 8, -1, -1, -1, 13, 12, 11}},
    {-1, {11, 9, -1, -1, 15, 14, 13, 12}}, {-1, {12, -1, 10, 9, 8, 15, 14, 13}},
    {-1, {13, -1, 11, 10, 9, -1, 15, 14}},
};

// D.2.4: T + 2 S1 + S2 + S3 + S4 + S5 + S6 - D1 - D2 - D3.
constexpr WordTerm kP384Terms[] = {
    {1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    {2, {-1, -1, -1, -1, -1, 23, 22, 21, -1, -1, -1, -1}},
    {1, {23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12}},
    {1, {20, 19, 18, 17, 16, 15, 14, 13, 12, 23, 22, 21}},
    {1, {19, 18, 17, 16, 15, 14, 13, 12, 20, -1, 23, -1}},
    {1, {-1, -1, -1, -1, 23, 22, 21, 20, -1, -1, -1, -1}},
    {1, {-1, -1, -1, -1, -1, -1, 23, 22, 21, -1, -1, 20}},
    {-1, {22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 23}},
    {-1, {-1, -1, -1, -1, -1, -1, -1, 23, 22, 21, 20, -1}},
    {-1, {-1, -1, -1, -1, -1, -1, -1, 23, 23, -1, -1, -1}},
};

template <size_t N>
constexpr WordScheme scheme(uint32_t n, const WordTerm (&terms)[N]) {
  return {n, terms, N};
}

constexpr uint32_t kP256Words[8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 1, 0xFFFFFFFF};

}  // namespace

int reduceSecp128r1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 128); }
int reduceSecp160k1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 160); }
int reduceSecp160r1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 160); }
int reduceSecp192k1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 192); }
int reduceSecp224k1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 224); }
int reduceSecp256k1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 256); }
int reduceSecp521r1(EccMpi& X, const EccMpi& p) { return foldReduce(X, p, 521); }

int reduceSecp192r1(EccMpi& X, const EccMpi& p) {
  return wordSumReduce(X, p, scheme(6, kP192Terms));
}
int reduceSecp224r1(EccMpi& X, const EccMpi& p) {
  return wordSumReduce(X, p, scheme(7, kP224Terms));
}
int reduceSecp256r1(EccMpi& X, const EccMpi& p) {
  return wordSumReduce(X, p, scheme(8, kP256Terms));
}

void reduceSecp256r1Words(const uint32_t in[16], uint32_t out[8]) {
  wordSumReduce(scheme(8, kP256Terms), in, kP256Words, out);
}
int reduceSecp384r1(EccMpi& X, const EccMpi& p) {
  return wordSumReduce(X, p, scheme(12, kP384Terms));
}
