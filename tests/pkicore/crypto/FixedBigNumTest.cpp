// FixedBigNum against OpenSSL's BIGNUM over one table of operand shapes.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "crypto/FixedBigNum.h"

namespace {

using cryptotest::Bytes;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// BN_free serves as the deleter, so each BIGNUM is freed when its pointer goes out of scope.
BnPtr newBn() { return BnPtr(BN_new(), &BN_free); }

BnPtr toBn(const FixedBigNum& a) {
  // Allocates four octets per word, and at least four for zero. BN_bin2bn reads the buffer as
  // big-endian, so the comparisons depend on bnToOctets writing it in that order.
  Bytes octets(size_t(a.top > 0 ? a.top : 1) * 4);
  bnToOctets(a, octets.data(), octets.size());
  BnPtr bn(BN_bin2bn(octets.data(), int(octets.size()), nullptr), &BN_free);
  // OpenSSL ignores the negative flag on zero, so a FixedBigNum with sign set and value 0 still
  // prints as "0".
  BN_set_negative(bn.get(), a.sign);
  return bn;
}

// Comparing hex strings makes a mismatch print both values. OpenSSL marks negative values with a
// leading '-'.
std::string hexOf(const BIGNUM* bn) {
  char* hex = BN_bn2hex(bn);
  std::string s(hex);
  OPENSSL_free(hex);
  return s;
}

std::string hexOf(const FixedBigNum& a) { return hexOf(toBn(a).get()); }

// A number of `words` words shaped as the table names.
enum class Shape { Random, AllOnes, TopBitOnly, LowOne };

FixedBigNum make(std::mt19937& rng, int words, Shape shape) {
  FixedBigNum a{};
  a.top = words;
  for (int i = 0; i < words; ++i) {
    switch (shape) {
      case Shape::Random:
        a.words[i] = uint32_t(rng());
        break;
      case Shape::AllOnes:
        a.words[i] = 0xFFFFFFFFu;
        break;
      case Shape::TopBitOnly:
        a.words[i] = 0;
        break;
      case Shape::LowOne:
        a.words[i] = i == 0 ? 1 : uint32_t(rng());
        break;
    }
  }
  // TopBitOnly becomes 2^(32·words − 1). For one word, LowOne's low 1 is overwritten, giving
  // 0x80000000, which is even.
  if (shape == Shape::TopBitOnly || shape == Shape::LowOne) a.words[words - 1] = 0x80000000u;
  // Only a Random or AllOnes top word can reach here as 0, and it is forced to 1 so top stays
  // exact.
  if (a.words[words - 1] == 0) a.words[words - 1] = 1;
  return a;
}

struct Operands {
  int aWords, bWords;
  Shape aShape, bShape;
};

const Operands kOperands[] = {
    {1, 1, Shape::Random, Shape::Random},         {2, 1, Shape::AllOnes, Shape::AllOnes},
    {3, 2, Shape::Random, Shape::TopBitOnly},     {7, 7, Shape::AllOnes, Shape::Random},
    {8, 3, Shape::Random, Shape::AllOnes},        {9, 8, Shape::TopBitOnly, Shape::Random},
    {33, 17, Shape::Random, Shape::LowOne},       {64, 64, Shape::Random, Shape::Random},
    {65, 64, Shape::AllOnes, Shape::TopBitOnly},  {128, 64, Shape::Random, Shape::LowOne},
    {150, 150, Shape::Random, Shape::Random},     {150, 1, Shape::AllOnes, Shape::Random},
    {140, 70, Shape::TopBitOnly, Shape::AllOnes},
};

TEST(FixedBigNum, ArithmeticMatchesOpenSsl) {
  std::mt19937 rng(7);
  BnPtr expected = newBn(), rem = newBn();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  for (const Operands& o : kOperands) {
    SCOPED_TRACE(std::to_string(o.aWords) + "x" + std::to_string(o.bWords));
    const FixedBigNum a = make(rng, o.aWords, o.aShape), b = make(rng, o.bWords, o.bShape);
    const BnPtr A = toBn(a), B = toBn(b);
    FixedBigNum out{}, q{}, r{};

    // bnMul and bnSqr return 1 on success and 0 when the result would not fit.
    ASSERT_EQ(bnMul(out, a, b), 1);
    BN_mul(expected.get(), A.get(), B.get(), ctx.get());
    EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "mul";
    ASSERT_EQ(bnSqr(out, a), 1);
    BN_sqr(expected.get(), A.get(), ctx.get());
    EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "sqr";

    bnAdd(out, a, b);
    BN_add(expected.get(), A.get(), B.get());
    EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "add";
    // b − a is negative in most rows, so the signed paths of sub and then add are exercised.
    bnSub(out, b, a);
    BN_sub(expected.get(), B.get(), A.get());
    EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "sub";
    // Copied so the output of the next bnAdd is a separate object from its inputs.
    FixedBigNum negative = out;
    bnAdd(out, negative, a);  // (b - a) + a
    EXPECT_EQ(hexOf(out), hexOf(B.get())) << "signed add";

    bnXor(out, a, b);
    // Only a's words are checked; b's words above its top count as zero.
    for (int i = 0; i < o.aWords; ++i) {
      EXPECT_EQ(out.words[i], a.words[i] ^ (i < b.top ? b.words[i] : 0)) << "xor word " << i;
    }

    for (int bits : {0, 1, 31, 32, 33, 95}) {
      // Skips shifts whose result could exceed kWords words, for example 150 words shifted by 95
      // bits needs 153.
      if (o.aWords + bits / 32 + 1 > FixedBigNum::kWords) continue;
      ASSERT_EQ(bnShiftLeft(out, a, bits), 1);
      BN_lshift(expected.get(), A.get(), bits);
      EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "shl " << bits;
      bnShiftRight(out, a, bits);
      BN_rshift(expected.get(), A.get(), bits);
      EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "shr " << bits;
    }

    // A dividend with the divisor's top word just under it: quotient words of
    // all ones and corrections both occur in these shapes.
    FixedBigNum dividend{};
    ASSERT_EQ(bnMul(dividend, a, b), 1);
    // dividend = a·b + a = a·(b + 1), so the quotient is a + ⌊a/b⌋ and the remainder is a mod b.
    // The add writes into its own input.
    bnAddMagnitude(dividend, dividend, a);
    ASSERT_EQ(bnDivMod(&q, &r, dividend, b), 1);
    const BnPtr D = toBn(dividend);
    BN_div(expected.get(), rem.get(), D.get(), B.get(), ctx.get());
    EXPECT_EQ(hexOf(q), hexOf(expected.get())) << "quotient";
    EXPECT_EQ(hexOf(r), hexOf(rem.get())) << "remainder";
    bnDecrement(out, a);
    BN_copy(expected.get(), A.get());
    BN_sub_word(expected.get(), 1);
    EXPECT_EQ(hexOf(out), hexOf(expected.get())) << "decrement";
  }
}

// Takes words least significant first, and top becomes their count. Callers must keep the last
// word nonzero, since nothing normalises it.
FixedBigNum fromWords(std::initializer_list<uint32_t> littleEndian) {
  FixedBigNum a{};
  for (uint32_t w : littleEndian) a.words[a.top++] = w;
  return a;
}

// Division shapes that take Algorithm D's rare branches: a quotient estimate
// of 2^32 - 1 (top words equal) and the add-back after an estimate one too large.
TEST(FixedBigNum, DivisionCorrectionPaths) {
  struct Case {
    FixedBigNum u, v;
  };
  const Case cases[] = {
      {fromWords({3, 0, 0x80000000u}), fromWords({1, 0, 0x20000000u})},
      {fromWords({0, 0xFFFE, 0x8000}), fromWords({0xFFFF, 0, 0x8000})},
      {fromWords({0, 0, 0x80000000u, 0x7FFFFFFFu}), fromWords({1, 0, 0x80000000u})},
      {fromWords({0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x80000000u}),
       fromWords({0xFFFFFFFFu, 0x80000000u, 0x80000000u})},
      {fromWords({5, 0, 0x80000000u}), fromWords({0xFFFFFFFFu, 0x80000000u})},
  };
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  BnPtr q = newBn(), r = newBn();
  for (const Case& c : cases) {
    // remainder starts as u and is both the dividend and the remainder output.
    FixedBigNum quotient{}, remainder = c.u;
    ASSERT_EQ(bnDivMod(&quotient, &remainder, remainder, c.v), 1);  // remainder aliases
    // OpenSSL divides c.u, not remainder, because remainder has already been overwritten.
    BN_div(q.get(), r.get(), toBn(c.u).get(), toBn(c.v).get(), ctx.get());
    EXPECT_EQ(hexOf(quotient), hexOf(q.get()));
    EXPECT_EQ(hexOf(remainder), hexOf(r.get()));
  }
}

TEST(FixedBigNum, EdgeCases) {
  FixedBigNum zero{}, one{}, out{}, q{}, r{};
  const uint8_t zeros[4] = {};
  // All-zero octets normalise to top 0.
  ASSERT_EQ(bnFromOctets(zero, zeros, 4), 1);
  EXPECT_EQ(zero.top, 0);
  bnSetWord(one, 1);
  EXPECT_GT(bnCompareMagnitude(one, zero), 0);
  FixedBigNum zeroTopOne{};
  bnSetWord(zeroTopOne, 0);
  // A zero from bnSetWord must compare equal to the zero read from octets, whatever its top.
  EXPECT_EQ(bnCompareMagnitude(zero, zeroTopOne), 0);

  bnXor(out, one, one);
  // xor of equal values keeps top 1 with a zero word rather than normalising to 0.
  EXPECT_EQ(out.top, 1);
  EXPECT_EQ(out.words[0], 0u);

  // A dividend smaller than the divisor is the remainder; a zero divisor writes nothing.
  FixedBigNum seven{};
  bnSetWord(seven, 7);
  // 1 / 7 gives q = 0 and r = 1.
  ASSERT_EQ(bnDivMod(&q, &r, one, seven), 1);
  EXPECT_TRUE(bnIsZero(q));
  EXPECT_EQ(r.words[0], 1u);
  // 99 is a marker that shows whether the zero-divisor call wrote to q.
  q.words[0] = 99;
  EXPECT_EQ(bnDivMod(&q, &r, seven, zero), 0);
  EXPECT_EQ(q.words[0], 99u);

  // Negative values: remainder takes the dividend's sign, the non-negative one m is added.
  FixedBigNum minusSeven = seven, three{};
  minusSeven.sign = 1;
  bnSetWord(three, 3);
  // −7 / 3 truncates to q = −2 and r = −1; bnNonNegMod then gives −1 + 3 = 2.
  ASSERT_EQ(bnDivMod(&q, &r, minusSeven, three), 1);
  EXPECT_EQ(r.sign, 1);
  EXPECT_EQ(r.words[0], 1u);
  bnNonNegMod(out, minusSeven, three);
  EXPECT_EQ(out.sign, 0);
  EXPECT_EQ(out.words[0], 2u);

  // Capacity: refused before anything is written.
  const Bytes tooLong(FixedBigNum::kMaxOctets + 1, 0x01);
  // top = 5 is a marker that the refused read must leave in place.
  out.top = 5;
  EXPECT_EQ(bnFromOctets(out, tooLong.data(), tooLong.size()), 0);
  EXPECT_EQ(out.top, 5);
  std::mt19937 rng(3);
  // A 151 × 150 product, a 151-word square and a shift of 150 words by 4832 bits all exceed
  // capacity and return 0.
  const FixedBigNum big = make(rng, 151, Shape::Random), other = make(rng, 150, Shape::Random);
  EXPECT_EQ(bnMul(out, big, other), 0);
  EXPECT_EQ(bnSqr(out, big), 0);
  EXPECT_EQ(bnShiftLeft(out, other, 150 * 32 + 32), 0);
}

TEST(FixedBigNum, ModInverseMatchesOpenSsl) {
  std::mt19937 rng(11);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  BnPtr expected = newBn();
  for (int words : {1, 2, 17, 64}) {
    // m is odd except for one word, where make yields 0x80000000. BN_mod_inverse returns NULL
    // exactly when no inverse exists, which decides the expected result.
    const FixedBigNum m = make(rng, words, Shape::LowOne), a = make(rng, words, Shape::Random);
    FixedBigNum out{};
    const int result = bnModInverse(out, a, m);
    if (BN_mod_inverse(expected.get(), toBn(a).get(), toBn(m).get(), ctx.get()) != nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(hexOf(out), hexOf(expected.get()));
    } else {
      EXPECT_EQ(result, -1);
    }
  }
  FixedBigNum six{}, nine{}, out{};
  bnSetWord(six, 6);
  bnSetWord(nine, 9);
  // gcd(6, 9) = 3, so there is no inverse; out is cleared to zero.
  EXPECT_EQ(bnModInverse(out, six, nine), -1);
  EXPECT_TRUE(bnIsZero(out));
  six.sign = 1;
  out.words[0] = 5;
  EXPECT_EQ(bnModInverse(out, six, nine), -1);
  EXPECT_EQ(out.words[0], 5u);
}

// Each modulus shape takes one reduction path: 64-bit Montgomery limbs (even
// word count, top bit set, odd), 32-bit Montgomery words (odd word count),
// and division (bit length not a multiple of 32, or even).
TEST(FixedBigNum, ModExpMatchesOpenSsl) {
  struct Modulus {
    int words;
    Shape shape;
    bool makeEven, clearTopBit;
  };
  const Modulus moduli[] = {
      {64, Shape::LowOne, false, false},  {33, Shape::LowOne, false, false},
      {128, Shape::LowOne, false, false}, {64, Shape::LowOne, false, true},
      {64, Shape::LowOne, true, false},   {1, Shape::LowOne, false, false},
      {2, Shape::AllOnes, false, false},
  };
  std::mt19937 rng(5);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  BnPtr expected = newBn();
  for (const Modulus& shape : moduli) {
    FixedBigNum m = make(rng, shape.words, shape.shape);
    if (shape.makeEven) m.words[0] &= ~1u;
    // Sets the top word to 0x7FFFFFFF, clearing the top bit while keeping the word count.
    if (shape.clearTopBit) m.words[shape.words - 1] = 0x7FFFFFFFu;
    // Base above the modulus with the same word count, and a small base.
    FixedBigNum bases[2] = {make(rng, shape.words, Shape::AllOnes), {}};
    bnSetWord(bases[1], 2);
    FixedBigNum exponents[6] = {};
    // Exponent 0 must give 1 for every modulus in the table, since each is above 1.
    bnSetWord(exponents[0], 0);
    bnSetWord(exponents[1], 65537);
    bnSetWord(exponents[2], 0x1FFFF);  // 17 bits: window 1
    bnSetWord(exponents[3], 0x3FFFF);  // 18 bits: window 3
    exponents[4] = make(rng, 8, Shape::Random);
    exponents[5] = make(rng, shape.words, Shape::Random);
    for (const FixedBigNum& base : bases) {
      for (const FixedBigNum& e : exponents) {
        FixedBigNum out{};
        ASSERT_EQ(bnModExp(out, base, e, m), 1);
        BN_mod_exp(expected.get(), toBn(base).get(), toBn(e).get(), toBn(m).get(), ctx.get());
        EXPECT_EQ(hexOf(out), hexOf(expected.get()))
            << shape.words << " words, exponent bits " << bnNumBits(e);
      }
    }
  }
  FixedBigNum one{}, zero{}, seven{}, out{};
  bnSetWord(one, 1);
  bnSetWord(zero, 0);
  bnSetWord(seven, 7);
  // Modulo 1, even 7^0 reduces to 0.
  ASSERT_EQ(bnModExp(out, seven, zero, one), 1);
  EXPECT_TRUE(bnIsZero(out));
  ASSERT_EQ(bnModExp(out, seven, zero, seven), 1);
  EXPECT_EQ(out.words[0], 1u);
  // Returns 0 for a zero modulus, a 129-word modulus (128 words passed in the table) and a base
  // wider than the modulus.
  EXPECT_EQ(bnModExp(out, seven, seven, zero), 0);
  const FixedBigNum tooWide = make(rng, 129, Shape::LowOne);
  EXPECT_EQ(bnModExp(out, seven, seven, tooWide), 0);
  const FixedBigNum wideBase = make(rng, 3, Shape::Random);
  EXPECT_EQ(bnModExp(out, wideBase, seven, make(rng, 2, Shape::LowOne)), 0);
}

// A product shorter than the modulus still takes every reduction step.
TEST(FixedBigNum, MontgomeryReductionOfShortValue) {
  std::mt19937 rng(9);
  MontContext ctx{};
  // A four-word LowOne modulus is odd with its top bit set, so ri = 128 and R = 2^128.
  ctx.N = make(rng, 4, Shape::LowOne);
  ctx.ri = bnNumBits(ctx.N);
  FixedBigNum e{}, scratch{};
  bnSetWord(e, 1);
  bnModExpMont(scratch, e, e, ctx.N, ctx);  // fills n' for this N
  FixedBigNum t{}, out{};
  bnSetWord(t, 5);
  // 5 is much shorter than N. Montgomery reduction gives out = 5·R⁻¹ mod N.
  bnFromMontgomery(out, t, ctx);
  // out x R = 5 mod N.
  FixedBigNum wide{}, check{};
  // Shifting by ri multiplies by R, so reducing mod N must give back 5.
  bnShiftLeft(wide, out, ctx.ri);
  bnNonNegMod(check, wide, ctx.N);
  EXPECT_EQ(check.top, 1);
  EXPECT_EQ(check.words[0], 5u);
}

}  // namespace
