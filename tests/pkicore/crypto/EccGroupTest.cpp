// The named-curve table, the fast reductions and the point arithmetic against
// OpenSSL's EC_GROUP and EC_POINT.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EccTestSupport.h"
#include "crypto/EccGroup.h"
#include "crypto/NamedCurve.h"

using namespace ecctest;

namespace {

// Deleters that free OpenSSL groups and points with OpenSSL's own functions when their unique_ptr
// is destroyed.
struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using SslGroup = std::unique_ptr<EC_GROUP, GroupFree>;
using SslPoint = std::unique_ptr<EC_POINT, PointFree>;

// One BN_CTX, created on first use, shared by every call in this file and never freed.
BN_CTX* ctx() {
  static BN_CTX* c = BN_CTX_new();
  return c;
}

// These two names map to their X9.62 NIDs explicitly; any other name goes through OBJ_txt2nid,
// which gives NID_undef for a name OpenSSL does not know.
int nidOf(const std::string& name) {
  if (name == "secp192r1") return NID_X9_62_prime192v1;
  if (name == "secp256r1") return NID_X9_62_prime256v1;
  return OBJ_txt2nid(name.c_str());
}

// Throws for a name missing from our table, so the test fails instead of using another curve.
const NamedCurve& curveNamed(const std::string& name) {
  for (const NamedCurve& c : NamedCurve::kTable) {
    if (name == c.name) return c;
  }
  throw std::runtime_error("no curve " + name);
}

// The value's bytes are read as an unsigned big-endian number.
Bn bnOf(const NamedCurve::Value& v) { return Bn(BN_bin2bn(v.bytes, int(v.length), nullptr)); }

// The affine point of P as "X,Y", or "infinity".
std::string affineText(EccGroup& group, const EccPoint& P) {
  // Infinity is handled first because normalize returns an error for it. Other points are
  // normalized to affine X and Y, so our Jacobian results compare as text with OpenSSL's affine
  // ones.
  if (P.isInfinity()) return "infinity";
  EccPoint A;
  EXPECT_EQ(group.normalize(A, P), 0);
  return hexOf(A.X) + "," + hexOf(A.Y);
}

std::string affineText(const EC_GROUP* group, const EC_POINT* P) {
  if (EC_POINT_is_at_infinity(group, P)) return "infinity";
  Bn x = newBn(), y = newBn();
  EC_POINT_get_affine_coordinates(group, P, x.get(), y.get(), ctx());
  return hexOf(x.get()) + "," + hexOf(y.get());
}

// Copies OpenSSL's affine coordinates and sets Z to 1, giving an affine EccPoint.
void toEccPoint(const EC_GROUP* group, const EC_POINT* P, EccPoint& out) {
  Bn x = newBn(), y = newBn();
  EC_POINT_get_affine_coordinates(group, P, x.get(), y.get(), ctx());
  fromBn(out.X, x.get());
  fromBn(out.Y, y.get());
  EccMpi::setInt(out.Z, 1);
}

// k G by OpenSSL.
SslPoint sslMul(const EC_GROUP* group, const BIGNUM* k) {
  // The two null arguments leave out the second point term, so only k times the generator is
  // computed.
  SslPoint p(EC_POINT_new(group));
  EC_POINT_mul(group, p.get(), k, nullptr, nullptr, ctx());
  return p;
}

// A curve under test: ours and OpenSSL's, with G, -G and a random point Q.
struct CurvePair {
  // ssl is built in the initialiser list. ours is loaded in the body under EXPECT, so a load
  // failure is reported but construction goes on. Q is k G for a random k in [0, n), and minusG is
  // the inverted generator; both are also converted into our form.
  explicit CurvePair(const char* name) : ssl(EC_GROUP_new_by_curve_name(nidOf(name))) {
    EXPECT_EQ(ours.load(curveNamed(name)), 0);
    Bn k = newBn();
    BN_rand_range(k.get(), EC_GROUP_get0_order(ssl.get()));
    sslQ = sslMul(ssl.get(), k.get());
    toEccPoint(ssl.get(), sslQ.get(), Q);
    sslMinusG.reset(EC_POINT_dup(EC_GROUP_get0_generator(ssl.get()), ssl.get()));
    EC_POINT_invert(ssl.get(), sslMinusG.get(), ctx());
    toEccPoint(ssl.get(), sslMinusG.get(), minusG);
  }
  EccGroup ours;
  SslGroup ssl;
  EccPoint Q, minusG;
  SslPoint sslQ, sslMinusG;
};

// The arithmetic tests loop over these curves, which have different sizes and parameter kinds.
const char* const kArithmeticCurves[] = {"secp256r1", "secp256k1", "brainpoolP256r1",
                                         "secp384r1", "secp521r1", "secp160r2"};

}  // namespace

