/*
 * Decodes ML-DSA public keys and signatures into rho, t1, c tilde, z and hint rows. It walks the
 * fixed byte layouts with lengths taken from the parameter set and hands each polynomial's bit
 * unpacking to the owned poly module. Only hint decoding can fail; the buffer lengths must already
 * match p.publicKeyBytes or p.signatureBytes, since nothing here checks them.
 */
#include "AsymmMLDSA_packing.h"

#include <cstring>

#include "AsymmMLDSA_poly.h"

AsymmMLDSA_packing::AsymmMLDSA_packing() : m_pPoly(new AsymmMLDSA_poly) {}

AsymmMLDSA_packing::~AsymmMLDSA_packing() { delete m_pPoly; }

void AsymmMLDSA_packing::unpackPk(uint8_t rho[32], Poly t1[], const uint8_t* pk,
                                  const mldsa::Params& p) {
  std::memcpy(rho, pk, mldsa::kSeedBytes);
  pk += mldsa::kSeedBytes;
  // t1 follows rho directly, 320 bytes per row.
  for (int i = 0; i < p.k; ++i) m_pPoly->unpackT1(t1[i], pk + i * mldsa::kT1PolyBytes);
}

bool AsymmMLDSA_packing::unpackSig(uint8_t* cTilde, Poly z[], uint8_t hint[][mldsa::kN],
                                   const uint8_t* sig, const mldsa::Params& p) {
  std::memcpy(cTilde, sig, p.cTildeBytes);
  sig += p.cTildeBytes;
  for (int i = 0; i < p.l; ++i) {
    m_pPoly->unpackZ(z[i], sig + i * p.zPolyBytes(), p.gamma1, p.zBits());
  }
  sig += p.l * p.zPolyBytes();
  return unpackHint(hint, sig, p);
}

bool AsymmMLDSA_packing::unpackHint(uint8_t hint[][mldsa::kN], const uint8_t* in,
                                    const mldsa::Params& p) {
  // omega index bytes, then k cumulative counts.
  const uint8_t* counts = in + p.omega;
  int index = 0;
  for (int row = 0; row < p.k; ++row) {
    std::memset(hint[row], 0, mldsa::kN);
    // end is the running total of hint indices through this row; for example, counts 2, 2, 5 give
    // rows with 2, 0 and 3 indices.
    const int end = counts[row];
    if (end < index || end > p.omega) return false;
    for (int j = index; j < end; ++j) {
      // Indices must rise strictly within a row, so each hint has only one encoding; the
      // comparison restarts at every row.
      if (j > index && in[j] <= in[j - 1]) return false;
      hint[row][in[j]] = 1;
    }
    index = end;
  }
  // Index slots past the last count must be zero, again so that the encoding is unique.
  for (int j = index; j < p.omega; ++j) {
    if (in[j] != 0) return false;
  }
  return true;
}
