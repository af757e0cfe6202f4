#include "EccGroup.h"

#include <algorithm>

#include "NamedCurve.h"

// Every step below passes the first failing code on at once.
#define ECC_TRY(expr)                 \
  do {                                \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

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
  if (m_reduce != nullptr) return m_reduce(X, m_p);
  return EccMpi::mod(X, X, m_p);
}

int EccGroup::mulMod(EccMpi& r, const EccMpi& x, const EccMpi& y) {
  ECC_TRY(EccMpi::mul(m_product, x, y));
  ECC_TRY(reduce(m_product));
  return EccMpi::copy(r, m_product);
}

int EccGroup::addMod(EccMpi& r, const EccMpi& x, const EccMpi& y) {
  ECC_TRY(EccMpi::add(r, x, y));
  if (EccMpi::compare(r, m_p) >= 0) return EccMpi::sub(r, r, m_p);
  return 0;
}

int EccGroup::subMod(EccMpi& r, const EccMpi& x, const EccMpi& y) {
  ECC_TRY(EccMpi::sub(r, x, y));
  if (r.sign() < 0 && !r.isZero()) return EccMpi::add(r, r, m_p);
  return 0;
}

int EccGroup::setCoordinates(EccPoint& R, EccMpi& X, EccMpi& Y, EccMpi& Z) {
  ECC_TRY(EccMpi::copy(R.X, X));
  ECC_TRY(EccMpi::copy(R.Y, Y));
  return EccMpi::copy(R.Z, Z);
}

// M of the doubling, by curve kind, into M (one of m_work[0..2] is spare).
int EccGroup::doubleM(EccMpi& M, const EccPoint& P) {
  EccMpi& t1 = m_work[0];
  EccMpi& t2 = m_work[1];
  EccMpi& t3 = m_work[2];
  if (m_kind == kKindAZero) {  // 3 X^2
    ECC_TRY(mulMod(t1, P.X, P.X));
    ECC_TRY(addMod(M, t1, t1));
    return addMod(M, M, t1);
  }
  if (m_kind == kKindAMinusThree) {  // 3 (X + Z^2)(X - Z^2)
    ECC_TRY(mulMod(t1, P.Z, P.Z));
    ECC_TRY(subMod(t2, P.X, t1));
    ECC_TRY(addMod(t3, P.X, t1));
    ECC_TRY(mulMod(t1, t2, t3));
    ECC_TRY(addMod(M, t1, t1));
    return addMod(M, M, t1);
  }
  // a Z^4 + 3 X^2
  ECC_TRY(mulMod(t1, P.Z, P.Z));
  ECC_TRY(mulMod(t2, t1, t1));
  ECC_TRY(mulMod(t3, m_a, t2));
  ECC_TRY(mulMod(t1, P.X, P.X));
  ECC_TRY(addMod(M, t3, t1));
  ECC_TRY(addMod(M, M, t1));
  return addMod(M, M, t1);
}

int EccGroup::doublePoint(EccPoint& R, const EccPoint& P) {
  if (P.isInfinity()) return EccPoint::setInfinity(R);
  EccMpi& M = m_work[3];
  EccMpi& Z3 = m_work[4];
  EccMpi& Y2 = m_work[5];
  EccMpi& S = m_work[6];
  EccMpi& X3 = m_work[7];
  EccMpi& Y3 = m_work[8];
  EccMpi& t = m_work[9];
  ECC_TRY(doubleM(M, P));
  ECC_TRY(mulMod(t, P.Y, P.Z));  // Z' = 2 Y Z
  ECC_TRY(addMod(Z3, t, t));
  ECC_TRY(mulMod(Y2, P.Y, P.Y));  // S = 4 X Y^2
  ECC_TRY(mulMod(S, P.X, Y2));
  ECC_TRY(addMod(S, S, S));
  ECC_TRY(addMod(S, S, S));
  ECC_TRY(mulMod(X3, M, M));  // X' = M^2 - 2 S
  ECC_TRY(subMod(X3, X3, S));
  ECC_TRY(subMod(X3, X3, S));
  ECC_TRY(subMod(t, S, X3));  // Y' = M (S - X') - 8 Y^4
  ECC_TRY(mulMod(Y3, M, t));
  ECC_TRY(mulMod(t, Y2, Y2));
  ECC_TRY(addMod(t, t, t));
  ECC_TRY(addMod(t, t, t));
  ECC_TRY(addMod(t, t, t));
  ECC_TRY(subMod(Y3, Y3, t));
  return setCoordinates(R, X3, Y3, Z3);
}

