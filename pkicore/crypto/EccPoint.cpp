/*
 * Sets and copies Jacobian points coordinate by coordinate, stopping at the first nonzero return
 * from EccMpi.
 */
#include "EccPoint.h"

int EccPoint::setInfinity(EccPoint& R) {
  int rc = EccMpi::setInt(R.X, 1);
  if (rc == 0) rc = EccMpi::setInt(R.Y, 1);
  if (rc == 0) rc = EccMpi::setInt(R.Z, 0);
  return rc;
}

int EccPoint::copy(EccPoint& R, const EccPoint& P) {
  int rc = EccMpi::copy(R.X, P.X);
  if (rc == 0) rc = EccMpi::copy(R.Y, P.Y);
  if (rc == 0) rc = EccMpi::copy(R.Z, P.Z);
  return rc;
}
