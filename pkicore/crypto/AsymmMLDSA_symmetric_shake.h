// The SHAKE streams that the ML-DSA verifier samples from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AsymmMLDSA_fips202.h"

class AsymmMLDSA_symmetric_shake {
 public:
  using Stream = AsymmMLDSA_fips202::Stream;

  AsymmMLDSA_symmetric_shake();
  virtual ~AsymmMLDSA_symmetric_shake();
  AsymmMLDSA_symmetric_shake(const AsymmMLDSA_symmetric_shake&) = delete;
  AsymmMLDSA_symmetric_shake& operator=(const AsymmMLDSA_symmetric_shake&) = delete;

  // SHAKE128 over the 32-byte seed followed by the nonce (two bytes, low byte first).
  void stream128Init(Stream& stream, const uint8_t seed[32], uint16_t nonce);
  // SHAKE256 over a whole seed.
  void stream256Init(Stream& stream, const uint8_t* seed, size_t len);
  // The next whole blocks of a stream (168 or 136 bytes each).
  void squeezeBlocks(uint8_t* out, size_t blocks, Stream& stream);

 private:
  AsymmMLDSA_fips202* m_pFips202;
};
