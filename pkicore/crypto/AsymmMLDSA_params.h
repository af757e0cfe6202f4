// ML-DSA (FIPS 204) constants, parameter sets and the polynomial type shared
// by the verifier's modules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mldsa {

constexpr int kN = 256;
constexpr int32_t kQ = 8380417;
constexpr int kD = 13;
constexpr size_t kSeedBytes = 32;  // rho
constexpr size_t kTrBytes = 64;
constexpr size_t kMuBytes = 64;
constexpr size_t kT1PolyBytes = 320;  // 10 bits per coefficient
constexpr int kMaxK = 8;
constexpr int kMaxL = 7;

struct Params {
  int k;           // rows of A
  int l;           // columns of A
  int tau;         // non-zero coefficients of the challenge
  int32_t beta;    // tau * eta
  int32_t gamma1;  // range of z
  int32_t gamma2;  // low-order rounding range
  int omega;       // maximum number of hint bits
  size_t cTildeBytes;
  size_t publicKeyBytes;
  size_t signatureBytes;

  unsigned zBits() const { return gamma1 == (1 << 17) ? 18 : 20; }
  size_t zPolyBytes() const { return size_t(kN) * zBits() / 8; }
  unsigned w1Bits() const { return gamma2 == (kQ - 1) / 88 ? 6 : 4; }
  size_t w1PolyBytes() const { return size_t(kN) * w1Bits() / 8; }
};

constexpr Params kMLDSA44{4, 4, 39, 78, 1 << 17, (kQ - 1) / 88, 80, 32, 1312, 2420};
constexpr Params kMLDSA65{6, 5, 49, 196, 1 << 19, (kQ - 1) / 32, 55, 48, 1952, 3309};
constexpr Params kMLDSA87{8, 7, 60, 120, 1 << 19, (kQ - 1) / 32, 75, 64, 2592, 4627};

struct Poly {
  int32_t coeffs[kN];
};

}  // namespace mldsa