int EccGroup::addCore(EccPoint& R, const EccPoint& P, const EccPoint& Q, bool& equal) {
  equal = false;
  EccMpi& U1 = m_work[0];
  EccMpi& S1 = m_work[1];
  EccMpi& U2 = m_work[2];
  EccMpi& S2 = m_work[3];
  EccMpi& W = m_work[4];
  EccMpi& r = m_work[5];
  EccMpi& T = m_work[6];
  EccMpi& M = m_work[7];
  EccMpi& Z3 = m_work[8];
  EccMpi& X3 = m_work[9];
  EccMpi& V = m_work[10];
  EccMpi& t1 = m_work[11];
  EccMpi& t2 = m_work[12];
  const bool qAffine = EccMpi::compareInt(Q.Z, 1) == 0;
  if (qAffine) {
    ECC_TRY(EccMpi::copy(U1, P.X));
    ECC_TRY(EccMpi::copy(S1, P.Y));
  } else {
    ECC_TRY(mulMod(t1, Q.Z, Q.Z));  // U1 = X1 Z2^2, S1 = Y1 Z2^3
    ECC_TRY(mulMod(U1, P.X, t1));
    ECC_TRY(mulMod(t2, t1, Q.Z));
    ECC_TRY(mulMod(S1, P.Y, t2));
  }
  ECC_TRY(mulMod(t1, P.Z, P.Z));  // U2 = X2 Z1^2, S2 = Y2 Z1^3
  ECC_TRY(mulMod(U2, Q.X, t1));
  ECC_TRY(mulMod(t2, t1, P.Z));
  ECC_TRY(mulMod(S2, Q.Y, t2));
  ECC_TRY(subMod(W, U1, U2));
  ECC_TRY(subMod(r, S1, S2));
  if (W.isZero()) {
    if (r.isZero()) {
      equal = true;
      return 0;
    }
    return EccPoint::setInfinity(R);  // P = -Q
  }
  ECC_TRY(addMod(T, U1, U1));  // T = U1 + U2 = 2 U1 - W
  ECC_TRY(subMod(T, T, W));
  ECC_TRY(addMod(M, S1, S1));  // M = S1 + S2 = 2 S1 - r
  ECC_TRY(subMod(M, M, r));
  if (qAffine) {  // Z3 = Z1 Z2 W
    ECC_TRY(mulMod(Z3, P.Z, W));
  } else {
    ECC_TRY(mulMod(t1, P.Z, Q.Z));
    ECC_TRY(mulMod(Z3, t1, W));
  }
  ECC_TRY(mulMod(t1, W, W));  // t1 = W^2
  ECC_TRY(mulMod(V, T, t1));  // V = T W^2
  ECC_TRY(mulMod(X3, r, r));  // X3 = r^2 - T W^2
  ECC_TRY(subMod(X3, X3, V));
  ECC_TRY(subMod(V, V, X3));  // V = T W^2 - 2 X3
  ECC_TRY(subMod(V, V, X3));
  ECC_TRY(mulMod(t2, t1, W));  // 2 Y3 = V r - M W^3
  ECC_TRY(mulMod(t1, M, t2));
  ECC_TRY(mulMod(t2, V, r));
  ECC_TRY(subMod(t2, t2, t1));
  if (t2.bit(0) != 0) ECC_TRY(EccMpi::add(t2, t2, m_p));  // halve modulo p
  ECC_TRY(EccMpi::shiftRight(t2, 1));
  return setCoordinates(R, X3, t2, Z3);
}

int EccGroup::addDistinct(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  bool equal = false;
  ECC_TRY(addCore(R, P, Q, equal));
  if (!equal) return 0;
  ECC_TRY(EccMpi::setInt(R.X, 0));
  ECC_TRY(EccMpi::setInt(R.Y, 0));
  return EccMpi::setInt(R.Z, 0);
}

int EccGroup::addOrDouble(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  if (P.isInfinity()) return EccPoint::copy(R, Q);
  if (Q.isInfinity()) return EccPoint::copy(R, P);
  bool equal = false;
  ECC_TRY(addCore(R, P, Q, equal));
  // addCore leaves R untouched for equal points, so P is still as it was.
  return equal ? doublePoint(R, P) : 0;
}

int EccGroup::addPoints(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  return addOrDouble(R, P, Q);
}

