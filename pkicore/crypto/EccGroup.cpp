/*
 * Holds a prime-field elliptic-curve group. load reads a named curve's constants into
 * multiprecision numbers and pre-grows the shared temporaries. The point operations instantiate
 * the Jacobian template with MpiField, an adapter that does field arithmetic with this group's
 * modulus, reduction routine, product register and work registers. Every call therefore mutates
 * the group, and two calls on one group must not overlap. mulAdd hands its two scalars and points
 * to the fixed-word P-256 field when the group reduces with reduceSecp256r1 and every coordinate
 * converts, and to the general field otherwise. JointDigits walks both scalars together, one bit
 * position per step.
 */
#include "EccGroup.h"

#include <algorithm>

#include "EccJacobian.h"
#include "EccP256Field.h"
#include "NamedCurve.h"

// Every step below passes the first failing code on at once.
int EccGroup::load(const NamedCurve& curve) {
  m_kind = curve.kind;
  ECC_TRY(EccMpi::readBinary(m_p, curve.p.bytes, curve.p.length));
  ECC_TRY(EccMpi::readBinary(m_a, curve.a.bytes, curve.a.length));
  ECC_TRY(EccMpi::readBinary(m_b, curve.b.bytes, curve.b.length));
  ECC_TRY(EccMpi::readBinary(m_G.X, curve.Gx.bytes, curve.Gx.length));
  ECC_TRY(EccMpi::readBinary(m_G.Y, curve.Gy.bytes, curve.Gy.length));
  ECC_TRY(EccMpi::setInt(m_G.Z, 1));
  ECC_TRY(EccMpi::readBinary(m_n, curve.n.bytes, curve.n.length));
  m_reduce = curve.reduce;
  // Room for a full product and a carry, so the point operations allocate nothing more.
  const uint32_t room = 2 * m_p.usedLength() + 2;
  ECC_TRY(EccMpi::grow(m_product, room));
  for (EccMpi& t : m_work) ECC_TRY(EccMpi::grow(t, room));
  return 0;
}

int EccGroup::reduce(EccMpi& X) const {
  // A curve-specific reduction is used when the curve supplies one, and general division
  // otherwise.
  if (m_reduce != nullptr) return m_reduce(X, m_p);
  return EccMpi::mod(X, X, m_p);
}

// The general field: EccMpi values reduced by the group's routine, with the
// group's temporaries.
class EccGroup::MpiField {
 public:
  using Element = EccMpi;
  using Point = EccPoint;

  explicit MpiField(EccGroup& group) : m_group(group) {}

  int kind() const { return m_group.m_kind; }
  const EccMpi& a() const { return m_group.m_a; }
  EccMpi& work(int i) { return m_group.m_work[i]; }
  EccPoint& negated() { return m_group.m_negated; }

  // The product goes to the group's own register first, so r may alias x or y.
  int mul(EccMpi& r, const EccMpi& x, const EccMpi& y) {
    ECC_TRY(EccMpi::mul(m_group.m_product, x, y));
    ECC_TRY(m_group.reduce(m_group.m_product));
    return EccMpi::copy(r, m_group.m_product);
  }
  int sqr(EccMpi& r, const EccMpi& x) { return mul(r, x, x); }
  int add(EccMpi& r, const EccMpi& x, const EccMpi& y) {
    ECC_TRY(EccMpi::add(r, x, y));
    // Inputs are assumed to lie in [0, p), so the sum is below 2p and one subtraction suffices.
    if (EccMpi::compare(r, m_group.m_p) >= 0) return EccMpi::sub(r, r, m_group.m_p);
    return 0;
  }
  int sub(EccMpi& r, const EccMpi& x, const EccMpi& y) {
    ECC_TRY(EccMpi::sub(r, x, y));
    // One addition of p brings a negative difference back into range.
    if (r.sign() < 0 && !r.isZero()) return EccMpi::add(r, r, m_group.m_p);
    return 0;
  }
  int negate(EccMpi& r, const EccMpi& x) { return EccMpi::sub(r, m_group.m_p, x); }
  int half(EccMpi& x) {
    // For odd p, adding p to an odd x makes it even without changing it mod p. With p 7 and x 3,
    // this gives 10, then 5.
    if (x.bit(0) != 0) ECC_TRY(EccMpi::add(x, x, m_group.m_p));
    return EccMpi::shiftRight(x, 1);
  }
  static int copy(EccMpi& r, const EccMpi& x) { return EccMpi::copy(r, x); }
  static bool isZero(const EccMpi& x) { return x.isZero(); }
  static bool isOne(const EccMpi& x) { return EccMpi::compareInt(x, 1) == 0; }
  static int setInfinity(EccPoint& R) { return EccPoint::setInfinity(R); }
  static int copyPoint(EccPoint& R, const EccPoint& P) { return EccPoint::copy(R, P); }
  static int setPoint(EccPoint& R, const EccMpi& X, const EccMpi& Y, const EccMpi& Z) {
    ECC_TRY(EccMpi::copy(R.X, X));
    ECC_TRY(EccMpi::copy(R.Y, Y));
    return EccMpi::copy(R.Z, Z);
  }

