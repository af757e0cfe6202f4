/*
 * Implements the arithmetic of EccMpi on limb magnitudes: schoolbook addition, subtraction and
 * multiplication, Knuth's algorithm D for division, and from these signed add and sub, mod, and a
 * modular inverse by the extended Euclidean algorithm with Lehmer steps. Outputs get their room
 * through grow, which copies the old limbs into a larger zeroed array and clears the old array
 * before freeing it. Values are read through usedLength, so zero limbs above the value never
 * matter, and writers clear their spare limbs to keep that true. invMod repeats Euclid::step until
 * the remainder is zero.
 */
#include "EccMpi.h"

#include <algorithm>
#include <new>

namespace {

// Clears limbs in a way the compiler cannot drop before the memory is freed.
void clearLimbs(uint32_t* p, size_t n) {
  // Writing through a volatile pointer keeps the stores from being removed as dead even though the
  // memory is freed right after.
  volatile uint32_t* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// Trims zero limbs from the top, e.g. limbs {5, 0, 0} with n = 3 give 1.
uint32_t usedOf(const uint32_t* limbs, uint32_t n) {
  while (n > 0 && limbs[n - 1] == 0) --n;
  return n;
}

// Both inputs must have n limbs; the first differing limb, scanned from the most significant,
// decides.
int compareLimbs(const uint32_t* x, const uint32_t* y, uint32_t n) {
  for (uint32_t i = n; i-- > 0;) {
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  }
  return 0;
}

// Word buffer of a division: on the stack when small, else on the heap.
class DivisionScratch {
 public:
  explicit DivisionScratch(size_t n) : m_size(n) {
    // The heap array is value-initialised by (), so only the inline array needs the fill below. A
    // failed heap allocation leaves m_words null, which divide checks through words().
    m_words = n <= kInline ? m_inline : new (std::nothrow) uint32_t[n]();
    if (m_words == m_inline) std::fill_n(m_inline, n, 0u);
  }
  ~DivisionScratch() {
    if (m_words == nullptr) return;
    clearLimbs(m_words, m_size);
    if (m_words != m_inline) delete[] m_words;
  }
  DivisionScratch(const DivisionScratch&) = delete;
  DivisionScratch& operator=(const DivisionScratch&) = delete;
  uint32_t* words() { return m_words; }

 private:
  static constexpr size_t kInline = 96;
  size_t m_size;
  uint32_t m_inline[kInline];
  uint32_t* m_words;
};

// Knuth's algorithm D on normalised operands (the top bit of v[n-1] set,
// n >= 2): u has m + n + 1 words and ends holding the remainder; q gets m + 1
// quotient words.
void divideNormalised(uint32_t* u, uint32_t m, const uint32_t* v, uint32_t n, uint32_t* q) {
  const uint64_t base = uint64_t(1) << 32;
  // One quotient word per pass, from position m down to 0; each pass reduces the window u[j .. j +
  // n].
  for (uint32_t j = m + 1; j-- > 0;) {
    const uint64_t top = (uint64_t(u[j + n]) << 32) | u[j + n - 1];
    uint64_t qhat = top / v[n - 1];
    uint64_t rhat = top % v[n - 1];
    // The first estimate from the top two words of u over v[n-1] can be too large; testing against
    // v[n-2] lowers it. Once rhat reaches 2^32 the test cannot hold again, so the loop stops.
    while (qhat >= base || qhat * v[n - 2] > ((rhat << 32) | u[j + n - 2])) {
      --qhat;
      rhat += v[n - 1];
      if (rhat >= base) break;
    }
    int64_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t product = qhat * v[i];
      // t >> 32 is minus the number of 2^32 units borrowed, so borrow carries the high product
      // word plus that count into the next limb.
      const int64_t t = int64_t(u[i + j]) - borrow - int64_t(product & 0xFFFFFFFFu);
      u[i + j] = uint32_t(t);
      borrow = int64_t(product >> 32) - (t >> 32);
    }
    const int64_t t = int64_t(u[j + n]) - borrow;
    u[j + n] = uint32_t(t);
    q[j] = uint32_t(qhat);
    // A negative top word means qhat was still one too large: the quotient word drops by one and v
    // is added back once, the final carry wrapping u[j + n] back to its true value.
    if (t < 0) {
      --q[j];
      uint64_t carry = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint64_t s = uint64_t(u[i + j]) + v[i] + carry;
        u[i + j] = uint32_t(s);
        carry = s >> 32;
      }
      u[j + n] += uint32_t(carry);
    }
  }
}

