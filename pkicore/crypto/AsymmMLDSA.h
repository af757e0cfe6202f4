// ML-DSA signature verification (FIPS 204), pure mode. The object owns the
// algorithm's module objects; a verification keeps all its working data on
// the stack of the verify call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AsymmMLDSA_params.h"

class AsymmMLDSA_polyvec;
class AsymmMLDSA_poly;
class AsymmMLDSA_packing;
class AsymmMLDSA_symmetric_shake;
class AsymmMLDSA_fips202;

class AsymmMLDSA {
 public:
  AsymmMLDSA();
  virtual ~AsymmMLDSA();
  AsymmMLDSA(const AsymmMLDSA&) = delete;
  AsymmMLDSA& operator=(const AsymmMLDSA&) = delete;

  // Each returns 0 when `sig` is a valid signature of `msg` under `pk`, else
  // -1 (also for a signature or public key of the wrong length). `prefix` is
  // absorbed between tr and the message: 0x00 0x00 for the pure mode with an
  // empty context.
  int verify44(const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
               const uint8_t prefix[2], const uint8_t* pk, size_t pkLen);
  int verify65(const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
               const uint8_t prefix[2], const uint8_t* pk, size_t pkLen);
  int verify87(const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
               const uint8_t prefix[2], const uint8_t* pk, size_t pkLen);

 private:
  int verify(const mldsa::Params& p, const uint8_t* sig, size_t sigLen, const uint8_t* msg,
             size_t msgLen, const uint8_t prefix[2], const uint8_t* pk, size_t pkLen);

  AsymmMLDSA_polyvec* m_pPolyvec;
  AsymmMLDSA_poly* m_pPoly;
  AsymmMLDSA_packing* m_pPacking;
  AsymmMLDSA_symmetric_shake* m_pSymmetric;
  AsymmMLDSA_fips202* m_pFips202;
};
