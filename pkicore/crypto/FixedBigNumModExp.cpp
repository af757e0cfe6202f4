// Modular exponentiation of FixedBigNum: sliding windows over odd powers, with
// Montgomery reduction for odd moduli whose bit length is a multiple of 32 and
// reduction by division otherwise.
#include <algorithm>
#include <cstring>

#include "FixedBigNum.h"

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int kMaxLimbs = FixedBigNum::kMaxModulusWords / 2;

int windowSize(int bits) {
  if (bits >= 256) return 5;
  if (bits >= 128) return 4;
  if (bits >= 18) return 3;
  return 1;
}

bool bitAt(const FixedBigNum& e, int i) { return (e.words[i / 32] >> (i % 32)) & 1; }

// Left-to-right sliding-window exponentiation. `ops` multiplies and squares
// in the residue domain it stands for; base and one are already in it.
template <class Num, class Ops>
void slidingWindowExp(Num& result, const Num& base, const Num& one, const FixedBigNum& e,
                      Ops& ops) {
  const int bits = bnNumBits(e);
  const int w = windowSize(bits);
  Num val[16];  // val[i] = base^(2i + 1)
  val[0] = base;
  if (w > 1) {
    Num d;
    ops.sqr(d, val[0]);
    for (int i = 1; i < (1 << (w - 1)); ++i) ops.mul(val[i], val[i - 1], d);
  }
  result = one;
  bool started = false;
  for (int i = bits - 1; i >= 0;) {
    if (!bitAt(e, i)) {
      if (started) ops.sqr(result, result);
      --i;
      continue;
    }
    // The longest window of at most w bits from bit i down that ends in a one.
    int length = 1;
    for (int k = 1; k < w && i - k >= 0; ++k) {
      if (bitAt(e, i - k)) length = k + 1;
    }
    unsigned value = 0;
    for (int k = 0; k < length; ++k) value = (value << 1) | unsigned(bitAt(e, i - k));
    if (started) {
      for (int k = 0; k < length; ++k) ops.sqr(result, result);
      ops.mul(result, result, val[value >> 1]);
    } else {
      result = val[value >> 1];  // one times the first window
    }
    started = true;
    i -= length;
  }
}

// Products reduced by division.
struct DivisionOps {
  const FixedBigNum& m;
  FixedBigNum wide;
  void mul(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
    bnMul(wide, a, b);
    bnDivMod(nullptr, &out, wide, m);
  }
  void sqr(FixedBigNum& out, const FixedBigNum& a) {
    bnSqr(wide, a);
    bnDivMod(nullptr, &out, wide, m);
  }
};

// Products reduced word by word (any word count of N).
struct MontgomeryWordOps {
  const MontContext& ctx;
  FixedBigNum wide;
  void mul(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
    bnMul(wide, a, b);
    bnFromMontgomery(out, wide, ctx);
  }
  void sqr(FixedBigNum& out, const FixedBigNum& a) {
    bnSqr(wide, a);
    bnFromMontgomery(out, wide, ctx);
  }
};

// x = (carry:x) - n when (carry:x) >= n, for (carry:x) below 2n: count limbs.
void reduceOnce(uint64_t* x, uint64_t carry, const uint64_t* n, int count) {
  bool subtract = carry != 0;
  if (!subtract) {
    subtract = true;
    for (int j = count - 1; j >= 0; --j) {
      if (x[j] != n[j]) {
        subtract = x[j] > n[j];
        break;
      }
    }
  }
  if (!subtract) return;
  uint64_t borrow = 0;
  for (int j = 0; j < count; ++j) {
    const u128 d = u128(x[j]) - n[j] - borrow;
    x[j] = uint64_t(d);
    borrow = uint64_t(d >> 64) & 1;
  }
}

// (c2:c1:c0) += x y.
inline __attribute__((always_inline)) void multiplyAdd(uint64_t& c0, uint64_t& c1, uint64_t& c2,
                                                       uint64_t x, uint64_t y) {
  const u128 p = u128(x) * y;
  const u128 sum = ((u128(c1) << 64) | c0) + p;
  c2 += sum < p;
  c0 = uint64_t(sum);
  c1 = uint64_t(sum >> 64);
}