 private:
  EccGroup& m_group;
};

using MpiJacobian = EccJacobian<EccGroup::MpiField>;
using P256Jacobian = EccJacobian<EccP256Field>;

int EccGroup::doublePoint(EccPoint& R, const EccPoint& P) {
  MpiField f(*this);
  return MpiJacobian::doublePoint(f, R, P);
}

int EccGroup::addDistinct(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  MpiField f(*this);
  bool equal = false;
  // When addCore reports equal, R gets all-zero coordinates.
  ECC_TRY(MpiJacobian::addCore(f, R, P, Q, equal));
  if (!equal) return 0;
  ECC_TRY(EccMpi::setInt(R.X, 0));
  ECC_TRY(EccMpi::setInt(R.Y, 0));
  return EccMpi::setInt(R.Z, 0);
}

int EccGroup::addPoints(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  MpiField f(*this);
  return MpiJacobian::addPoints(f, R, P, Q);
}

int EccGroup::subPoints(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  MpiField f(*this);
  return MpiJacobian::subPoints(f, R, P, Q);
}

int EccGroup::normalize(EccPoint& R, const EccPoint& P) {
  // A point at infinity has no affine form, so it is reported as a bad divisor.
  if (P.isInfinity()) return EccMpi::kBadDivisor;
  MpiField f(*this);
  EccMpi& zi = m_work[0];
  EccMpi& zi2 = m_work[1];
  EccMpi& zi3 = m_work[2];
  // The affine coordinates are X/Z² and Y/Z³, from a single inversion.
  ECC_TRY(EccMpi::invMod(zi, P.Z, m_p));
  ECC_TRY(f.mul(zi2, zi, zi));
  ECC_TRY(f.mul(zi3, zi2, zi));
  ECC_TRY(f.mul(R.X, P.X, zi2));
  ECC_TRY(f.mul(R.Y, P.Y, zi3));
  return EccMpi::setInt(R.Z, 1);
}

int EccGroup::checkOnCurve(const EccPoint& P) {
  // It returns 1 for a coordinate outside [0, p) or off the curve, 0 for a point on it, and passes
  // field errors on.
  if (EccMpi::compareInt(P.X, 0) < 0 || EccMpi::compare(P.X, m_p) >= 0) return 1;
  if (EccMpi::compareInt(P.Y, 0) < 0 || EccMpi::compare(P.Y, m_p) >= 0) return 1;
  MpiField f(*this);
  EccMpi& lhs = m_work[0];
  EccMpi& rhs = m_work[1];
  EccMpi& t = m_work[2];
  ECC_TRY(f.mul(lhs, P.Y, P.Y));  // y^2
  ECC_TRY(f.mul(t, P.X, P.X));    // x^3 + a x + b
  ECC_TRY(f.mul(rhs, t, P.X));
  ECC_TRY(f.mul(t, m_a, P.X));
  ECC_TRY(f.add(rhs, rhs, t));
  ECC_TRY(f.add(rhs, rhs, m_b));
  return EccMpi::compare(lhs, rhs) == 0 ? 0 : 1;
}

