// Single polynomials of the ML-DSA verifier: sampling, arithmetic, rounding
// and bit packing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AsymmMLDSA_params.h"

class AsymmMLDSA_ntt;
class AsymmMLDSA_reduce;
class AsymmMLDSA_rounding;
class AsymmMLDSA_symmetric_shake;
class AsymmMLDSA_fips202;

class AsymmMLDSA_poly {
 public:
  using Poly = mldsa::Poly;

  AsymmMLDSA_poly();
  virtual ~AsymmMLDSA_poly();
  AsymmMLDSA_poly(const AsymmMLDSA_poly&) = delete;
  AsymmMLDSA_poly& operator=(const AsymmMLDSA_poly&) = delete;

  // Matrix entry by rejection sampling from SHAKE128(seed, nonce): 23-bit
  // little-endian values below q, in the NTT domain.
  void uniform(Poly& a, const uint8_t seed[32], uint16_t nonce);
  // SampleInBall: tau coefficients of +1 or -1 drawn from SHAKE256(cTilde).
  void challenge(Poly& c, const uint8_t* cTilde, size_t cTildeLen, int tau);

  void ntt(Poly& a);
  void invnttTomont(Poly& a);
  // c = a * b / 2^32 coefficient by coefficient (NTT domain).
  void pointwiseMontgomery(Poly& c, const Poly& a, const Poly& b);
  // c += a * b / 2^32 coefficient by coefficient (NTT domain).
  void pointwiseAccumulate(Poly& c, const Poly& a, const Poly& b);
  void sub(Poly& c, const Poly& a, const Poly& b);
  void reduce(Poly& a);
  void caddq(Poly& a);
  // Multiplies by 2^d.
  void shiftl(Poly& a);
  // True when some coefficient's absolute value is `bound` or more.
  bool chknorm(const Poly& a, int32_t bound);
  // The high parts of a (coefficients in 0 .. q-1) corrected by the hint bits (0 or 1).
  void useHint(Poly& b, const Poly& a, const uint8_t hint[mldsa::kN], int32_t gamma2);

  // t1 from 320 bytes (10 bits per coefficient).
  void unpackT1(Poly& t1, const uint8_t* in);
  // z from bits-per-coefficient bytes: coefficient = gamma1 - stored value.
  void unpackZ(Poly& z, const uint8_t* in, int32_t gamma1, unsigned bits);
  // w1 to `bits` per coefficient.
  void packW1(uint8_t* out, const Poly& w1, unsigned bits);

 private:
  AsymmMLDSA_ntt* m_pNtt;
  AsymmMLDSA_reduce* m_pReduce;
  AsymmMLDSA_rounding* m_pRounding;
  AsymmMLDSA_symmetric_shake* m_pSymmetric;
  AsymmMLDSA_fips202* m_pFips202;
};