// Montgomery product over s 64-bit limbs, column by column (product scanning
// with the reduction folded in): out = a x b / 2^(64 s) mod n, for a below
// 2^(64 s) and b below n. A square adds each cross product once, then doubles
// the column's cross sum.
template <int S, bool Square>
void montgomeryLimbProduct(uint64_t* out, const uint64_t* a, const uint64_t* b, const uint64_t* n,
                           uint64_t nPrime, int count) {
  const int s = S > 0 ? S : count;
  uint64_t m[kMaxLimbs], u[kMaxLimbs + 1];
  uint64_t c0 = 0, c1 = 0, c2 = 0;
  for (int i = 0; i < 2 * s; ++i) {
    const int low = i < s ? 0 : i - s + 1;
    const int high = i < s ? i : s - 1;
    if constexpr (Square) {
      uint64_t d0 = 0, d1 = 0, d2 = 0;
      const int lastCross = std::min((i + 1) / 2 - 1, high);  // j < i - j
#pragma GCC unroll 4
      for (int j = low; j <= lastCross; ++j) multiplyAdd(d0, d1, d2, a[j], a[i - j]);
      d2 = (d2 << 1) | (d1 >> 63);
      d1 = (d1 << 1) | (d0 >> 63);
      d0 <<= 1;
      if (i % 2 == 0 && i / 2 <= high) multiplyAdd(d0, d1, d2, a[i / 2], a[i / 2]);
      const u128 sum = ((u128(c1) << 64) | c0) + ((u128(d1) << 64) | d0);
      c2 += d2 + (sum < ((u128(d1) << 64) | d0));
      c0 = uint64_t(sum);
      c1 = uint64_t(sum >> 64);
    } else {
#pragma GCC unroll 4
      for (int j = low; j <= high; ++j) multiplyAdd(c0, c1, c2, a[j], b[i - j]);
    }
    if (i < s) {
#pragma GCC unroll 4
      for (int j = 0; j < i; ++j) multiplyAdd(c0, c1, c2, m[j], n[i - j]);
      m[i] = c0 * nPrime;
      multiplyAdd(c0, c1, c2, m[i], n[0]);  // leaves c0 zero
    } else {
#pragma GCC unroll 4
      for (int j = low; j < s; ++j) multiplyAdd(c0, c1, c2, m[j], n[i - j]);
      u[i - s] = c0;
    }
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
  reduceOnce(u, c0, n, s);
  std::memcpy(out, u, sizeof(uint64_t) * size_t(s));
}

// A residue below N as 64-bit limbs: word pairs, low word first.
struct Limbs {
  uint64_t v[kMaxLimbs];
};

// Montgomery products over 64-bit limbs (N of an even word count), so R is
// the same 2^ri as word by word. The usual RSA sizes get loops of fixed length.
struct MontgomeryLimbOps {
  Limbs n;
  int count;
  uint64_t nPrime;  // -N^-1 mod 2^64

  void mul(Limbs& out, const Limbs& a, const Limbs& b) const { product<false>(out, a, b); }
  void sqr(Limbs& out, const Limbs& a) const { product<true>(out, a, a); }

  template <bool Square>
  void product(Limbs& out, const Limbs& a, const Limbs& b) const {
    switch (count) {
      case 16:
        return montgomeryLimbProduct<16, Square>(out.v, a.v, b.v, n.v, nPrime, count);
      case 32:
        return montgomeryLimbProduct<32, Square>(out.v, a.v, b.v, n.v, nPrime, count);
      case 48:
        return montgomeryLimbProduct<48, Square>(out.v, a.v, b.v, n.v, nPrime, count);
      case 64:
        return montgomeryLimbProduct<64, Square>(out.v, a.v, b.v, n.v, nPrime, count);
      default:
        return montgomeryLimbProduct<0, Square>(out.v, a.v, b.v, n.v, nPrime, count);
    }
  }
};

// x = 2x mod n for x < n.
void doubleModN(Limbs& x, const Limbs& n, int count) {
  uint64_t carry = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t w = x.v[i];
    x.v[i] = (w << 1) | carry;
    carry = w >> 63;
  }
  reduceOnce(x.v, carry, n.v, count);
}

