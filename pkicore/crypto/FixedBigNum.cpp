/*
 * Signed integers of up to 300 little-endian 32-bit words in caller storage; top counts the words
 * in use, and zero is either top 0 or a single zero word. Most results pass through normalise, so
 * bit counts and comparisons can treat the top word as the highest nonzero one. Signed sums go
 * through addSigned onto the magnitude helpers, and products build on the word-row primitives.
 * bnDivMod's one-word or normalised long division underlies bnNonNegMod and bnModInverse.
 */
#include "FixedBigNum.h"

#include <cstring>

namespace {

constexpr int kWords = FixedBigNum::kWords;

// Bit length of each byte value.
constexpr struct BitLengths {
  uint8_t of[256];
  // of[0] stays 0, and each value has one bit more than its half: of[1] = 1, of[3] = 2, of[255] =
  // 8.
  constexpr BitLengths() : of() {
    for (int i = 1; i < 256; ++i) of[i] = uint8_t(of[i / 2] + 1);
  }
} kBitLengths;

// The bit length is that of the highest nonzero byte plus the bits below it: 0x00012345 has byte
// 0x01 at bit 16, giving 17.
int wordBits(uint32_t w) {
  if (w >> 24) return 24 + kBitLengths.of[w >> 24];
  if (w >> 16) return 16 + kBitLengths.of[(w >> 16) & 0xFF];
  if (w >> 8) return 8 + kBitLengths.of[(w >> 8) & 0xFF];
  return kBitLengths.of[w];
}

void normalise(FixedBigNum& a) {
  while (a.top > 0 && a.words[a.top - 1] == 0) --a.top;
}

// Word i of a, zero above its top.
uint32_t wordAt(const FixedBigNum& a, int i) { return i < a.top ? a.words[i] : 0; }

void copyNum(FixedBigNum& out, const FixedBigNum& a) {
  if (&out == &a) return;
  out.sign = a.sign;
  out.top = a.top;
  std::memcpy(out.words, a.words, sizeof(uint32_t) * size_t(a.top));
}

}  // namespace

void bnSetWord(FixedBigNum& out, uint32_t w) {
  out.sign = 0;
  out.top = 1;
  out.words[0] = w;
}

bool bnIsZero(const FixedBigNum& a) { return a.top == 0 || (a.top == 1 && a.words[0] == 0); }

bool bnIsOdd(const FixedBigNum& a) { return a.top > 0 && (a.words[0] & 1) != 0; }

int bnFromOctets(FixedBigNum& out, const uint8_t* data, size_t len) {
  if (len > FixedBigNum::kMaxOctets) return 0;
  out.sign = 0;
  out.top = int32_t((len + 3) / 4);
  size_t pos = 0;
  for (int i = out.top - 1; i >= 0; --i) {
    // The top word takes only the leading octets: len = 5 gives top 2, with word 1 taking (5 - 1)
    // % 4 + 1 = 1 octet and word 0 taking four.
    const size_t take = i == out.top - 1 ? (len - 1) % 4 + 1 : 4;
    uint32_t w = 0;
    for (size_t j = 0; j < take; ++j) w = (w << 8) | data[pos++];
    out.words[i] = w;
  }
  normalise(out);
  return 1;
}

int bnToOctets(const FixedBigNum& a, uint8_t* out, size_t len) {
  if (size_t(bnNumBits(a) + 7) / 8 > len) return 0;
  for (size_t i = 0; i < len; ++i) {
    const size_t byteIndex = len - 1 - i;  // from the least significant octet
    const int word = int(byteIndex / 4);
    // Positions above top read as zero through wordAt, which gives the left padding; the sign is
    // never written.
    out[i] = uint8_t(wordAt(a, word) >> (8 * (byteIndex % 4)));
  }
  return 1;
}

int bnNumBits(const FixedBigNum& a) {
  if (a.top == 0 || a.words[a.top - 1] == 0) return 0;
  return (a.top - 1) * 32 + wordBits(a.words[a.top - 1]);
}