// Writes n words into X (grown to at least n limbs, all others cleared).
int assignWords(EccMpi& X, const uint32_t* words, uint32_t n) {
  if (int rc = EccMpi::grow(X, n)) return rc;
  // Clearing every limb before copying keeps limbs above n zero, so usedLength sees only the
  // written words.
  std::fill_n(X.limbs(), X.capacity(), 0u);
  std::copy_n(words, n, X.limbs());
  return 0;
}

}  // namespace

void EccMpi::release() {
  if (m_limbs != nullptr) {
    clearLimbs(m_limbs, m_capacity);
    delete[] m_limbs;
  }
  m_limbs = nullptr;
  m_capacity = 0;
  // A released value reads as +0.
  m_sign = 1;
}

void EccMpi::swap(EccMpi& other) noexcept {
  std::swap(m_sign, other.m_sign);
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_limbs, other.m_limbs);
}

uint32_t EccMpi::usedLength() const { return usedOf(m_limbs, m_capacity); }

uint32_t EccMpi::bitLength() const {
  const uint32_t used = usedLength();
  if (used == 0) return 0;
  // E.g. two used limbs with top limb 5: clz is 29, so 32 + (32 - 29) = 35 bits.
  return 32 * (used - 1) + uint32_t(32 - __builtin_clz(m_limbs[used - 1]));
}

int EccMpi::bit(uint64_t j) const {
  if (j / 32 >= m_capacity) return 0;
  return int((m_limbs[j / 32] >> (j % 32)) & 1);
}

int EccMpi::grow(EccMpi& X, uint32_t n) {
  // The minimum of one limb means a successful grow always leaves m_limbs non-null.
  n = std::max(n, 1u);
  if (X.m_capacity >= n) return 0;
  uint32_t* limbs = new (std::nothrow) uint32_t[n]();
  if (limbs == nullptr) return kNoMemory;
  if (X.m_limbs != nullptr) {
    std::copy_n(X.m_limbs, X.m_capacity, limbs);
    clearLimbs(X.m_limbs, X.m_capacity);
    delete[] X.m_limbs;
  }
  X.m_limbs = limbs;
  X.m_capacity = n;
  return 0;
}

int EccMpi::copy(EccMpi& X, const EccMpi& Y) {
  if (&X == &Y) return 0;
  const uint32_t used = Y.usedLength();
  if (int rc = grow(X, used)) return rc;
  // Limbs above Y's used length are cleared so no stale high limbs of X stay in the value.
  std::fill_n(X.m_limbs, X.m_capacity, 0u);
  std::copy_n(Y.m_limbs, used, X.m_limbs);
  X.m_sign = Y.m_sign;
  return 0;
}

int EccMpi::setInt(EccMpi& X, uint32_t z) {
  if (int rc = grow(X, 1)) return rc;
  std::fill_n(X.m_limbs, X.m_capacity, 0u);
  X.m_limbs[0] = z;
  X.m_sign = 1;
  return 0;
}

int EccMpi::readBinary(EccMpi& X, const uint8_t* bytes, size_t length) {
  // Leading zero bytes are skipped but one is kept; no bytes at all still gives a single zero
  // limb.
  while (length > 1 && bytes[0] == 0) {
    ++bytes;
    --length;
  }
  // Keeps the limb count computed below within uint32_t.
  if (length / 4 >= UINT32_MAX) return kNoMemory;
  if (int rc = grow(X, uint32_t((length + 3) / 4))) return rc;
  std::fill_n(X.m_limbs, X.m_capacity, 0u);
  X.m_sign = 1;
  for (size_t i = 0; i < length; ++i) {
    // Byte i from the end goes to limb i / 4 at bit 8 (i % 4): bytes 01 02 03 04 05 give limb 0 =
    // 0x02030405 and limb 1 = 0x01.
    X.m_limbs[i / 4] |= uint32_t(bytes[length - 1 - i]) << (8 * (i % 4));
  }
  return 0;
}

