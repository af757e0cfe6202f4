// Conversions between EccMpi and OpenSSL's BIGNUM, the oracle of the
// elliptic-curve tests.
#pragma once

#include <openssl/bn.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/EccMpi.h"

namespace ecctest {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

inline Bn newBn() { return Bn(BN_new()); }

inline Bn bnFromHex(const char* hex) {
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, hex);
  return Bn(b);
}

// The value of x (a zero of either sign is 0).
inline Bn toBn(const EccMpi& x) {
  Bn b = newBn();
  std::vector<uint8_t> bytes(4 * size_t(x.capacity()) + 1);
  for (uint32_t i = 0; i < x.capacity(); ++i) {
    for (int k = 0; k < 4; ++k)
      bytes[bytes.size() - 1 - (4 * i + k)] = uint8_t(x.limbs()[i] >> (8 * k));
  }
  BN_bin2bn(bytes.data(), int(bytes.size()), b.get());
  if (x.sign() < 0 && !x.isZero()) BN_set_negative(b.get(), 1);
  return b;
}

// x = b, with b's sign.
inline void fromBn(EccMpi& x, const BIGNUM* b) {
  std::vector<uint8_t> bytes(size_t(BN_num_bytes(b)));
  BN_bn2bin(b, bytes.data());
  EccMpi::readBinary(x, bytes.data(), bytes.size());
  if (BN_is_negative(b)) {
    EccMpi zero;
    EccMpi::sub(x, zero, x);
  }
}

inline std::string hexOf(const BIGNUM* b) {
  char* s = BN_bn2hex(b);
  std::string out = s;
  OPENSSL_free(s);
  return out;
}

inline std::string hexOf(const EccMpi& x) { return hexOf(toBn(x).get()); }

}  // namespace ecctest