// R mod N = R - N for R = 2^(64 count) (N has its top bit set): the
// Montgomery form of 1.
Limbs montgomeryOne(const MontgomeryLimbOps& ops) {
  Limbs x{};
  uint64_t borrow = 0;
  for (int j = 0; j < ops.count; ++j) {
    const u128 d = u128(0) - ops.n.v[j] - borrow;
    x.v[j] = uint64_t(d);
    borrow = uint64_t(d >> 64) & 1;
  }
  return x;
}

// R^2 mod N without a long division: the Montgomery form of 1 doubled
// `count` times is that of 2^count, and six Montgomery squarings raise
// 2^count to 2^(64 count) = R, whose Montgomery form is R^2 mod N.
Limbs montgomerySquareOfR(const MontgomeryLimbOps& ops) {
  Limbs x = montgomeryOne(ops);
  for (int i = 0; i < ops.count; ++i) doubleModN(x, ops.n, ops.count);
  for (int i = 0; i < 6; ++i) ops.sqr(x, x);
  return x;
}

// -n^-1 mod 2^64 for an odd n0, by Newton's iteration (each step doubles the
// correct low bits; n0 itself is right in three).
uint64_t montgomeryLimbInverse(uint64_t n0) {
  uint64_t inverse = n0;
  for (int i = 0; i < 5; ++i) inverse *= 2 - n0 * inverse;
  return 0 - inverse;
}

Limbs toLimbs(const FixedBigNum& a, int count) {
  Limbs out;
  for (int i = 0; i < count; ++i) {
    const uint64_t lo = 2 * i < a.top ? a.words[2 * i] : 0;
    const uint64_t hi = 2 * i + 1 < a.top ? a.words[2 * i + 1] : 0;
    out.v[i] = lo | (hi << 32);
  }
  return out;
}

void fromLimbs(FixedBigNum& out, const Limbs& a, int count) {
  for (int i = 0; i < count; ++i) {
    out.words[2 * i] = uint32_t(a.v[i]);
    out.words[2 * i + 1] = uint32_t(a.v[i] >> 32);
  }
  out.sign = 0;
  out.top = 2 * count;
  while (out.top > 1 && out.words[out.top - 1] == 0) --out.top;
}

// -N^-1 mod 2^32 from the lowest word of N: (2^32 x (2^-32 mod N0) - 1) / N0.
uint32_t montgomeryWordInverse(MontContext& ctx) {
  const uint32_t n0 = ctx.N.words[0];
  if (n0 == 1) return 0xFFFFFFFFu;
  FixedBigNum r, n0Num, q;
  r.sign = 0;
  r.top = 2;
  r.words[0] = 0;
  r.words[1] = 1;
  bnSetWord(n0Num, n0);
  bnModInverse(ctx.Ni, r, n0Num);
  bnShiftLeft(ctx.Ni, ctx.Ni, 32);
  bnDecrement(ctx.Ni, ctx.Ni);
  bnDivMod(&q, nullptr, ctx.Ni, n0Num);
  return q.words[0];
}

}  // namespace

void bnFromMontgomery(FixedBigNum& out, const FixedBigNum& t, const MontContext& ctx) {
  const FixedBigNum& N = ctx.N;
  const int c = N.top, k = ctx.ri / 32;
  if (k == 0 || c > FixedBigNum::kMaxModulusWords || k > c) return;
  // Every word step runs, whatever t's length: a short t still needs all k.
  FixedBigNum reduced;
  const FixedBigNum* source = &t;
  if (t.top > 2 * c) {
    bnNonNegMod(reduced, t, N);
    source = &reduced;
  }
  uint32_t work[2 * FixedBigNum::kMaxModulusWords + 2] = {};
  const int length = c + k + 1;
  std::memcpy(work, source->words, sizeof(uint32_t) * size_t(source->top));
  for (int j = 0; j < k; ++j) {
    const uint32_t m = work[j] * ctx.nPrime;
    uint32_t carry = bnMulAddWords(work + j, N.words, c, m);
    for (int i = j + c; carry != 0 && i < length; ++i) {
      const uint64_t sum = uint64_t(work[i]) + carry;
      work[i] = uint32_t(sum);
      carry = uint32_t(sum >> 32);
    }
  }
  FixedBigNum result;
  result.sign = t.sign ^ N.sign;
  result.top = length;
  std::memcpy(result.words, work, sizeof(uint32_t) * size_t(length));
  while (result.top > 0 && result.words[result.top - 1] == 0) --result.top;
  bnShiftRight(result, result, ctx.ri);
  if (result.top == 0) bnSetWord(result, 0);
  if (bnCompareMagnitude(result, N) >= 0) bnSubMagnitude(result, result, N);
  out = result;
}