int EccMpi::compareAbs(const EccMpi& X, const EccMpi& Y) {
  const uint32_t nx = X.usedLength(), ny = Y.usedLength();
  if (nx != ny) return nx > ny ? 1 : -1;
  return compareLimbs(X.m_limbs, Y.m_limbs, nx);
}

int EccMpi::compare(const EccMpi& X, const EccMpi& Y) {
  const uint32_t nx = X.usedLength(), ny = Y.usedLength();
  // Two zeros are equal whatever sign each carries.
  if (nx == 0 && ny == 0) return 0;
  // With more used limbs, X is non-zero and its sign alone decides.
  if (nx > ny) return X.m_sign;
  if (ny > nx) return -Y.m_sign;
  if (X.m_sign > 0 && Y.m_sign < 0) return 1;
  if (X.m_sign < 0 && Y.m_sign > 0) return -1;
  return compareLimbs(X.m_limbs, Y.m_limbs, nx) * X.m_sign;
}

int EccMpi::compareInt(const EccMpi& X, uint32_t z) {
  const uint32_t used = X.usedLength();
  if (used == 0) return z == 0 ? 0 : -1;
  if (X.m_sign < 0) return -1;
  if (used > 1) return 1;
  return X.m_limbs[0] == z ? 0 : (X.m_limbs[0] > z ? 1 : -1);
}

int EccMpi::addAbs(EccMpi& X, const EccMpi& A, const EccMpi& B) {
  const EccMpi* addend = &B;
  // When X is B, A is added into X instead, as addition commutes; when X is A, copy returns at
  // once.
  if (&X == &B) {
    addend = &A;
  } else if (int rc = copy(X, A)) {
    return rc;
  }
  const uint32_t n = addend->usedLength();
  if (int rc = grow(X, n)) return rc;
  X.m_sign = 1;
  uint64_t carry = 0;
  const uint32_t* s = addend->m_limbs;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t sum = uint64_t(X.m_limbs[i]) + s[i] + carry;
    X.m_limbs[i] = uint32_t(sum);
    carry = sum >> 32;
  }
  // The carry can lengthen X by one limb past both inputs.
  for (uint32_t i = n; carry != 0; ++i) {
    if (i >= X.m_capacity) {
      if (int rc = grow(X, i + 1)) return rc;
    }
    const uint64_t sum = uint64_t(X.m_limbs[i]) + carry;
    X.m_limbs[i] = uint32_t(sum);
    carry = sum >> 32;
  }
  return 0;
}

int EccMpi::subAbs(EccMpi& X, const EccMpi& A, const EccMpi& B) {
  const uint32_t na = A.usedLength(), nb = B.usedLength();
  if (int rc = grow(X, na)) return rc;
  // The pointers are taken after grow, which can move X's limbs; each index is read before it is
  // written, so X may be A or B.
  const uint32_t* a = A.m_limbs;
  const uint32_t* b = B.m_limbs;
  uint32_t* x = X.m_limbs;
  uint64_t borrow = 0;
  for (uint32_t i = 0; i < nb; ++i) {
    const uint64_t d = uint64_t(a[i]) - b[i] - borrow;
    x[i] = uint32_t(d);
    borrow = (d >> 32) & 1;
  }
  for (uint32_t i = nb; i < na; ++i) {
    const uint64_t d = uint64_t(a[i]) - borrow;
    x[i] = uint32_t(d);
    borrow = (d >> 32) & 1;
  }
  // Limbs above A's length are cleared and the result is a magnitude.
  std::fill(x + na, x + X.m_capacity, 0u);
  X.m_sign = 1;
  return 0;
}

int EccMpi::addSigned(EccMpi& X, const EccMpi& A, const EccMpi& B, int signB) {
  const int signA = A.m_sign;
  int rc = 0;
  int sign = signA;
  // E.g. A = 3, B = -5: the signs differ and abs(A) < abs(B), so X = 5 - 3 = 2 with sign -1,
  // giving -2.
  if (signA == signB) {
    rc = addAbs(X, A, B);
  } else if (compareAbs(A, B) >= 0) {
    rc = subAbs(X, A, B);
  } else {
    rc = subAbs(X, B, A);
    sign = -signA;
  }
  X.m_sign = sign;
  return rc;
}

