// Vectors of polynomials of the ML-DSA verifier. The matrix A is never held
// whole: each product row samples its entries one at a time.
#pragma once

#include <cstdint>

#include "AsymmMLDSA_params.h"

class AsymmMLDSA_poly;

class AsymmMLDSA_polyvec {
 public:
  using Poly = mldsa::Poly;

  AsymmMLDSA_polyvec();
  virtual ~AsymmMLDSA_polyvec();
  AsymmMLDSA_polyvec(const AsymmMLDSA_polyvec&) = delete;
  AsymmMLDSA_polyvec& operator=(const AsymmMLDSA_polyvec&) = delete;

  // Row `row` of A (expanded from rho) times the NTT-domain vector v of
  // length l, in the NTT domain with a factor 2^-32.
  void matrixRowProduct(Poly& w, const uint8_t rho[32], int row, const Poly v[], int l);
  void ntt(Poly v[], int n);
  // True when some coefficient of the n polynomials has an absolute value of `bound` or more.
  bool chknorm(const Poly v[], int n, int32_t bound);

 private:
  AsymmMLDSA_poly* m_pPoly;
};