TEST(NamedCurve, TableMatchesOpenSsl) {
  // Every table entry is checked against OpenSSL's parameters for the same curve name.
  for (const NamedCurve& c : NamedCurve::kTable) {
    SCOPED_TRACE(c.name);
    SslGroup g(EC_GROUP_new_by_curve_name(nidOf(c.name)));
    ASSERT_TRUE(g);
    Bn p = newBn(), a = newBn(), b = newBn(), x = newBn(), y = newBn();
    EC_GROUP_get_curve(g.get(), p.get(), a.get(), b.get(), ctx());
    EC_POINT_get_affine_coordinates(g.get(), EC_GROUP_get0_generator(g.get()), x.get(), y.get(),
                                    ctx());
    EXPECT_EQ(BN_cmp(bnOf(c.p).get(), p.get()), 0);
    EXPECT_EQ(BN_cmp(bnOf(c.a).get(), a.get()), 0);
    EXPECT_EQ(BN_cmp(bnOf(c.b).get(), b.get()), 0);
    EXPECT_EQ(BN_cmp(bnOf(c.Gx).get(), x.get()), 0);
    EXPECT_EQ(BN_cmp(bnOf(c.Gy).get(), y.get()), 0);
    EXPECT_EQ(BN_cmp(bnOf(c.n).get(), EC_GROUP_get0_order(g.get())), 0);
    // The cofactor is compared as a single machine word.
    EXPECT_EQ(BN_get_word(EC_GROUP_get0_cofactor(g.get())), static_cast<BN_ULONG>(c.cofactor));
    const ASN1_OBJECT* oid = OBJ_nid2obj(nidOf(c.name));
    // The stored OID bytes must match OpenSSL's encoding in both length and content.
    ASSERT_EQ(OBJ_length(oid), c.oidLength);
    EXPECT_EQ(std::memcmp(OBJ_get0_data(oid), c.oid, c.oidLength), 0);
    // a, b and G have p's length; n its own published one.
    EXPECT_EQ(c.a.length, c.p.length);
    EXPECT_EQ(c.Gy.length, c.p.length);
    // n's stored length must equal the minimal byte length of OpenSSL's order.
    EXPECT_EQ(c.n.length, size_t(BN_num_bytes(EC_GROUP_get0_order(g.get()))));

    EccGroup group;
    ASSERT_EQ(group.load(c), 0);
    EXPECT_EQ(group.kind(), c.kind);
    // The loaded group must use the reduction routine the table names for it.
    EXPECT_EQ(group.reduceRoutine(), c.reduce);
    EXPECT_EQ(EccMpi::compareInt(group.G().Z, 1), 0);
    EXPECT_EQ(group.checkOnCurve(group.G()), 0);
    if (c.kind == EccGroup::kKindAZero) {
      EXPECT_TRUE(BN_is_zero(a.get()));
    }
    // For the a = -3 kind, a + 3 must equal p, that is a = p − 3.
    if (c.kind == EccGroup::kKindAMinusThree) {
      BN_add_word(a.get(), 3);
      EXPECT_EQ(BN_cmp(a.get(), p.get()), 0);
    }
    // n G is the point at infinity.
    EccPoint R;
    EccMpi zero;
    // With u2 = 0 this is n G alone, which must be the point at infinity.
    ASSERT_EQ(group.mulAdd(R, group.n(), group.G(), zero, group.G()), 0);
    EXPECT_TRUE(R.isInfinity());
  }
  EXPECT_STREQ(NamedCurve::secp256r1().name, "secp256r1");
  // secp256r1() must return the entry named secp256r1, together with its dedicated reduction.
  EXPECT_EQ(NamedCurve::secp256r1().reduce, &reduceSecp256r1);
}