int EccMpi::add(EccMpi& X, const EccMpi& A, const EccMpi& B) {
  return addSigned(X, A, B, B.m_sign);
}

int EccMpi::sub(EccMpi& X, const EccMpi& A, const EccMpi& B) {
  return addSigned(X, A, B, -B.m_sign);
}

int EccMpi::shiftRight(EccMpi& X, uint32_t k) {
  // E.g. k = 40 moves the limbs down one word, then shifts by 8 bits.
  const uint32_t w = k / 32, b = k % 32, n = X.m_capacity;
  uint32_t* x = X.m_limbs;
  if (w >= n) {
    std::fill_n(x, n, 0u);
    return 0;
  }
  if (w > 0) {
    std::copy(x + w, x + n, x);
    std::fill(x + n - w, x + n, 0u);
  }
  if (b != 0) {
    // Each limb takes its high bits from the next limb; b is non-zero here, so 32 - b stays below
    // 32.
    for (uint32_t i = 0; i + 1 < n - w; ++i) x[i] = (x[i] >> b) | (x[i + 1] << (32 - b));
    x[n - w - 1] >>= b;
  }
  return 0;
}

void EccMpi::mulAddLimb(uint32_t* d, const uint32_t* s, uint32_t n, uint32_t b) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t t = uint64_t(s[i]) * b + d[i] + carry;
    d[i] = uint32_t(t);
    carry = t >> 32;
  }
  for (uint32_t i = n; carry != 0; ++i) {
    const uint64_t t = uint64_t(d[i]) + carry;
    d[i] = uint32_t(t);
    carry = t >> 32;
  }
}

int EccMpi::mul(EccMpi& X, const EccMpi& A, const EccMpi& B) {
  EccMpi copyA, copyB;
  const EccMpi* a = &A;
  const EccMpi* b = &B;
  // X is cleared before the operands are read, so an operand that is X is copied first; A, B and X
  // all the same share one copy.
  if (&X == &A) {
    if (int rc = copy(copyA, A)) return rc;
    a = &copyA;
  }
  if (&X == &B) {
    if (&A == &B) {
      b = a;
    } else {
      if (int rc = copy(copyB, B)) return rc;
      b = &copyB;
    }
  }
  const uint32_t na = a->usedLength(), nb = b->usedLength();
  // A product of na and nb limbs fits in na + nb limbs.
  if (int rc = grow(X, na + nb)) return rc;
  std::fill_n(X.m_limbs, X.m_capacity, 0u);
  X.m_sign = a->m_sign == b->m_sign ? 1 : -1;
  // The outer loop runs over the shorter operand; each non-zero limb adds a shifted multiple of
  // the longer one.
  const EccMpi* outer = na < nb ? a : b;
  const EccMpi* inner = na < nb ? b : a;
  const uint32_t nOuter = std::min(na, nb), nInner = std::max(na, nb);
  for (uint32_t k = 0; k < nOuter; ++k) {
    if (outer->m_limbs[k] != 0)
      mulAddLimb(X.m_limbs + k, inner->m_limbs, nInner, outer->m_limbs[k]);
  }
  return 0;
}