namespace {

// The threshold of a joint digit: a window value at or above F of the other
// scalar's window makes a digit.
int threshold(int t) {
  // The threshold depends on the other scalar's window value. For example, t 5 gives 14 and t 15
  // gives 10.
  if (t >= 4 && t <= 11) return 14;
  if (t >= 14 && t <= 17) return 10;
  if (t >= 18 && t <= 21) return 9;
  if (t == 22 || t == 23) return 11;
  return 12;
}

// Positions below zero read as zero bits, so the lookahead past bit 0 feeds zeros.
int bitAt(const EccMpi& u, int64_t j) { return j < 0 ? 0 : u.bit(uint64_t(j)); }

int startWindow(const EccMpi& u, int64_t l) {
  // The window is the top four bits below l. For a 4-bit u of 0b1011, it is 11.
  return 8 * bitAt(u, l - 1) + 4 * bitAt(u, l - 2) + 2 * bitAt(u, l - 3) + bitAt(u, l - 4);
}

// The state is six bits: bit 5 is the sign flag and bits 0 to 4 the window.
constexpr int kSignFlag = 0x20;

// When the flag is set the value is reflected. For c 0x23 it is 31-3, which is 28.
int windowValue(int c) { return (c & kSignFlag) ? 31 - (c & 31) : (c & 31); }

int digitOf(int c, int t, int tOther) {
  // A digit is emitted only when this window reaches the threshold set by the other scalar's
  // window, and the sign flag chooses between -1 and +1.
  if (t < threshold(tOther)) return 0;
  return (c & kSignFlag) ? -1 : 1;
}

}  // namespace

EccGroup::JointDigits::JointDigits(const EccMpi& u1, const EccMpi& u2)
    : m_u1(u1), m_u2(u2), m_position(std::max(u1.bitLength(), u2.bitLength())) {
  m_c1 = startWindow(u1, m_position);
  m_c2 = startWindow(u2, m_position);
}

bool EccGroup::JointDigits::next(int& d1, int& d2, int64_t& position) {
  if (m_position < 0) return false;
  const int t1 = windowValue(m_c1), t2 = windowValue(m_c2);
  d1 = digitOf(m_c1, t1, t2);
  d2 = digitOf(m_c2, t2, t1);
  // Each step shifts in the bit five below the position, flips the sign flag when a digit was
  // emitted, and keeps six bits. For c 11, next bit 1 and no digit, the result is 23.
  m_c1 = ((2 * m_c1 + bitAt(m_u1, m_position - 5)) ^ (d1 != 0 ? kSignFlag : 0)) & 0x3F;
  m_c2 = ((2 * m_c2 + bitAt(m_u2, m_position - 5)) ^ (d2 != 0 ? kSignFlag : 0)) & 0x3F;
  // It reports the position before decrementing, so the walk covers every position from the larger
  // bit length down to 0.
  position = m_position--;
  return true;
}

namespace {

bool toP256Point(EccP256Field::Point& out, const EccPoint& P) {
  return EccP256Field::fromMpi(out.X, P.X) && EccP256Field::fromMpi(out.Y, P.Y) &&
         EccP256Field::fromMpi(out.Z, P.Z);
}

}  // namespace

int EccGroup::mulAdd(EccPoint& R, const EccMpi& u1, const EccPoint& G, const EccMpi& u2,
                     const EccPoint& Q) {
  // secp256r1 runs on fixed words when every coordinate is a field element.
  EccP256Field::Point g, q;
  // If any coordinate fails to convert, the general MpiField path below is used instead.
  if (m_reduce == &reduceSecp256r1 && toP256Point(g, G) && toP256Point(q, Q)) {
    EccP256Field f;
    EccP256Field::Point r;
    ECC_TRY(P256Jacobian::mulAdd(f, r, u1, g, u2, q));
    ECC_TRY(EccP256Field::toMpi(R.X, r.X));
    ECC_TRY(EccP256Field::toMpi(R.Y, r.Y));
    return EccP256Field::toMpi(R.Z, r.Z);
  }
  MpiField f(*this);
  return MpiJacobian::mulAdd(f, R, u1, G, u2, Q);
}