void bnModExpMont(FixedBigNum& out, const FixedBigNum& base, const FixedBigNum& e,
                  const FixedBigNum& N, MontContext& ctx) {
  ctx.ri = bnNumBits(N);
  ctx.N = N;
  FixedBigNum one, baseMont, oneMont, wide, result;
  bnSetWord(one, 1);

  if (N.top % 2 == 0) {
    // Word pairs: every product, the conversions included, is one limb pass.
    MontgomeryLimbOps ops;
    ops.count = N.top / 2;
    ops.n = toLimbs(N, ops.count);
    ops.nPrime = montgomeryLimbInverse(ops.n.v[0]);
    ctx.nPrime = uint32_t(ops.nPrime);
    const Limbs rr = montgomerySquareOfR(ops), unit = toLimbs(one, ops.count);
    const Limbs oneLimbs = montgomeryOne(ops);
    Limbs baseLimbs, resultLimbs, plain;
    ops.mul(baseLimbs, toLimbs(base, ops.count), rr);
    fromLimbs(ctx.RR, rr, ops.count);
    slidingWindowExp(resultLimbs, baseLimbs, oneLimbs, e, ops);
    ops.mul(plain, resultLimbs, unit);
    fromLimbs(out, plain, ops.count);
    return;
  }
  ctx.nPrime = montgomeryWordInverse(ctx);
  bnShiftLeft(ctx.RR, one, 2 * ctx.ri);
  bnNonNegMod(ctx.RR, ctx.RR, N);
  if (&base == &ctx.RR) {
    bnSqr(wide, base);
  } else {
    bnMul(wide, base, ctx.RR);
  }
  bnFromMontgomery(baseMont, wide, ctx);
  bnFromMontgomery(oneMont, ctx.RR, ctx);
  MontgomeryWordOps ops{ctx, {}};
  slidingWindowExp(result, baseMont, oneMont, e, ops);
  bnFromMontgomery(out, result, ctx);
}

void bnModExpSimple(FixedBigNum& out, const FixedBigNum& base, const FixedBigNum& e,
                    const FixedBigNum& m) {
  FixedBigNum reducedBase, one, result;
  bnNonNegMod(reducedBase, base, m);
  bnSetWord(one, 1);
  DivisionOps ops{m, {}};
  slidingWindowExp(result, reducedBase, one, e, ops);
  out = result;
}

int bnModExp(FixedBigNum& out, const FixedBigNum& base, const FixedBigNum& e,
             const FixedBigNum& m) {
  const int modulusWords = (bnNumBits(m) + 31) / 32;
  if (modulusWords == 0 || m.sign == 1 || modulusWords > FixedBigNum::kMaxModulusWords) return 0;
  if ((bnNumBits(base) + 31) / 32 > modulusWords) return 0;
  FixedBigNum one;
  bnSetWord(one, 1);
  if (bnIsZero(e)) {
    bnSetWord(out, bnCompareMagnitude(m, one) == 0 ? 0 : 1);
    return 1;
  }
  FixedBigNum modulus = m;
  modulus.top = modulusWords;
  const bool topBitSet = (modulus.words[modulusWords - 1] & 0x80000000u) != 0;
  if (topBitSet && (modulus.words[0] & 1) != 0) {
    MontContext ctx;
    bnModExpMont(out, base, e, modulus, ctx);
  } else {
    bnModExpSimple(out, base, e, modulus);
  }
  return 1;
}