int EccMpi::divide(EccMpi* Q, EccMpi* R, const EccMpi& A, const EccMpi& B) {
  const uint32_t na = A.usedLength(), nb = B.usedLength();
  if (nb == 0) return kBadDivisor;
  const int signA = A.m_sign;
  // When abs(A) < abs(B) the quotient is 0 and the remainder is A itself.
  if (na < nb || compareAbs(A, B) < 0) {
    if (R != nullptr) {
      if (int rc = copy(*R, A)) return rc;
    }
    if (Q != nullptr) return setInt(*Q, 0);
    return 0;
  }
  // u: A shifted (na + 1 words), v: B shifted (nb), q: na - nb + 1 words.
  const uint32_t m = na - nb;
  // One buffer holds u (na + 1 words), v (nb words) and q (m + 1 words), in that order.
  DivisionScratch scratch(size_t(na) + 1 + nb + m + 1);
  uint32_t* u = scratch.words();
  if (u == nullptr) return kNoMemory;
  uint32_t* v = u + na + 1;
  uint32_t* q = v + nb;
  // A single-word divisor takes short division; the running remainder stays below the divisor, so
  // cur / B fits one word.
  if (nb == 1) {
    uint64_t rest = 0;
    for (uint32_t i = na; i-- > 0;) {
      const uint64_t cur = (rest << 32) | A.m_limbs[i];
      q[i] = uint32_t(cur / B.m_limbs[0]);
      rest = cur % B.m_limbs[0];
    }
    u[0] = uint32_t(rest);
  } else {
    // The shift sets the top bit of v[nb-1], as algorithm D needs; the bits A loses off the top
    // land in u[na].
    const int shift = __builtin_clz(B.m_limbs[nb - 1]);
    for (uint32_t i = nb; i-- > 0;) {
      v[i] = B.m_limbs[i] << shift;
      if (shift != 0 && i > 0) v[i] |= B.m_limbs[i - 1] >> (32 - shift);
    }
    u[na] = shift != 0 ? A.m_limbs[na - 1] >> (32 - shift) : 0;
    for (uint32_t i = na; i-- > 0;) {
      u[i] = A.m_limbs[i] << shift;
      if (shift != 0 && i > 0) u[i] |= A.m_limbs[i - 1] >> (32 - shift);
    }
    divideNormalised(u, m, v, nb, q);
    // The remainder sits in u[0 .. nb-1] and is shifted back down; the condition avoids a shift by
    // 32 when shift is 0.
    for (uint32_t i = 0; i < nb; ++i) {
      u[i] = u[i] >> shift;
      if (shift != 0) u[i] |= u[i + 1] << (32 - shift);
    }
  }
  if (Q != nullptr) {
    if (int rc = assignWords(*Q, q, m + 1)) return rc;
  }
  if (R != nullptr) {
    if (int rc = assignWords(*R, u, nb)) return rc;
    R->m_sign = signA;
  }
  return 0;
}

int EccMpi::mod(EccMpi& R, const EccMpi& A, const EccMpi& N) {
  if (compareInt(N, 0) <= 0) return kBadDivisor;
  // A zero carrying sign -1 does not count as negative.
  const bool negative = A.m_sign < 0 && !A.isZero();
  if (int rc = divide(nullptr, &R, A, N)) return rc;
  // divide left A's sign on R; the remainder is first taken as a magnitude.
  R.m_sign = 1;
  // A negative exact multiple of N leaves 0, not N.
  if (negative && !R.isZero()) return subAbs(R, N, R);
  return 0;
}

namespace {

// Leading-digit width of Lehmer's steps: digits and cofactors stay below
// 2^60, so their sums and the products of a quotient and a cofactor fit int64.
constexpr uint32_t kLeadingBits = 60;

// Bits k to k + 59 of the magnitude of x.
int64_t bitsFrom(const EccMpi& x, uint32_t k) {
  const uint32_t w = k / 32, b = k % 32;
  __extension__ unsigned __int128 v = 0;
  // Three limbs give 96 bits; shifting by b below 32 leaves at least 64, masked to 60. Limbs
  // beyond the capacity read as 0.
  for (uint32_t i = 3; i-- > 0;) {
    v = (v << 32) | (w + i < x.capacity() ? x.limbs()[w + i] : 0u);
  }
  return int64_t(uint64_t(v >> b) & ((uint64_t(1) << kLeadingBits) - 1));
}

int setSigned(EccMpi& X, int64_t v) {
  // The magnitude is formed in uint64_t, so INT64_MIN does not overflow.
  const uint64_t m = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[7 - i] = uint8_t(m >> (8 * i));
  if (int rc = EccMpi::readBinary(X, bytes, sizeof bytes)) return rc;
  if (v >= 0) return 0;
  EccMpi zero;
  // A default EccMpi is zero, so this sets X to minus its magnitude.
  return EccMpi::sub(X, zero, X);
}

// The working set of the extended Euclidean algorithm: r_i = t_i A mod N.
struct Euclid {
  // r0, r1 are successive remainders and t0, t1 their cofactors of A; the others are scratch.
  EccMpi r0, r1, t0, t1;
  EccMpi q, rem, t, ca, cb, x, y;

