/*
 * Builds matrix-vector rows and vector-wide NTT and norm checks by looping over polynomials with
 * one owned poly module. Matrix entries are regenerated from rho for each row instead of being
 * stored, so every matrixRowProduct call runs l SHAKE128 samplings.
 */
#include "AsymmMLDSA_polyvec.h"

#include <cstring>

#include "AsymmMLDSA_poly.h"

AsymmMLDSA_polyvec::AsymmMLDSA_polyvec() : m_pPoly(new AsymmMLDSA_poly) {}

AsymmMLDSA_polyvec::~AsymmMLDSA_polyvec() { delete m_pPoly; }

void AsymmMLDSA_polyvec::matrixRowProduct(Poly& w, const uint8_t rho[32], int row, const Poly v[],
                                          int l) {
  // w is an accumulator, so it must start at zero; the sum of l Montgomery products is left
  // unreduced here.
  std::memset(w.coeffs, 0, sizeof w.coeffs);
  Poly entry;
  for (int column = 0; column < l; ++column) {
    // The nonce puts the column index in its low byte, the row index in its high byte.
    m_pPoly->uniform(entry, rho, uint16_t(row << 8 | column));
    m_pPoly->pointwiseAccumulate(w, entry, v[column]);
  }
}

void AsymmMLDSA_polyvec::ntt(Poly v[], int n) {
  for (int i = 0; i < n; ++i) m_pPoly->ntt(v[i]);
}

bool AsymmMLDSA_polyvec::chknorm(const Poly v[], int n, int32_t bound) {
  for (int i = 0; i < n; ++i) {
    // Returns at the first polynomial that reaches the bound.
    if (m_pPoly->chknorm(v[i], bound)) return true;
  }
  return false;
}
