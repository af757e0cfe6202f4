// The number-theoretic transform of the ML-DSA verifier (zeta = 1753).
#pragma once

#include <cstdint>

class AsymmMLDSA_reduce;

class AsymmMLDSA_ntt {
 public:
  AsymmMLDSA_ntt();
  virtual ~AsymmMLDSA_ntt();
  AsymmMLDSA_ntt(const AsymmMLDSA_ntt&) = delete;
  AsymmMLDSA_ntt& operator=(const AsymmMLDSA_ntt&) = delete;

  // Forward NTT in place, output in bit-reversed order. Inputs below q in
  // absolute value give outputs below 9q.
  void ntt(int32_t a[256]);
  // Inverse NTT in place, multiplied by 2^32: undoes the factor 2^-32 of one
  // Montgomery product. Inputs below q in absolute value give outputs below q.
  void invnttTomont(int32_t a[256]);

 private:
  AsymmMLDSA_reduce* m_pReduce;
};
