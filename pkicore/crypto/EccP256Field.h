// The field of secp256r1 on fixed four 64-bit words, for the point formulas
// of EccJacobian: products are reduced with the FIPS 186-4 word sums of
// reduceSecp256r1 on their sixteen 32-bit words. No operation can fail.
#pragma once

#include <cstdint>

#include "EccMpi.h"
#include "NamedCurve.h"

namespace eccp256 {

__extension__ typedef unsigned __int128 u128;

inline constexpr uint64_t kP[4] = {0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFFull,
                                   0x0000000000000000ull, 0xFFFFFFFF00000001ull};

// r = x + y over four words; returns the carry out.
inline uint64_t addWords(uint64_t r[4], const uint64_t x[4], const uint64_t y[4]) {
  uint64_t carry = 0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const u128 t = u128(x[i]) + y[i] + carry;
    r[i] = uint64_t(t);
    carry = uint64_t(t >> 64);
  }
  return carry;
}

// r = x - y over four words; returns the borrow out.
inline uint64_t subWords(uint64_t r[4], const uint64_t x[4], const uint64_t y[4]) {
  uint64_t borrow = 0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const u128 t = u128(x[i]) - y[i] - borrow;
    r[i] = uint64_t(t);
    borrow = uint64_t(t >> 64) & 1;
  }
  return borrow;
}

// p where mask is all ones, 0 where it is zero.
inline void maskedP(uint64_t r[4], uint64_t mask) {
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) r[i] = kP[i] & mask;
}

}  // namespace eccp256

class EccP256Field {
 public:
  struct Element {
    uint64_t w[4];  // least significant first, always below p
  };
  struct Point {
    Element X, Y, Z;
  };

  int kind() const { return EccGroup::kKindAMinusThree; }
  const Element& a() const { return m_a; }
  Element& work(int i) { return m_work[i]; }
  Point& negated() { return m_negated; }

  // x as an element: false unless 0 <= x < p.
  static bool fromMpi(Element& out, const EccMpi& x);
  static int toMpi(EccMpi& out, const Element& x);

  static int mul(Element& r, const Element& x, const Element& y);
  static int sqr(Element& r, const Element& x);
  static int add(Element& r, const Element& x, const Element& y);
  static int sub(Element& r, const Element& x, const Element& y);
  static int negate(Element& r, const Element& x);
  // x / 2 mod p, in place.
  static int half(Element& x);
  static int copy(Element& r, const Element& x) {
    r = x;
    return 0;
  }
  static bool isZero(const Element& x) { return (x.w[0] | x.w[1] | x.w[2] | x.w[3]) == 0; }
  static bool isOne(const Element& x) { return x.w[0] == 1 && (x.w[1] | x.w[2] | x.w[3]) == 0; }
  static int setInfinity(Point& R);
  static int copyPoint(Point& R, const Point& P) {
    R = P;
    return 0;
  }
  static int setPoint(Point& R, const Element& X, const Element& Y, const Element& Z) {
    R.X = X;
    R.Y = Y;
    R.Z = Z;
    return 0;
  }

 private:
  Element m_a{};
  Element m_work[13]{};
  Point m_negated{};
};

namespace eccp256 {

// r = product mod p for a product of two elements (eight words).
inline void reduceProduct(uint64_t r[4], const uint64_t product[8]) {
  uint32_t words[16], reduced[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    words[2 * i] = uint32_t(product[i]);
    words[2 * i + 1] = uint32_t(product[i] >> 32);
  }
  reduceSecp256r1Words(words, reduced);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) r[i] = reduced[2 * i] | (uint64_t(reduced[2 * i + 1]) << 32);
}

}  // namespace eccp256

inline int EccP256Field::mul(Element& r, const Element& x, const Element& y) {
  uint64_t product[8] = {};
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    uint64_t carry = 0;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const eccp256::u128 t = eccp256::u128(x.w[i]) * y.w[j] + product[i + j] + carry;
      product[i + j] = uint64_t(t);
      carry = uint64_t(t >> 64);
    }
    product[i + 4] = carry;
  }
  eccp256::reduceProduct(r.w, product);
  return 0;
}

// The cross products once, doubled, then the squares of the words.
inline int EccP256Field::sqr(Element& r, const Element& x) {
  uint64_t product[8] = {};
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    uint64_t carry = 0;
#pragma GCC unroll 3
    for (int j = i + 1; j < 4; ++j) {
      const eccp256::u128 t = eccp256::u128(x.w[i]) * x.w[j] + product[i + j] + carry;
      product[i + j] = uint64_t(t);
      carry = uint64_t(t >> 64);
    }
    product[i + 4] = carry;
  }
#pragma GCC unroll 7
  for (int i = 7; i > 0; --i) product[i] = (product[i] << 1) | (product[i - 1] >> 63);
  product[0] <<= 1;
  uint64_t carry = 0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const eccp256::u128 square = eccp256::u128(x.w[i]) * x.w[i];
    eccp256::u128 t = eccp256::u128(product[2 * i]) + uint64_t(square) + carry;
    product[2 * i] = uint64_t(t);
    t = eccp256::u128(product[2 * i + 1]) + uint64_t(square >> 64) + uint64_t(t >> 64);
    product[2 * i + 1] = uint64_t(t);
    carry = uint64_t(t >> 64);
  }
  eccp256::reduceProduct(r.w, product);
  return 0;
}

inline int EccP256Field::add(Element& r, const Element& x, const Element& y) {
  uint64_t sum[4], reduced[4];
  const uint64_t carry = eccp256::addWords(sum, x.w, y.w);
  const uint64_t borrow = eccp256::subWords(reduced, sum, eccp256::kP);
  // Keep the sum when it is below p: no carry out and a borrow from taking p away.
  const bool below = borrow > carry;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) r.w[i] = below ? sum[i] : reduced[i];
  return 0;
}

inline int EccP256Field::sub(Element& r, const Element& x, const Element& y) {
  uint64_t diff[4], p[4];
  // A negative difference gets p added back.
  eccp256::maskedP(p, 0 - eccp256::subWords(diff, x.w, y.w));
  eccp256::addWords(r.w, diff, p);
  return 0;
}

inline int EccP256Field::negate(Element& r, const Element& x) {
  const Element zero{};
  return sub(r, zero, x);
}

inline int EccP256Field::half(Element& x) {
  uint64_t p[4];
  // An odd value gets p added first, so the shift divides exactly.
  eccp256::maskedP(p, 0 - (x.w[0] & 1));
  const uint64_t carry = eccp256::addWords(x.w, x.w, p);
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) x.w[i] = (x.w[i] >> 1) | (x.w[i + 1] << 63);
  x.w[3] = (x.w[3] >> 1) | (carry << 63);
  return 0;
}
