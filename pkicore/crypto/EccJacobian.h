// The Jacobian point formulas of EccGroup, written once over a field type so
// that the general integers (any curve) and the fixed four-word P-256 field
// run the same steps. A Field supplies Element and Point (X, Y, Z), numbered
// temporaries, and modular mul, sqr, add, sub, negate and half that return 0 or a
// code; every field value it is given lies below p and every result does too.
#pragma once

#include <cstdint>

#include "EccGroup.h"
#include "EccMpi.h"

#define ECC_TRY(expr)                 \
  do {                                \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

template <class Field>
struct EccJacobian {
  using Element = typename Field::Element;
  using Point = typename Field::Point;

  // M of the doubling by curve kind; uses temporaries 0 to 2.
  static int doubleM(Field& f, Element& M, const Point& P) {
    Element& t1 = f.work(0);
    Element& t2 = f.work(1);
    Element& t3 = f.work(2);
    if (f.kind() == EccGroup::kKindAZero) {  // 3 X^2
      ECC_TRY(f.sqr(t1, P.X));
      ECC_TRY(f.add(M, t1, t1));
      return f.add(M, M, t1);
    }
    if (f.kind() == EccGroup::kKindAMinusThree) {  // 3 (X + Z^2)(X - Z^2)
      ECC_TRY(f.sqr(t1, P.Z));
      ECC_TRY(f.sub(t2, P.X, t1));
      ECC_TRY(f.add(t3, P.X, t1));
      ECC_TRY(f.mul(t1, t2, t3));
      ECC_TRY(f.add(M, t1, t1));
      return f.add(M, M, t1);
    }
    ECC_TRY(f.sqr(t1, P.Z));  // a Z^4 + 3 X^2
    ECC_TRY(f.sqr(t2, t1));
    ECC_TRY(f.mul(t3, f.a(), t2));
    ECC_TRY(f.sqr(t1, P.X));
    ECC_TRY(f.add(M, t3, t1));
    ECC_TRY(f.add(M, M, t1));
    return f.add(M, M, t1);
  }

  static int doublePoint(Field& f, Point& R, const Point& P) {
    if (f.isZero(P.Z)) return f.setInfinity(R);
    Element& M = f.work(3);
    Element& Z3 = f.work(4);
    Element& Y2 = f.work(5);
    Element& S = f.work(6);
    Element& X3 = f.work(7);
    Element& Y3 = f.work(8);
    Element& t = f.work(9);
    ECC_TRY(doubleM(f, M, P));
    ECC_TRY(f.mul(t, P.Y, P.Z));  // Z' = 2 Y Z
    ECC_TRY(f.add(Z3, t, t));
    ECC_TRY(f.sqr(Y2, P.Y));  // S = 4 X Y^2
    ECC_TRY(f.mul(S, P.X, Y2));
    ECC_TRY(f.add(S, S, S));
    ECC_TRY(f.add(S, S, S));
    ECC_TRY(f.sqr(X3, M));  // X' = M^2 - 2 S
    ECC_TRY(f.sub(X3, X3, S));
    ECC_TRY(f.sub(X3, X3, S));
    ECC_TRY(f.sub(t, S, X3));  // Y' = M (S - X') - 8 Y^4
    ECC_TRY(f.mul(Y3, M, t));
    ECC_TRY(f.sqr(t, Y2));
    ECC_TRY(f.add(t, t, t));
    ECC_TRY(f.add(t, t, t));
    ECC_TRY(f.add(t, t, t));
    ECC_TRY(f.sub(Y3, Y3, t));
    return f.setPoint(R, X3, Y3, Z3);
  }

  // R = P + Q for points not at infinity, unless P equals Q: that sets
  // `equal` and leaves R untouched. P = -Q gives the point at infinity.
  static int addCore(Field& f, Point& R, const Point& P, const Point& Q, bool& equal) {
    equal = false;
    Element& U2 = f.work(2);
    Element& S2 = f.work(3);
    Element& W = f.work(4);
    Element& r = f.work(5);
    Element& T = f.work(6);
    Element& M = f.work(7);
    Element& Z3 = f.work(8);
    Element& X3 = f.work(9);
    Element& V = f.work(10);
    Element& t1 = f.work(11);
    Element& t2 = f.work(12);
    // With Z2 = 1, U1 = X1 and S1 = Y1.
    const bool qAffine = f.isOne(Q.Z);
    const Element* U1 = &P.X;
    const Element* S1 = &P.Y;
    if (!qAffine) {
      ECC_TRY(f.sqr(t1, Q.Z));  // U1 = X1 Z2^2, S1 = Y1 Z2^3
      ECC_TRY(f.mul(f.work(0), P.X, t1));
      ECC_TRY(f.mul(t2, t1, Q.Z));
      ECC_TRY(f.mul(f.work(1), P.Y, t2));
      U1 = &f.work(0);
      S1 = &f.work(1);
    }
    ECC_TRY(f.sqr(t1, P.Z));  // U2 = X2 Z1^2, S2 = Y2 Z1^3
    ECC_TRY(f.mul(U2, Q.X, t1));
    ECC_TRY(f.mul(t2, t1, P.Z));
    ECC_TRY(f.mul(S2, Q.Y, t2));
    ECC_TRY(f.sub(W, *U1, U2));
    ECC_TRY(f.sub(r, *S1, S2));
    if (f.isZero(W)) {
      if (f.isZero(r)) {
        equal = true;
        return 0;
      }
      return f.setInfinity(R);
    }
    ECC_TRY(f.add(T, *U1, *U1));  // T = U1 + U2 = 2 U1 - W
    ECC_TRY(f.sub(T, T, W));
    ECC_TRY(f.add(M, *S1, *S1));  // M = S1 + S2 = 2 S1 - r
    ECC_TRY(f.sub(M, M, r));
    if (qAffine) {  // Z3 = Z1 Z2 W
      ECC_TRY(f.mul(Z3, P.Z, W));
    } else {
      ECC_TRY(f.mul(t1, P.Z, Q.Z));
      ECC_TRY(f.mul(Z3, t1, W));
    }
    ECC_TRY(f.sqr(t1, W));  // X3 = r^2 - T W^2
    ECC_TRY(f.mul(V, T, t1));
    ECC_TRY(f.sqr(X3, r));
    ECC_TRY(f.sub(X3, X3, V));
    ECC_TRY(f.sub(V, V, X3));  // V = T W^2 - 2 X3
    ECC_TRY(f.sub(V, V, X3));
    ECC_TRY(f.mul(t2, t1, W));  // 2 Y3 = V r - M W^3
    ECC_TRY(f.mul(t1, M, t2));
    ECC_TRY(f.mul(t2, V, r));
    ECC_TRY(f.sub(t2, t2, t1));
    ECC_TRY(f.half(t2));
    return f.setPoint(R, X3, t2, Z3);
  }

  static int addPoints(Field& f, Point& R, const Point& P, const Point& Q) {
    if (f.isZero(P.Z)) return f.copyPoint(R, Q);
    if (f.isZero(Q.Z)) return f.copyPoint(R, P);
    bool equal = false;
    ECC_TRY(addCore(f, R, P, Q, equal));
    // R is untouched for equal points, so P is still as it was at the call.
    return equal ? doublePoint(f, R, P) : 0;
  }

  static int subPoints(Field& f, Point& R, const Point& P, const Point& Q) {
    Point& N = f.negated();
    ECC_TRY(f.copy(N.X, Q.X));
    ECC_TRY(f.negate(N.Y, Q.Y));
    ECC_TRY(f.copy(N.Z, Q.Z));
    return addPoints(f, R, P, N);
  }

  // R = u1 G + u2 Q along the joint signed digits of (u1, u2).
  static int mulAdd(Field& f, Point& R, const EccMpi& u1, const Point& G, const EccMpi& u2,
                    const Point& Q) {
    Point sum, difference, acc;
    ECC_TRY(addPoints(f, sum, G, Q));
    ECC_TRY(subPoints(f, difference, G, Q));
    ECC_TRY(f.setInfinity(acc));
    // The point each digit pair adds, by [d1 + 1][d2 + 1]; pairs led by a
    // negative digit subtract it.
    const Point* const added[3][3] = {
        {&sum, &G, &difference}, {&Q, nullptr, &Q}, {&difference, &G, &sum}};
    EccGroup::JointDigits digits(u1, u2);
    int d1 = 0, d2 = 0;
    int64_t position = 0;
    while (digits.next(d1, d2, position)) {
      ECC_TRY(doublePoint(f, acc, acc));
      const Point* point = added[d1 + 1][d2 + 1];
      if (point == nullptr) continue;
      const bool subtract = d1 < 0 || (d1 == 0 && d2 < 0);
      ECC_TRY(subtract ? subPoints(f, acc, acc, *point) : addPoints(f, acc, acc, *point));
    }
    return f.copyPoint(R, acc);
  }
};