  // One step with a full division.
  int divisionStep() {
    int rc = EccMpi::divide(&q, &rem, r0, r1);
    if (rc == 0) rc = EccMpi::mul(t, q, t1);
    if (rc == 0) rc = EccMpi::sub(t, t0, t);
    // The swaps move (r0, r1) to (r1, r0 mod r1) and (t0, t1) to (t1, t0 - q t1).
    r0.swap(r1);
    r1.swap(rem);
    t0.swap(t1);
    t1.swap(t);
    return rc;
  }

  // (u, v) = (a u + b v, c u + d v) for single-word cofactors.
  int combine(EccMpi& u, EccMpi& v, int64_t a, int64_t b, int64_t c, int64_t d) {
    int rc = setSigned(ca, a);
    if (rc == 0) rc = setSigned(cb, b);
    if (rc == 0) rc = EccMpi::mul(x, ca, u);
    if (rc == 0) rc = EccMpi::mul(t, cb, v);
    if (rc == 0) rc = EccMpi::add(x, x, t);
    if (rc == 0) rc = setSigned(ca, c);
    if (rc == 0) rc = setSigned(cb, d);
    if (rc == 0) rc = EccMpi::mul(y, ca, u);
    if (rc == 0) rc = EccMpi::mul(t, cb, v);
    if (rc == 0) rc = EccMpi::add(y, y, t);
    // The new pairs move into u and v; the old values are left in x and y as scratch.
    u.swap(x);
    v.swap(y);
    return rc;
  }

  // Lehmer's step (Knuth's algorithm L): as many quotients as the leading
  // digits of r0 and r1 decide, applied to the full values at once; a full
  // division when they decide none.
  int step() {
    const uint32_t bits = r0.bitLength();
    // r0 and r1 are cut at the same bit k, so their leading digits keep their ratio.
    const uint32_t k = bits > kLeadingBits ? bits - kLeadingBits : 0;
    int64_t u = bitsFrom(r0, k), v = bitsFrom(r1, k);
    int64_t a = 1, b = 0, c = 0, d = 1;
    // A quotient is accepted only when the two bounds (u + a)/(v + c) and (u + b)/(v + d) agree,
    // so it is the quotient the full values would give.
    while (v + c != 0 && v + d != 0) {
      const int64_t q1 = (u + a) / (v + c);
      if (q1 != (u + b) / (v + d)) break;
      int64_t next = a - q1 * c;
      a = c;
      c = next;
      next = b - q1 * d;
      b = d;
      d = next;
      next = u - q1 * v;
      u = v;
      v = next;
    }
    // b becomes 1 after the first accepted quotient, so b == 0 means none was accepted.
    if (b == 0) return divisionStep();
    // The same matrix updates both pairs, keeping r_i = t_i A mod N.
    int rc = combine(r0, r1, a, b, c, d);
    if (rc == 0) rc = combine(t0, t1, a, b, c, d);
    return rc;
  }
};

}  // namespace

// Extended Euclidean algorithm on (N, A) with Lehmer's word-wise steps.
int EccMpi::invMod(EccMpi& X, const EccMpi& A, const EccMpi& N) {
  if (compareInt(A, 0) <= 0) return kNoInverse;
  Euclid e;
  // Start: N = 0 A and A mod N = 1 A, modulo N.
  int rc = copy(e.r0, N);
  if (rc == 0) rc = mod(e.r1, A, N);
  if (rc == 0) rc = setInt(e.t0, 0);
  if (rc == 0) rc = setInt(e.t1, 1);
  while (rc == 0 && compareInt(e.r1, 0) > 0) rc = e.step();
  if (rc != 0) return rc;
  if (!(e.r0.usedLength() == 1 && e.r0.m_limbs[0] == 1 && e.r0.m_sign > 0)) return kNoInverse;
  if (compareInt(e.t0, 0) > 0) return copy(X, e.t0);
  // E.g. A = 3, N = 7: two division steps end with r0 = 1 and t0 = -2, so X = -2 + 7 = 5, and 3 *
  // 5 = 15 = 1 mod 7.
  return add(X, e.t0, N);
}