int EccGroup::subPoints(EccPoint& R, const EccPoint& P, const EccPoint& Q) {
  ECC_TRY(EccMpi::copy(m_negated.X, Q.X));
  ECC_TRY(EccMpi::sub(m_negated.Y, m_p, Q.Y));
  ECC_TRY(EccMpi::copy(m_negated.Z, Q.Z));
  return addOrDouble(R, P, m_negated);
}

int EccGroup::normalize(EccPoint& R, const EccPoint& P) {
  if (P.isInfinity()) return EccMpi::kBadDivisor;
  EccMpi& zi = m_work[0];
  EccMpi& zi2 = m_work[1];
  EccMpi& zi3 = m_work[2];
  ECC_TRY(EccMpi::invMod(zi, P.Z, m_p));
  ECC_TRY(mulMod(zi2, zi, zi));
  ECC_TRY(mulMod(zi3, zi2, zi));
  ECC_TRY(mulMod(R.X, P.X, zi2));
  ECC_TRY(mulMod(R.Y, P.Y, zi3));
  return EccMpi::setInt(R.Z, 1);
}

int EccGroup::checkOnCurve(const EccPoint& P) {
  if (EccMpi::compareInt(P.X, 0) < 0 || EccMpi::compare(P.X, m_p) >= 0) return 1;
  if (EccMpi::compareInt(P.Y, 0) < 0 || EccMpi::compare(P.Y, m_p) >= 0) return 1;
  EccMpi& lhs = m_work[0];
  EccMpi& rhs = m_work[1];
  EccMpi& t = m_work[2];
  ECC_TRY(mulMod(lhs, P.Y, P.Y));  // y^2
  ECC_TRY(mulMod(t, P.X, P.X));    // x^3 + a x + b
  ECC_TRY(mulMod(rhs, t, P.X));
  ECC_TRY(mulMod(t, m_a, P.X));
  ECC_TRY(addMod(rhs, rhs, t));
  ECC_TRY(addMod(rhs, rhs, m_b));
  return EccMpi::compare(lhs, rhs) == 0 ? 0 : 1;
}

namespace {

// The threshold of a joint digit: a window value at or above F of the other
// scalar's window makes a digit.
int threshold(int t) {
  if (t >= 4 && t <= 11) return 14;
  if (t >= 14 && t <= 17) return 10;
  if (t >= 18 && t <= 21) return 9;
  if (t == 22 || t == 23) return 11;
  return 12;
}

int bitAt(const EccMpi& u, int64_t j) { return j < 0 ? 0 : u.bit(uint64_t(j)); }

int startWindow(const EccMpi& u, int64_t l) {
  return 8 * bitAt(u, l - 1) + 4 * bitAt(u, l - 2) + 2 * bitAt(u, l - 3) + bitAt(u, l - 4);
}

constexpr int kSignFlag = 0x20;

int windowValue(int c) { return (c & kSignFlag) ? 31 - (c & 31) : (c & 31); }

int digitOf(int c, int t, int tOther) {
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
  m_c1 = ((2 * m_c1 + bitAt(m_u1, m_position - 5)) ^ (d1 != 0 ? kSignFlag : 0)) & 0x3F;
  m_c2 = ((2 * m_c2 + bitAt(m_u2, m_position - 5)) ^ (d2 != 0 ? kSignFlag : 0)) & 0x3F;
  position = m_position--;
  return true;
}

int EccGroup::mulAdd(EccPoint& R, const EccMpi& u1, const EccPoint& G, const EccMpi& u2,
                     const EccPoint& Q) {
  EccPoint sum, difference, acc;
  ECC_TRY(addPoints(sum, G, Q));
  ECC_TRY(subPoints(difference, G, Q));
  ECC_TRY(EccPoint::setInfinity(acc));
  // The point each digit pair adds, indexed [d1 + 1][d2 + 1]; the pairs with
  // d1 = -1 subtract the mirrored entry.
  const EccPoint* const added[3][3] = {
      {&sum, &G, &difference}, {&Q, nullptr, &Q}, {&difference, &G, &sum}};
  JointDigits digits(u1, u2);
  int d1 = 0, d2 = 0;
  int64_t position = 0;
  while (digits.next(d1, d2, position)) {
    ECC_TRY(doublePoint(acc, acc));
    const EccPoint* point = added[d1 + 1][d2 + 1];
    if (point == nullptr) continue;
    const bool subtract = d1 < 0 || (d1 == 0 && d2 < 0);
    ECC_TRY(subtract ? subPoints(acc, acc, *point) : addPoints(acc, acc, *point));
  }
  return EccPoint::copy(R, acc);
}
