// A point of a short Weierstrass curve in Jacobian coordinates: (X, Y, Z)
// stands for the affine point (X / Z^2, Y / Z^3); Z = 0 is the point at
// infinity, which the arithmetic writes as (1, 1, 0).
#pragma once

#include "EccMpi.h"

struct EccPoint {
  EccMpi X;
  EccMpi Y;
  EccMpi Z;

  bool isInfinity() const { return Z.isZero(); }

  // (1, 1, 0).
  static int setInfinity(EccPoint& R);
  static int copy(EccPoint& R, const EccPoint& P);
};
