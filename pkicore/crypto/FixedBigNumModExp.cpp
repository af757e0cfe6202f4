// Modular exponentiation of FixedBigNum: sliding windows over odd powers, with
// Montgomery reduction for odd moduli whose bit length is a multiple of 32 and
// reduction by division otherwise.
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
    }
    ops.mul(result, result, val[value >> 1]);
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

// A residue below N as 64-bit limbs: word pairs, low word first.
struct Limbs {
  uint64_t v[kMaxLimbs];
};

// Montgomery products over 64-bit limbs (N of an even word count): one pass
// that multiplies and reduces, so R is the same 2^ri as word by word.
struct MontgomeryLimbOps {
  Limbs n;
  int count;
  uint64_t nPrime;  // -N^-1 mod 2^64

  void mul(Limbs& out, const Limbs& a, const Limbs& b) const {
    uint64_t t[kMaxLimbs + 2] = {};
    const int s = count;
    for (int i = 0; i < s; ++i) {
      const uint64_t bi = b.v[i];
      uint64_t carry = 0;
      for (int j = 0; j < s; ++j) {
        const u128 p = u128(a.v[j]) * bi + t[j] + carry;
        t[j] = uint64_t(p);
        carry = uint64_t(p >> 64);
      }
      u128 sum = u128(t[s]) + carry;
      t[s] = uint64_t(sum);
      t[s + 1] = uint64_t(sum >> 64);
      const uint64_t m = t[0] * nPrime;
      u128 p = u128(m) * n.v[0] + t[0];
      carry = uint64_t(p >> 64);
      for (int j = 1; j < s; ++j) {
        p = u128(m) * n.v[j] + t[j] + carry;
        t[j - 1] = uint64_t(p);
        carry = uint64_t(p >> 64);
      }
      sum = u128(t[s]) + carry;
      t[s - 1] = uint64_t(sum);
      t[s] = t[s + 1] + uint64_t(sum >> 64);
    }
    // t < 2N: subtract N once when t >= N.
    bool subtract = t[s] != 0;
    if (!subtract) {
      subtract = true;
      for (int j = s - 1; j >= 0; --j) {
        if (t[j] != n.v[j]) {
          subtract = t[j] > n.v[j];
          break;
        }
      }
    }
    if (subtract) {
      uint64_t borrow = 0;
      for (int j = 0; j < s; ++j) {
        const u128 d = u128(t[j]) - n.v[j] - borrow;
        t[j] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
      }
    }
    std::memcpy(out.v, t, sizeof(uint64_t) * size_t(s));
  }
  void sqr(Limbs& out, const Limbs& a) const { mul(out, a, a); }
};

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
  ctx.nPrime = montgomeryWordInverse(ctx);
  FixedBigNum one, baseMont, oneMont, wide, result;
  bnSetWord(one, 1);
  bnShiftLeft(ctx.RR, one, 2 * ctx.ri);
  bnNonNegMod(ctx.RR, ctx.RR, N);
  if (&base == &ctx.RR) {
    bnSqr(wide, base);
  } else {
    bnMul(wide, base, ctx.RR);
  }
  bnFromMontgomery(baseMont, wide, ctx);
  bnFromMontgomery(oneMont, ctx.RR, ctx);

  if (N.top % 2 == 0) {
    MontgomeryLimbOps ops;
    ops.count = N.top / 2;
    ops.n = toLimbs(N, ops.count);
    // Lift the 32-bit inverse to 64 bits with one Newton step.
    const uint64_t inverse32 = uint64_t(uint32_t(0u - ctx.nPrime));
    const uint64_t inverse64 = inverse32 * (2 - ops.n.v[0] * inverse32);
    ops.nPrime = 0 - inverse64;
    Limbs resultLimbs;
    const Limbs oneLimbs = toLimbs(oneMont, ops.count);
    slidingWindowExp(resultLimbs, toLimbs(baseMont, ops.count), oneLimbs, e, ops);
    Limbs plain;
    const Limbs unit = toLimbs(one, ops.count);
    ops.mul(plain, resultLimbs, unit);
    fromLimbs(out, plain, ops.count);
    return;
  }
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