TEST(NamedCurve, ReductionsAgreeWithMod) {
  for (const NamedCurve& c : NamedCurve::kTable) {
    // Curves with no fast reduction are skipped.
    if (c.reduce == nullptr) continue;
    SCOPED_TRACE(c.name);
    // Inputs are 0, p, p − 1, (p − 1)^2 (the largest product of two reduced values), 2^k − 1 and
    // 2^k with k the bit length of p, and 30 random values below p^2. For p = 7 (k = 3) the fixed
    // ones would be 0, 7, 6, 36, 7 and 8.
    Bn p = bnOf(c.p), pMinus1(BN_dup(p.get())), square = newBn(), allOnes = newBn(),
       power = newBn(), p2 = newBn();
    BN_sub_word(pMinus1.get(), 1);
    BN_sqr(square.get(), pMinus1.get(), ctx());
    const int k = BN_num_bits(p.get());
    BN_set_bit(power.get(), k);
    BN_sub(allOnes.get(), power.get(), BN_value_one());
    BN_sqr(p2.get(), p.get(), ctx());
    std::vector<Bn> values;
    values.push_back(newBn());
    values.emplace_back(BN_dup(p.get()));
    values.emplace_back(BN_dup(pMinus1.get()));
    values.emplace_back(BN_dup(square.get()));
    values.emplace_back(BN_dup(allOnes.get()));
    values.emplace_back(BN_dup(power.get()));
    for (int i = 0; i < 30; ++i) {
      values.push_back(newBn());
      BN_rand_range(values.back().get(), p2.get());
    }
    EccMpi P;
    fromBn(P, p.get());
    for (const Bn& v : values) {
      EccMpi fast, slow;
      fromBn(fast, v.get());
      fromBn(slow, v.get());
      // The fast result and plain mod start from the same value and must agree.
      ASSERT_EQ(c.reduce(fast, P), 0);
      ASSERT_EQ(EccMpi::mod(slow, slow, P), 0);
      EXPECT_EQ(hexOf(fast), hexOf(slow)) << hexOf(v.get());
    }
  }
}

TEST(EccGroup, PointOperationsMatchOpenSsl) {
  for (const char* name : kArithmeticCurves) {
    SCOPED_TRACE(name);
    // Each CurvePair draws a new random Q, so the operands differ from run to run.
    CurvePair c(name);
    const EC_GROUP* g = c.ssl.get();
    const EC_POINT* sslG = EC_GROUP_get0_generator(g);
    SslPoint want(EC_POINT_new(g));
    EccPoint R;

    // Each step computes OpenSSL's result into want first, then ours, then compares affine text.
    EC_POINT_dbl(g, want.get(), c.sslQ.get(), ctx());
    ASSERT_EQ(c.ours.doublePoint(R, c.Q), 0);
    EXPECT_EQ(affineText(c.ours, R), affineText(g, want.get())) << "2Q";
    EC_POINT_add(g, want.get(), sslG, c.sslQ.get(), ctx());
    ASSERT_EQ(c.ours.addPoints(R, c.ours.G(), c.Q), 0);
    EXPECT_EQ(affineText(c.ours, R), affineText(g, want.get())) << "G+Q";
    // A Jacobian second operand (Z not 1): (2Q) + (G + Q) = 3Q + G.
    EccPoint twoQ;
    // R still holds our G + Q and twoQ comes from a doubling, so the addition below takes two
    // general Jacobian operands.
    c.ours.doublePoint(twoQ, c.Q);
    SslPoint sslTwoQ(EC_POINT_new(g));
    EC_POINT_dbl(g, sslTwoQ.get(), c.sslQ.get(), ctx());
    // want is both input and output here, giving (G + Q) + 2Q on the OpenSSL side.
    EC_POINT_add(g, want.get(), want.get(), sslTwoQ.get(), ctx());
    // R is the output and the first input at once.
    ASSERT_EQ(c.ours.addPoints(R, R, twoQ), 0);
    EXPECT_EQ(affineText(c.ours, R), affineText(g, want.get())) << "(G+Q)+2Q";
    // Inverting sslTwoQ in place makes the following add G − 2Q, the value subPoints must produce.
    EC_POINT_invert(g, sslTwoQ.get(), ctx());
    EC_POINT_add(g, want.get(), sslG, sslTwoQ.get(), ctx());
    ASSERT_EQ(c.ours.subPoints(R, c.ours.G(), twoQ), 0);
    EXPECT_EQ(affineText(c.ours, R), affineText(g, want.get())) << "G-2Q";
  }
}

