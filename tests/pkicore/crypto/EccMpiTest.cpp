// EccMpi against OpenSSL's BIGNUM: every operation over one table of signed
// operands, with the output also the same object as an input.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <functional>
#include <string>
#include <vector>

#include "EccTestSupport.h"

using namespace ecctest;

namespace {

// Signed operands in hex: limb and carry boundaries, the P-256 prime and
// order, and wide random values.
const char* const kOperands[] = {
    "0",
    "1",
    "-1",
    "FFFFFFFF",
    "100000000",
    "-FFFFFFFFFFFFFFFF",
    "10000000000000000",
    "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",
    "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551",
    "-8000000000000000000000000000000000000000000000000000000000000000",
    "3A9F2C71D0E58B64A1F3C2E9D7B8604F1E2D3C4B5A69788796A5B4C3D2E1F0F1",
    "-5D1C2B3A49586776859493A2B1C0CFDEEDFC0B1A2938475665748392A1B0C0D0E1F20",
    "C0FFEE123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678",
};

using MpiOp = std::function<int(EccMpi&, const EccMpi&, const EccMpi&)>;
using BnOp = std::function<void(BIGNUM*, const BIGNUM*, const BIGNUM*)>;

// One binary operation with its OpenSSL counterpart; ours returns 0 on success.
struct BinaryCase {
  const char* name;
  MpiOp ours;
  BnOp oracle;
};

// Maps any int to −1, 0 or 1, because BN_cmp promises only a sign.
int signOf(int v) { return (v > 0) - (v < 0); }

BN_CTX* ctx() {
  static BN_CTX* c = BN_CTX_new();
  return c;
}

// The addAbs oracle adds the magnitudes of copies so a and b stay unchanged; −1 and FFFFFFFF give
// 100000000.
const BinaryCase kBinary[] = {
    {"add", EccMpi::add, [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { BN_add(r, a, b); }},
    {"sub", EccMpi::sub, [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { BN_sub(r, a, b); }},
    {"mul", EccMpi::mul,
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { BN_mul(r, a, b, ctx()); }},
    {"addAbs", EccMpi::addAbs,
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) {
       Bn x(BN_dup(a)), y(BN_dup(b));
       BN_set_negative(x.get(), 0);
       BN_set_negative(y.get(), 0);
       BN_add(r, x.get(), y.get());
     }},
};

// Runs op with X distinct, X = A, X = B and (for equal operands) X = A = B.
void checkAliasing(const BinaryCase& c, const char* hexA, const char* hexB) {
  // The expected value is taken once from OpenSSL and checked against every aliasing form.
  Bn a = bnFromHex(hexA), b = bnFromHex(hexB), want = newBn();
  c.oracle(want.get(), a.get(), b.get());
  const std::string expected = hexOf(want.get());
  EccMpi A, B, X;
  fromBn(A, a.get());
  fromBn(B, b.get());
  ASSERT_EQ(c.ours(X, A, B), 0);
  EXPECT_EQ(hexOf(X), expected) << c.name << " " << hexA << " " << hexB;
  EccMpi xa, xb;
  // xa starts as a copy of A, so the call reads its first operand from the object it writes.
  EccMpi::copy(xa, A);
  ASSERT_EQ(c.ours(xa, xa, B), 0);
  EXPECT_EQ(hexOf(xa), expected) << c.name << " X=A " << hexA << " " << hexB;
  EccMpi::copy(xb, B);
  ASSERT_EQ(c.ours(xb, A, xb), 0);
  EXPECT_EQ(hexOf(xb), expected) << c.name << " X=B " << hexA << " " << hexB;
  // X = A = B runs only on the diagonal, where both operand strings are the same.
  if (std::string(hexA) == hexB) {
    EccMpi x;
    EccMpi::copy(x, A);
    ASSERT_EQ(c.ours(x, x, x), 0);
    EXPECT_EQ(hexOf(x), expected) << c.name << " X=A=B " << hexA;
  }
}

}  // namespace

TEST(EccMpi, ArithmeticMatchesBignumWithAliasing) {
  // Every operation over every ordered pair of the 13 operands, 169 pairs each.
  for (const BinaryCase& c : kBinary) {
    for (const char* a : kOperands) {
      for (const char* b : kOperands) checkAliasing(c, a, b);
    }
  }
}

TEST(EccMpi, SubAbsMatchesBignum) {
  for (const char* hexA : kOperands) {
    for (const char* hexB : kOperands) {
      Bn a = bnFromHex(hexA), b = bnFromHex(hexB);
      // Magnitudes only.
      BN_set_negative(a.get(), 0);
      BN_set_negative(b.get(), 0);
      if (BN_cmp(a.get(), b.get()) < 0) continue;  // callers ensure abs(A) >= abs(B)
      Bn want = newBn();
      BN_sub(want.get(), a.get(), b.get());
      EccMpi A, B, X;
      fromBn(A, a.get());
      fromBn(B, b.get());
      ASSERT_EQ(EccMpi::subAbs(X, A, B), 0);
      EXPECT_EQ(hexOf(X), hexOf(want.get())) << hexA << " " << hexB;
      // A is overwritten here but is rebuilt from hexA on the next pass.
      ASSERT_EQ(EccMpi::subAbs(A, A, B), 0);
      EXPECT_EQ(hexOf(A), hexOf(want.get())) << "X=A " << hexA << " " << hexB;
    }
  }
}

TEST(EccMpi, ComparisonsMatchBignum) {
  for (const char* hexA : kOperands) {
    for (const char* hexB : kOperands) {
      Bn a = bnFromHex(hexA), b = bnFromHex(hexB);
      EccMpi A, B;
      fromBn(A, a.get());
      fromBn(B, b.get());
      // compare orders by signed value and compareAbs by magnitude: −1 against 0 gives −1 and 1.
      EXPECT_EQ(EccMpi::compare(A, B), signOf(BN_cmp(a.get(), b.get()))) << hexA << " " << hexB;
      EXPECT_EQ(EccMpi::compareAbs(A, B), signOf(BN_ucmp(a.get(), b.get()))) << hexA << " " << hexB;
    }
  }
}

// divide, mod, invMod and shiftRight for non-negative A and positive B.
TEST(EccMpi, DivisionMatchesBignum) {
  for (const char* hexA : kOperands) {
    for (const char* hexB : kOperands) {
      Bn a = bnFromHex(hexA), b = bnFromHex(hexB);
      BN_set_negative(a.get(), 0);
      BN_set_negative(b.get(), 0);
      // Zero divisors are skipped here; EdgeCases covers them.
      if (BN_is_zero(b.get())) continue;
      Bn q = newBn(), r = newBn();
      BN_div(q.get(), r.get(), a.get(), b.get(), ctx());
      EccMpi A, B, Q, R;
      fromBn(A, a.get());
      fromBn(B, b.get());
      // Quotient and remainder come back through pointers; EdgeCases passes null for an unwanted
      // quotient.
      ASSERT_EQ(EccMpi::divide(&Q, &R, A, B), 0);
      EXPECT_EQ(hexOf(Q), hexOf(q.get())) << hexA << " / " << hexB;
      EXPECT_EQ(hexOf(R), hexOf(r.get())) << hexA << " % " << hexB;
      EccMpi M;
      EccMpi::copy(M, A);
      ASSERT_EQ(EccMpi::mod(M, M, B), 0);
      EXPECT_EQ(hexOf(M), hexOf(r.get())) << hexA << " mod " << hexB;

      // BN_mod_inverse returns null and queues an error when no inverse exists; the error is
      // cleared so it does not reach later checks.
      Bn inverse(BN_mod_inverse(nullptr, a.get(), b.get(), ctx()));
      ERR_clear_error();
      EccMpi X;
      const int rc = EccMpi::invMod(X, A, B);
      // Ours must succeed only for a non-zero A whose OpenSSL inverse is non-zero. Otherwise
      // kNoInverse is expected, except modulo 1, whose result is not checked.
      if (inverse && !BN_is_zero(inverse.get()) && !BN_is_zero(a.get())) {
        ASSERT_EQ(rc, 0) << hexA << " ^-1 mod " << hexB;
        EXPECT_EQ(hexOf(X), hexOf(inverse.get())) << hexA << " ^-1 mod " << hexB;
      } else if (!BN_is_one(b.get())) {
        EXPECT_EQ(rc, EccMpi::kNoInverse) << hexA << " ^-1 mod " << hexB;
      }
    }
    // Shift counts around the 32-bit limb edges and beyond every operand's width; counts past the
    // width must leave 0.
    for (int k : {0, 1, 31, 32, 33, 64, 100, 255, 600}) {
      Bn a = bnFromHex(hexA), want = newBn();
      BN_set_negative(a.get(), 0);
      BN_rshift(want.get(), a.get(), k);
      EccMpi A;
      fromBn(A, a.get());
      ASSERT_EQ(EccMpi::shiftRight(A, uint32_t(k)), 0);
      EXPECT_EQ(hexOf(A), hexOf(want.get())) << hexA << " >> " << k;
    }
  }
}

// A negative A reduces into 0 to N - 1; an exact negative multiple gives 0.
TEST(EccMpi, ModOfNegativeValues) {
  for (const char* hexA : kOperands) {
    for (const char* hexN : {"7", "FFFFFFFF", "10000000000000000",
                             "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551"}) {
      Bn a = bnFromHex(hexA), n = bnFromHex(hexN), want = newBn();
      // Forces a negative sign, so each operand's magnitude is also tested as a negative value.
      BN_set_negative(a.get(), 1);
      // BN_nnmod gives the non-negative remainder: −1 mod 7 = 6.
      BN_nnmod(want.get(), a.get(), n.get(), ctx());
      EccMpi A, N, R;
      fromBn(A, a.get());
      fromBn(N, n.get());
      ASSERT_EQ(EccMpi::mod(R, A, N), 0);
      EXPECT_EQ(hexOf(R), hexOf(want.get())) << "-" << hexA << " mod " << hexN;
    }
  }
  EccMpi A, N, R;
  EccMpi::setInt(N, 7);
  EccMpi::setInt(A, 21);
  EccMpi zero;
  // 0 − 21 makes A = −21, an exact negative multiple of 7.
  EccMpi::sub(A, zero, A);
  ASSERT_EQ(EccMpi::mod(R, A, N), 0);
  EXPECT_TRUE(R.isZero());
}

TEST(EccMpi, EdgeCases) {
  // A leading zero byte changes nothing; one zero byte is the value 0 in one limb.
  uint8_t bytes[33] = {0};
  for (int i = 1; i < 33; ++i) bytes[i] = uint8_t(0xA0 + i);
  EccMpi x, y;
  // 33 bytes with a leading zero must equal the trailing 32 bytes read alone.
  EccMpi::readBinary(x, bytes, 33);
  EccMpi::readBinary(y, bytes + 1, 32);
  EXPECT_EQ(EccMpi::compare(x, y), 0);
  EccMpi single;
  EccMpi::readBinary(single, bytes, 1);
  EXPECT_TRUE(single.isZero());
  // A single zero byte still takes one limb of capacity.
  EXPECT_EQ(single.capacity(), 1u);

  // The carry out of the top limb grows the value, spare capacity or not.
  const uint8_t max64[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (uint32_t spare : {0u, 4u}) {
    EccMpi a, one, sum;
    EccMpi::readBinary(a, max64, 8);
    // Runs once with capacity exactly two limbs and once with four spare, so 2^64 − 1 + 1 must
    // reach a third limb either way.
    EccMpi::grow(a, 2 + spare);
    EccMpi::setInt(one, 1);
    ASSERT_EQ(EccMpi::addAbs(sum, a, one), 0);
    EXPECT_EQ(sum.usedLength(), 3u);
    EXPECT_EQ(hexOf(sum), "010000000000000000");
  }

  // Equal values subtract to +0; zeros of either sign compare equal.
  EccMpi a, b, d, zero;
  EccMpi::setInt(a, 5);
  EccMpi::setInt(b, 5);
  // 5 − 5 must give zero with sign +1, while −5 · 0 below gives zero with sign −1; compare must
  // treat both as equal.
  EccMpi::sub(d, a, b);
  EXPECT_TRUE(d.isZero());
  EXPECT_EQ(d.sign(), 1);
  EccMpi minusA, minusZero;
  EccMpi::sub(minusA, zero, a);
  EccMpi::mul(minusZero, minusA, zero);
  EXPECT_EQ(minusZero.sign(), -1);
  EXPECT_EQ(EccMpi::compare(minusZero, zero), 0);
  EXPECT_EQ(EccMpi::compareInt(zero, 0), 0);
  EXPECT_EQ(EccMpi::compareInt(zero, 1), -1);

  // Shifting past the capacity leaves 0.
  EccMpi::setInt(a, 0xFFFFFFFF);
  // 32 bits per limb times the capacity shifts out every bit.
  EccMpi::shiftRight(a, 32 * a.capacity());
  EXPECT_TRUE(a.isZero());

  // Division and reduction by zero or a non-positive modulus.
  EccMpi q, r, n;
  EccMpi::setInt(a, 9);
  EXPECT_EQ(EccMpi::divide(&q, &r, a, zero), EccMpi::kBadDivisor);
  EXPECT_EQ(EccMpi::mod(r, a, zero), EccMpi::kBadDivisor);
  // A negative modulus is refused like zero.
  EXPECT_EQ(EccMpi::mod(r, a, minusA), EccMpi::kBadDivisor);
  // 9 divided by 9 with no quotient pointer must leave remainder 0.
  EXPECT_EQ(EccMpi::divide(nullptr, &r, a, a), 0);
  EXPECT_TRUE(r.isZero());

  // 2 has no inverse modulo 4; 3^-1 mod 7 = 5; 0 has none.
  EccMpi::setInt(a, 2);
  EccMpi::setInt(n, 4);
  // gcd(2, 4) = 2, so there is no inverse; 3 · 5 = 15 = 2 · 7 + 1, so 5 is 3's inverse modulo 7.
  EXPECT_EQ(EccMpi::invMod(r, a, n), EccMpi::kNoInverse);
  EccMpi::setInt(a, 3);
  EccMpi::setInt(n, 7);
  ASSERT_EQ(EccMpi::invMod(r, a, n), 0);
  EXPECT_EQ(EccMpi::compareInt(r, 5), 0);
  EXPECT_EQ(EccMpi::invMod(r, zero, n), EccMpi::kNoInverse);
}

// Lehmer's steps against BN_mod_inverse on random operands and moduli of
// several sizes, prime and composite.
TEST(EccMpi, InverseOfRandomValuesMatchesBignum) {
  for (int bits : {33, 64, 95, 256, 257, 521}) {
    for (int i = 0; i < 40; ++i) {
      Bn n = newBn(), a = newBn();
      // Moduli are odd with the top bit set; operands are up to 40 bits wider than the modulus, so
      // invMod must also handle A > N.
      BN_rand(n.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
      BN_rand(a.get(), bits + (i % 3) * 20, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
      // Zero operands are skipped.
      if (BN_is_zero(a.get())) continue;
      Bn inverse(BN_mod_inverse(nullptr, a.get(), n.get(), ctx()));
      ERR_clear_error();
      EccMpi A, N, X;
      fromBn(A, a.get());
      fromBn(N, n.get());
      const int rc = EccMpi::invMod(X, A, N);
      // A random odd modulus may share a factor with a, so both outcomes occur, and ours must
      // agree with OpenSSL on which one applies.
      if (inverse) {
        ASSERT_EQ(rc, 0) << hexOf(a.get()) << " mod " << hexOf(n.get());
        EXPECT_EQ(hexOf(X), hexOf(inverse.get())) << hexOf(a.get()) << " mod " << hexOf(n.get());
      } else {
        EXPECT_EQ(rc, EccMpi::kNoInverse) << hexOf(a.get()) << " mod " << hexOf(n.get());
      }
    }
  }
}
