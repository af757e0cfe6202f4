// A short Weierstrass curve y^2 = x^3 + a x + b over a prime field, with the
// point arithmetic that ECDSA verification needs. Public values only: nothing
// is constant-time.
//
// The group keeps the field temporaries of its point operations, allocated
// once when it is loaded, so one group serves one thread at a time; a
// verification loads its own. Every point operation returns 0 or the first
// integer operation's code and accepts the result as the same object as its
// first point operand; coordinates given below p give coordinates below p.
#pragma once

#include <cstdint>

#include "EccMpi.h"
#include "EccPoint.h"

struct NamedCurve;

class EccGroup {
 public:
  // Fast reduction modulo the field prime: X (0 <= X < p^2) becomes X mod p.
  using ReduceFn = int (*)(EccMpi& X, const EccMpi& p);

  // Curve kinds, which pick the doubling formula.
  static constexpr int kKindAZero = 4;        // a = 0
  static constexpr int kKindAMinusThree = 5;  // a = p - 3

  EccGroup() = default;
  EccGroup(const EccGroup&) = delete;
  EccGroup& operator=(const EccGroup&) = delete;

  // Fills a fresh group from a named-curve record: 0 or 100.
  int load(const NamedCurve& curve);

  int kind() const { return m_kind; }
  const EccMpi& p() const { return m_p; }
  const EccMpi& a() const { return m_a; }
  const EccMpi& b() const { return m_b; }
  const EccPoint& G() const { return m_G; }
  const EccMpi& n() const { return m_n; }
  ReduceFn reduceRoutine() const { return m_reduce; }

  // X = X mod p for 0 <= X < p^2.
  int reduce(EccMpi& X) const;
  int doublePoint(EccPoint& R, const EccPoint& P);
  // R = P + Q for points not at infinity; R = (0, 0, 0) when P equals Q and
  // the point at infinity when P = -Q.
  int addDistinct(EccPoint& R, const EccPoint& P, const EccPoint& Q);
  int addPoints(EccPoint& R, const EccPoint& P, const EccPoint& Q);
  int subPoints(EccPoint& R, const EccPoint& P, const EccPoint& Q);
  // R = P with Z = 1; 2 for the point at infinity.
  int normalize(EccPoint& R, const EccPoint& P);
  // R = u1 G + u2 Q in Jacobian form, for u1, u2 >= 0.
  int mulAdd(EccPoint& R, const EccMpi& u1, const EccPoint& G, const EccMpi& u2, const EccPoint& Q);
  // 0 when the affine point P (Z = 1) has coordinates below p and satisfies
  // the curve equation, 1 when not, 100 when memory is short.
  int checkOnCurve(const EccPoint& P);

  // The joint signed-digit form of (u1, u2) that mulAdd walks, most
  // significant pair first: the digits d1, d2 in {-1, 0, 1} of each position
  // sum to u1 and u2 and about half the pairs are zero.
  class JointDigits {
   public:
    JointDigits(const EccMpi& u1, const EccMpi& u2);
    // The next pair and its bit position; false after position 0.
    bool next(int& d1, int& d2, int64_t& position);

   private:
    const EccMpi& m_u1;
    const EccMpi& m_u2;
    int64_t m_position;
    int m_c1;
    int m_c2;
  };

 public:
  // The general field of the point formulas (EccGroup.cpp).
  class MpiField;

 private:
  friend class MpiField;

  int m_kind = 0;
  EccMpi m_p;
  EccMpi m_a;
  EccMpi m_b;
  EccPoint m_G;
  EccMpi m_n;
  ReduceFn m_reduce = nullptr;

  // Field temporaries of the point operations.
  static constexpr int kWork = 14;
  EccMpi m_product;
  EccMpi m_work[kWork];
  EccPoint m_negated;
};