TEST(EccGroup, MulAddMatchesOpenSsl) {
  for (const char* name : kArithmeticCurves) {
    SCOPED_TRACE(name);
    CurvePair c(name);
    const EC_GROUP* g = c.ssl.get();
    const BIGNUM* n = EC_GROUP_get0_order(g);
    // The scalars are 0, 1, n − 1, n − 2 and two random values below n. Every ordered pair is
    // tried with each of three second points.
    std::vector<Bn> scalars;
    scalars.push_back(newBn());
    scalars.emplace_back(BN_dup(BN_value_one()));
    scalars.emplace_back(BN_dup(n));
    BN_sub_word(scalars.back().get(), 1);
    scalars.emplace_back(BN_dup(n));
    BN_sub_word(scalars.back().get(), 2);
    for (int i = 0; i < 2; ++i) {
      scalars.push_back(newBn());
      BN_rand_range(scalars.back().get(), n);
    }
    // With G as second point mulAdd forms (u1 + u2) G. With −G the terms cancel when u1 = u2; u1 =
    // u2 = 1, for example, gives infinity.
    const EccPoint* points[] = {&c.ours.G(), &c.minusG, &c.Q};
    const EC_POINT* sslPoints[] = {EC_GROUP_get0_generator(g), c.sslMinusG.get(), c.sslQ.get()};
    for (int q = 0; q < 3; ++q) {
      for (const Bn& u1 : scalars) {
        for (const Bn& u2 : scalars) {
          EccMpi U1, U2;
          fromBn(U1, u1.get());
          fromBn(U2, u2.get());
          EccPoint R;
          ASSERT_EQ(c.ours.mulAdd(R, U1, c.ours.G(), U2, *points[q]), 0);
          SslPoint want(EC_POINT_new(g));
          // EC_POINT_mul with both scalars gives u1 G + u2 Q in one call, the same form as mulAdd.
          EC_POINT_mul(g, want.get(), u1.get(), sslPoints[q], u2.get(), ctx());
          EXPECT_EQ(affineText(c.ours, R), affineText(g, want.get()))
              << hexOf(u1.get()) << " G + " << hexOf(u2.get()) << " Q" << q;
        }
      }
    }
  }
}

