// Decoding of ML-DSA public keys and signatures (FIPS 204 byte layouts).
#pragma once

#include <cstdint>

#include "AsymmMLDSA_params.h"

class AsymmMLDSA_poly;

class AsymmMLDSA_packing {
 public:
  using Poly = mldsa::Poly;

  AsymmMLDSA_packing();
  virtual ~AsymmMLDSA_packing();
  AsymmMLDSA_packing(const AsymmMLDSA_packing&) = delete;
  AsymmMLDSA_packing& operator=(const AsymmMLDSA_packing&) = delete;

  // rho and the k polynomials of t1 from a public key of p.publicKeyBytes.
  void unpackPk(uint8_t rho[32], Poly t1[], const uint8_t* pk, const mldsa::Params& p);
  // c tilde, the l polynomials of z and the k hint rows (0 or 1 per
  // coefficient) from a signature of p.signatureBytes. Returns false when the
  // hint is malformed: counts decreasing or above omega, indices not strictly
  // increasing within a row, or a non-zero unused index byte.
  bool unpackSig(uint8_t* cTilde, Poly z[], uint8_t hint[][mldsa::kN], const uint8_t* sig,
                 const mldsa::Params& p);

 private:
  bool unpackHint(uint8_t hint[][mldsa::kN], const uint8_t* in, const mldsa::Params& p);

  AsymmMLDSA_poly* m_pPoly;
};