int bnCompareMagnitude(const FixedBigNum& a, const FixedBigNum& b) {
  // A top of 0 is read as top 1 with a zero word.
  const int aTop = a.top == 0 ? 1 : a.top, bTop = b.top == 0 ? 1 : b.top;
  // With normalised inputs the longer number is the larger one, and the difference of the word
  // counts is returned; equal counts are compared from the top word down.
  if (aTop != bTop) return aTop - bTop;
  for (int i = aTop - 1; i >= 0; --i) {
    const uint32_t x = wordAt(a, i), y = wordAt(b, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

void bnAddMagnitude(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
  // At each index both inputs are read before out's word at that index is written, so out may
  // alias either input.
  const FixedBigNum& longer = a.top >= b.top ? a : b;
  const FixedBigNum& shorter = a.top >= b.top ? b : a;
  const int longTop = longer.top, shortTop = shorter.top;
  uint64_t carry = 0;
  for (int i = 0; i < longTop; ++i) {
    carry += uint64_t(longer.words[i]) + (i < shortTop ? shorter.words[i] : 0);
    out.words[i] = uint32_t(carry);
    carry >>= 32;
  }
  out.top = longTop;
  if (carry != 0 && longTop < kWords) out.words[out.top++] = 1;
}

void bnSubMagnitude(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
  const int aTop = a.top, bTop = b.top;
  int64_t borrow = 0;
  for (int i = 0; i < aTop; ++i) {
    // d lies in -2^32 .. 2^32 - 1, so its low word is exact, and a negative d means a borrow of 1.
    const int64_t d = int64_t(a.words[i]) - (i < bTop ? b.words[i] : 0) - borrow;
    out.words[i] = uint32_t(d);
    borrow = d < 0 ? 1 : 0;
  }
  out.top = aTop;
  normalise(out);
}

namespace {

// out = a + (negateB ? -b : b), by the sign rules of signed addition.
void addSigned(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b, bool negateB) {
  const int32_t aSign = a.sign, bSign = negateB ? 1 - b.sign : b.sign;
  if (aSign == bSign) {
    bnAddMagnitude(out, a, b);
    out.sign = aSign;
    return;
  }
  // With unequal signs, the smaller magnitude is subtracted from the larger and the sign of the
  // larger is kept: 5 + (-3) = 2 and 3 + (-5) = -2. The compare happens before any write, so out
  // may alias an input.
  const int cmp = bnCompareMagnitude(a, b);
  if (cmp == 0) {
    bnSetWord(out, 0);
  } else if (cmp > 0) {
    bnSubMagnitude(out, a, b);
    out.sign = aSign;
  } else {
    bnSubMagnitude(out, b, a);
    out.sign = bSign;
  }
}

}  // namespace

void bnAdd(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
  addSigned(out, a, b, false);
}

void bnSub(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
  addSigned(out, a, b, true);
}

void bnDecrement(FixedBigNum& out, const FixedBigNum& a) {
  FixedBigNum one;
  bnSetWord(one, 1);
  // bnSubMagnitude leaves out.sign unchanged, so a's sign is saved and copied over; |a| must be at
  // least 1.
  const int32_t sign = a.sign;
  bnSubMagnitude(out, a, one);
  out.sign = sign;
}

void bnXor(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
  const int top = a.top > b.top ? a.top : b.top;
  for (int i = 0; i < top; ++i) out.words[i] = wordAt(a, i) ^ wordAt(b, i);
  out.sign = 0;
  out.top = top;
  normalise(out);
  if (out.top == 0) bnSetWord(out, 0);
}

uint32_t bnMulWords(uint32_t* out, const uint32_t* in, int count, uint32_t w) {
  uint64_t carry = 0;
#pragma GCC unroll 8
  for (int i = 0; i < count; ++i) {
    carry += uint64_t(in[i]) * w;
    out[i] = uint32_t(carry);
    carry >>= 32;
  }
  return uint32_t(carry);
}

uint32_t bnMulAddWords(uint32_t* acc, const uint32_t* in, int count, uint32_t w) {
  uint64_t carry = 0;
#pragma GCC unroll 8
  for (int i = 0; i < count; ++i) {
    // The largest step, (2^32 - 1)^2 plus two words of 2^32 - 1, is exactly 2^64 - 1, so carry
    // never overflows.
    carry += uint64_t(in[i]) * w + acc[i];
    acc[i] = uint32_t(carry);
    carry >>= 32;
  }
  return uint32_t(carry);
}

void bnSqrWords(uint32_t* out, const uint32_t* in, int count) {
#pragma GCC unroll 8
  for (int i = 0; i < count; ++i) {
    const uint64_t sq = uint64_t(in[i]) * in[i];
    out[2 * i] = uint32_t(sq);
    out[2 * i + 1] = uint32_t(sq >> 32);
  }
}

int bnMul(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b) {
  if (a.top + b.top > kWords) return 0;
  if (a.top == 0 || b.top == 0) {
    bnSetWord(out, 0);
    return 1;
  }
  // Row 0 writes words 0 .. a.top. Each later row j adds a x b[j] into words j .. j + a.top - 1,
  // which earlier rows have already written, and puts its carry in the fresh word a.top + j.
  out.words[a.top] = bnMulWords(out.words, a.words, a.top, b.words[0]);
  for (int j = 1; j < b.top; ++j) {
    out.words[a.top + j] = bnMulAddWords(out.words + j, a.words, a.top, b.words[j]);
  }
  out.sign = a.sign ^ b.sign;
  out.top = a.top + b.top;
  normalise(out);
  if (out.top == 0) out.sign = 0;
  return 1;
}

int bnSqr(FixedBigNum& out, const FixedBigNum& a) {
  const int n = a.top;
  if (2 * n > kWords) return 0;
  if (n == 0) {
    bnSetWord(out, 0);
    return 1;
  }
  uint32_t* r = out.words;
  std::memset(r, 0, sizeof(uint32_t) * size_t(2 * n));
  // Cross products a[i] x a[j], i < j, once.
  for (int i = 0; i < n - 1; ++i) {
    // Row i adds a[i] x a[i+1 .. n-1] starting at word 2i + 1 and puts its carry at word i + n,
    // which is still zero.
    r[i + n] = bnMulAddWords(r + 2 * i + 1, a.words + i + 1, n - 1 - i, a.words[i]);
  }
  // Doubled by a one-bit left shift.
  uint32_t carryBit = 0;
  // a^2 = squares + 2 x cross sum fits in 2n words, so the bit shifted out of the top word is 0.
  for (int i = 0; i < 2 * n; ++i) {
    const uint32_t w = r[i];
    r[i] = (w << 1) | carryBit;
    carryBit = w >> 31;
  }
  // Plus the squares.
  uint32_t squares[2 * kWords];
  bnSqrWords(squares, a.words, n);
  uint64_t carry = 0;
  // For n = 1 only this loop adds anything, namely a[0]^2; the final carry is 0 because a^2 fits
  // in 2n words.
  for (int i = 0; i < 2 * n; ++i) {
    carry += uint64_t(r[i]) + squares[i];
    r[i] = uint32_t(carry);
    carry >>= 32;
  }
  out.sign = 0;
  out.top = 2 * n;
  normalise(out);
  return 1;
}

int bnShiftLeft(FixedBigNum& out, const FixedBigNum& a, int bits) {
  const int wordShift = bits / 32, bitShift = bits % 32;
  const int32_t sign = a.sign;
  if (bnIsZero(a)) {
    bnSetWord(out, 0);
    out.sign = sign;
    return 1;
  }
  // A 32-bit value shifted by 4 needs (32 + 4 + 31) / 32 = 2 words.
  const int needed = (bnNumBits(a) + bits + 31) / 32;
  if (needed > kWords) return 0;
  const int aTop = a.top;
  // From the top down so that out may be a.
  for (int i = needed - 1; i >= 0; --i) {
    const int src = i - wordShift;
    uint32_t w = src >= 0 && src < aTop ? a.words[src] << bitShift : 0;
    // The bitShift test avoids a shift by 32, which C++ leaves undefined; the word below supplies
    // the bits carried up, so 0x80000001 shifted by 4 becomes words 0x8 and 0x10.
    if (bitShift != 0 && src >= 1 && src - 1 < aTop) w |= a.words[src - 1] >> (32 - bitShift);
    out.words[i] = w;
  }
  out.sign = sign;
  out.top = needed;
  normalise(out);
  return 1;
}

void bnShiftRight(FixedBigNum& out, const FixedBigNum& a, int bits) {
  const int wordShift = bits / 32, bitShift = bits % 32;
  const int32_t sign = a.sign;
  if (a.top <= wordShift) {
    bnSetWord(out, 0);
    return;
  }
  const int newTop = a.top - wordShift;
  for (int i = 0; i < newTop; ++i) {
    uint32_t w = a.words[i + wordShift] >> bitShift;
    if (bitShift != 0 && i + 1 < newTop) w |= a.words[i + wordShift + 1] << (32 - bitShift);
    out.words[i] = w;
  }
  out.top = newTop;
  out.sign = sign;
  normalise(out);
  if (out.top == 0) bnSetWord(out, 0);
}

namespace {

// Knuth's Algorithm D on magnitudes: q = u / v, r = u mod v, for
// v of at least two words and u.top >= v.top.
void divideMagnitudes(FixedBigNum& q, FixedBigNum& r, const FixedBigNum& u, const FixedBigNum& v) {
  const int n = v.top, m = u.top - v.top;
  // Shifting until v's top word has its top bit set keeps each first digit estimate at most 2 too
  // large; a top word of 0x00FF0000 gives shift 8.
  const int shift = 32 - wordBits(v.words[n - 1]);
  uint32_t vn[kWords], un[kWords + 1];
  for (int i = n - 1; i > 0; --i) {
    vn[i] = shift ? (v.words[i] << shift) | (v.words[i - 1] >> (32 - shift)) : v.words[i];
  }
  vn[0] = v.words[0] << shift;
  un[u.top] = shift ? u.words[u.top - 1] >> (32 - shift) : 0;
  for (int i = u.top - 1; i > 0; --i) {
    un[i] = shift ? (u.words[i] << shift) | (u.words[i - 1] >> (32 - shift)) : u.words[i];
  }
  un[0] = u.words[0] << shift;

  const uint64_t base = uint64_t(1) << 32;
  for (int j = m; j >= 0; --j) {
    const uint64_t num = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
    uint64_t qhat, rhat;
    // When the top words match, num / vn[n-1] would reach 2^32, so the digit is capped at 2^32 -
    // 1.
    if (un[j + n] == vn[n - 1]) {
      qhat = base - 1;
      rhat = num - qhat * vn[n - 1];
    } else {
      qhat = num / vn[n - 1];
      rhat = num % vn[n - 1];
    }
    // The second divisor word lowers the estimate until it is at most one too large; once rhat
    // reaches 2^32 the test cannot hold, and stopping there keeps rhat << 32 from overflowing.
    while (rhat < base && qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
    }
    // Multiply and subtract; add back once when the estimate was one too large.
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      const int64_t t = int64_t(un[i + j]) - int64_t(uint32_t(p)) - borrow;
      un[i + j] = uint32_t(t);
      borrow = t < 0 ? 1 : 0;
    }
    const int64_t t = int64_t(un[j + n]) - int64_t(carry) - borrow;
    un[j + n] = uint32_t(t);
    if (t < 0) {
      --qhat;
      uint64_t c = 0;
      for (int i = 0; i < n; ++i) {
        c += uint64_t(un[i + j]) + vn[i];
        un[i + j] = uint32_t(c);
        c >>= 32;
      }
      // The carry out of the add-back cancels the borrow taken above, so it is dropped modulo
      // 2^32.
      un[j + n] = uint32_t(un[j + n] + c);
    }
    q.words[j] = uint32_t(qhat);
  }
  q.top = m + 1;
  normalise(q);
  for (int i = 0; i < n; ++i) {
    // The remainder is the low n words of un, shifted back right by the normalising shift.
    r.words[i] = shift ? (un[i] >> shift) | (un[i + 1] << (32 - shift)) : un[i];
  }
  r.top = n;
  normalise(r);
}

// q = u / w, r = u mod w for a one-word divisor.
void divideByWord(FixedBigNum& q, FixedBigNum& r, const FixedBigNum& u, uint32_t w) {
  uint64_t rem = 0;
  for (int i = u.top - 1; i >= 0; --i) {
    // rem is always below w, so each two-word value divided by w gives a digit that fits in one
    // word.
    const uint64_t cur = (rem << 32) | u.words[i];
    q.words[i] = uint32_t(cur / w);
    rem = cur % w;
  }
  q.top = u.top;
  normalise(q);
  bnSetWord(r, uint32_t(rem));
}

}  // namespace

int bnDivMod(FixedBigNum* quotient, FixedBigNum* remainder, const FixedBigNum& dividend,
             const FixedBigNum& divisor) {
  FixedBigNum v = divisor;
  normalise(v);
  if (v.top == 0) return 0;
  FixedBigNum u = dividend;
  normalise(u);
  FixedBigNum q, r;
  if (bnCompareMagnitude(v, u) > 0) {
    r = u;
    r.sign = dividend.sign;
    if (r.top == 0) bnSetWord(r, 0);
    bnSetWord(q, 0);
  } else {
    if (v.top == 1) {
      divideByWord(q, r, u, v.words[0]);
    } else {
      divideMagnitudes(q, r, u, v);
    }
    // Quotients truncate toward zero and remainders take the dividend's sign: -7 / 2 gives -3
    // remainder -1.
    q.sign = dividend.sign ^ divisor.sign;
    r.sign = dividend.sign;
    if (q.top == 0) bnSetWord(q, 0);
    if (r.top == 0) bnSetWord(r, 0);
  }
  if (quotient != nullptr) copyNum(*quotient, q);
  if (remainder != nullptr) copyNum(*remainder, r);
  return 1;
}

void bnNonNegMod(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& m) {
  if (bnDivMod(nullptr, &out, a, m) == 0) return;
  while (out.sign == 1 && !bnIsZero(out)) bnAdd(out, out, m);
  // A remainder lies strictly between -|m| and |m|, so one addition of m is enough: -7 mod 3 goes
  // from -1 to 2. -6 mod 3 arrives as a zero word with sign 1, which skips the loop and is cleared
  // here.
  if (bnIsZero(out)) out.sign = 0;
}

int bnModInverse(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& m) {
  if (a.sign == 1 || m.sign == 1) return -1;
  if (bnIsZero(m)) {
    bnSetWord(out, 0);
    return -1;
  }
  // Invariant: r0 = t0 x a mod m and r1 = t1 x a mod m.
  FixedBigNum r0 = m, r1, t0, t1, q, product, next;
  bnNonNegMod(r1, a, m);
  bnSetWord(t0, 0);
  bnSetWord(t1, 1);
  // Each pass makes one Euclid step on the remainders and the matching step t = t0 - q x t1 on the
  // cofactors; for a = 3 and m = 7 the remainders run 7, 3, 1, 0.
  while (!bnIsZero(r1)) {
    bnDivMod(&q, &next, r0, r1);
    r0 = r1;
    r1 = next;
    // Cofactors stay below m, so their product with q fits.
    bnMul(product, q, t1);
    bnSub(next, t0, product);
    t0 = t1;
    t1 = next;
  }
  FixedBigNum one;
  bnSetWord(one, 1);
  if (bnCompareMagnitude(r0, one) != 0) {
    bnSetWord(out, 0);
    return -1;
  }
  // Here t0 x a = 1 mod m; for a = 3 and m = 7, t0 = -2 becomes 5, and 3 x 5 = 15 = 1 mod 7.
  bnNonNegMod(out, t0, m);
  return 1;
}
