// ML-DSA pieces whose boundaries the signature vectors reach only indirectly.
#include <gtest/gtest.h>

#include "crypto/AsymmMLDSA.h"
#include "crypto/AsymmMLDSA_poly.h"
#include "crypto/AsymmMLDSA_rounding.h"

namespace {

using mldsa::kQ;

// For each parameter set, bound is gamma1 - beta; chknorm must stay false at |coefficient| = bound
// - 1 and become true at exactly bound, for both signs.
TEST(Mldsa, NormCheckRejectsExactlyTheBound) {
  AsymmMLDSA_poly poly;
  for (const auto* p : {&mldsa::kMLDSA44, &mldsa::kMLDSA65, &mldsa::kMLDSA87}) {
    const int32_t bound = p->gamma1 - p->beta;
    for (int32_t sign : {1, -1}) {
      mldsa::Poly z{};
      z.coeffs[200] = sign * (bound - 1);
      EXPECT_FALSE(poly.chknorm(z, bound)) << bound;
      z.coeffs[200] = sign * bound;
      EXPECT_TRUE(poly.chknorm(z, bound)) << bound;
    }
  }
}

TEST(Mldsa, DecomposeAndUseHintAtTheEdges) {
  AsymmMLDSA_rounding rounding;
  // gamma2 for the two families: (q - 1)/88 and (q - 1)/32. The cases show r1 ranging over 0..43
  // for g44.
  const int32_t g44 = (kQ - 1) / 88, g65 = (kQ - 1) / 32;
  struct Case {
    int32_t gamma2, a, r1, r0;
  } cases[] = {
      {g44, 0, 0, 0},           {g44, g44, 0, g44},           {g44, g44 + 1, 1, -g44 + 1},
      {g44, 87 * g44, 43, g44}, {g44, 87 * g44 + 1, 0, -g44},  // a - r0 = q - 1 wraps to r1 = 0
      {g44, kQ - 1, 0, -1},     {g65, 31 * g65 + 1, 0, -g65}, {g65, kQ - 1, 0, -1},
  };
  // Each case pins both the returned high part r1 and the low part r0 written through the pointer.
  for (const auto& c : cases) {
    int32_t r0 = 0;
    EXPECT_EQ(rounding.decompose(&r0, c.a, c.gamma2), c.r1) << c.a;
    EXPECT_EQ(r0, c.r0) << c.a;
  }
  // The high part wraps around in both directions.
  EXPECT_EQ(rounding.useHint(87 * g44, 1, g44), 0);
  EXPECT_EQ(rounding.useHint(g44 - 1 + 1, 1, g44), 1);
  EXPECT_EQ(rounding.useHint(1, 0, g44), 0);
  // q - 1 decomposes to r1 = 0 with r0 = -1, so the hint steps r1 down and it wraps to the top
  // value: 43 for g44 and 15 for g65.
  EXPECT_EQ(rounding.useHint(kQ - 1, 1, g44), 43);
  EXPECT_EQ(rounding.useHint(kQ - 1, 1, g65), 15);
}

TEST(Mldsa, RejectsWrongLengthsAndMissingInput) {
  AsymmMLDSA verifier;
  const uint8_t prefix[2] = {0, 0};
  std::vector<uint8_t> sig(4627), pk(2592);
  EXPECT_EQ(verifier.verify44(sig.data(), 2419, nullptr, 0, prefix, pk.data(), 1312), -1);
  EXPECT_EQ(verifier.verify44(sig.data(), 2420, nullptr, 0, prefix, pk.data(), 1313), -1);
  EXPECT_EQ(verifier.verify65(sig.data(), 3310, nullptr, 0, prefix, pk.data(), 1952), -1);
  EXPECT_EQ(verifier.verify87(sig.data(), 4627, nullptr, 0, prefix, pk.data(), 2591), -1);
  EXPECT_EQ(verifier.verify87(nullptr, 4627, nullptr, 0, prefix, pk.data(), 2592), -1);
  // Well-formed lengths, all-zero content: decodes, then fails the challenge.
  EXPECT_EQ(verifier.verify87(sig.data(), 4627, nullptr, 0, prefix, pk.data(), 2592), -1);
}

}  // namespace