TEST(EccGroup, InfinityAndEqualPoints) {
  CurvePair c("secp256r1");
  EccGroup& group = c.ours;
  EccPoint infinity, R, P;
  EccPoint::setInfinity(infinity);
  ASSERT_EQ(group.doublePoint(R, infinity), 0);
  EXPECT_TRUE(R.isInfinity());
  // Doubling infinity must give infinity with X and Y both 1.
  EXPECT_EQ(EccMpi::compareInt(R.X, 1), 0);
  EXPECT_EQ(EccMpi::compareInt(R.Y, 1), 0);

  // P + P is 2P, also into P itself; P + (-P) and P - P are the point at infinity.
  EccPoint twice;
  group.doublePoint(twice, c.Q);
  // P is both inputs and the output, so the equal-operand case must be caught even when the
  // operands share storage.
  EccPoint::copy(P, c.Q);
  ASSERT_EQ(group.addPoints(P, P, P), 0);
  EXPECT_EQ(affineText(group, P), affineText(group, twice));
  ASSERT_EQ(group.addPoints(R, group.G(), c.minusG), 0);
  EXPECT_TRUE(R.isInfinity());
  ASSERT_EQ(group.subPoints(R, c.Q, c.Q), 0);
  EXPECT_TRUE(R.isInfinity());
  ASSERT_EQ(group.addPoints(R, infinity, c.Q), 0);
  EXPECT_EQ(affineText(group, R), affineText(group, c.Q));

  // addDistinct marks equal points (0, 0, 0) and opposite ones (1, 1, 0).
  ASSERT_EQ(group.addDistinct(R, c.Q, c.Q), 0);
  // For equal inputs every coordinate must be zero.
  EXPECT_TRUE(R.X.isZero() && R.Y.isZero() && R.Z.isZero());
  ASSERT_EQ(group.addDistinct(R, group.G(), c.minusG), 0);
  EXPECT_EQ(EccMpi::compareInt(R.X, 1), 0);
  EXPECT_TRUE(R.isInfinity());

  // normalize: 2 at infinity, an affine point unchanged.
  EXPECT_EQ(group.normalize(R, infinity), EccMpi::kBadDivisor);
  // Q has Z = 1 from toEccPoint, so normalize must return the same X and Y.
  ASSERT_EQ(group.normalize(R, c.Q), 0);
  EXPECT_EQ(EccMpi::compare(R.X, c.Q.X), 0);
  EXPECT_EQ(EccMpi::compare(R.Y, c.Q.Y), 0);

  // u1 = u2 = 1 with Q = G forms G + Q by doubling.
  EccMpi one;
  EccMpi::setInt(one, 1);
  ASSERT_EQ(group.mulAdd(R, one, group.G(), one, group.G()), 0);
  // The comma expression doubles G into twice before it is formatted.
  EXPECT_EQ(affineText(group, R), affineText(group, (group.doublePoint(twice, group.G()), twice)));
}

// The digit pairs that mulAdd walks rebuild u1 and u2: sum d 2^position.
TEST(EccGroup, JointDigitsRebuildTheScalars) {
  // Small values, all-ones words, a 256-bit order, a lone top bit and alternating bits, plus 40
  // random scalars of up to 1 + 39·7 = 274 bits.
  std::vector<Bn> scalars;
  for (const char* hex : {"0", "1", "2", "F", "10", "1F", "FFFFFFFF",
                          "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632550",
                          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                          "8000000000000000000000000000000000000000000000000000000000000000",
                          "5555555555555555555555555555555555555555555555555555555555555555"}) {
    scalars.push_back(bnFromHex(hex));
  }
  for (int i = 0; i < 40; ++i) {
    scalars.push_back(newBn());
    BN_rand(scalars.back().get(), 1 + i * 7, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  }
  for (const Bn& a : scalars) {
    for (const Bn& b : scalars) {
      EccMpi u1, u2;
      fromBn(u1, a.get());
      fromBn(u2, b.get());
      Bn sum1 = newBn(), sum2 = newBn(), term = newBn();
      // Each step gives a digit for u1 and one for u2, each in {−1, 0, 1}, with the bit position
      // they weigh.
      EccGroup::JointDigits digits(u1, u2);
      int d1 = 0, d2 = 0;
      int64_t position = 0, pairs = 0, nonZero = 0;
      while (digits.next(d1, d2, position)) {
        ASSERT_TRUE(d1 >= -1 && d1 <= 1 && d2 >= -1 && d2 <= 1);
        BN_zero(term.get());
        // term is rebuilt as exactly 2^position for every pair.
        BN_set_bit(term.get(), int(position));
        if (d1 > 0) BN_add(sum1.get(), sum1.get(), term.get());
        if (d1 < 0) BN_sub(sum1.get(), sum1.get(), term.get());
        if (d2 > 0) BN_add(sum2.get(), sum2.get(), term.get());
        if (d2 < 0) BN_sub(sum2.get(), sum2.get(), term.get());
        ++pairs;
        nonZero += (d1 != 0 || d2 != 0) ? 1 : 0;
      }
      // The walk must end at bit position 0.
      EXPECT_EQ(position, 0);
      EXPECT_EQ(hexOf(sum1.get()), hexOf(a.get()));
      EXPECT_EQ(hexOf(sum2.get()), hexOf(b.get()));
      // Long walks (over 200 pairs) must be sparse: with 300 pairs, for example, at most 179 may
      // be non-zero.
      if (pairs > 200) {
        EXPECT_LT(nonZero, pairs * 6 / 10);
      }
    }
  }
}
