/*
 * Builds the SHAKE streams used for sampling. SHAKE128 runs over a 32-byte seed and a
 * little-endian 16-bit nonce for matrix entries, and SHAKE256 runs over a seed of any length for
 * the challenge. Each init already finalizes the stream, so only squeezeBlocks may follow it. The
 * stream carries its own rate, so squeezing needs no rate argument.
 */
#include "AsymmMLDSA_symmetric_shake.h"

AsymmMLDSA_symmetric_shake::AsymmMLDSA_symmetric_shake() : m_pFips202(new AsymmMLDSA_fips202) {}

AsymmMLDSA_symmetric_shake::~AsymmMLDSA_symmetric_shake() { delete m_pFips202; }

void AsymmMLDSA_symmetric_shake::stream128Init(Stream& stream, const uint8_t seed[32],
                                               uint16_t nonce) {
  // Low byte first: nonce 0x0102 is absorbed as 02 01.
  const uint8_t nonceBytes[2] = {uint8_t(nonce), uint8_t(nonce >> 8)};
  m_pFips202->streamInit(stream, AsymmMLDSA_fips202::kRate128);
  m_pFips202->streamAbsorb(stream, seed, 32);
  m_pFips202->streamAbsorb(stream, nonceBytes, 2);
  m_pFips202->streamFinalize(stream);
}

void AsymmMLDSA_symmetric_shake::stream256Init(Stream& stream, const uint8_t* seed, size_t len) {
  m_pFips202->streamInit(stream, AsymmMLDSA_fips202::kRate256);
  m_pFips202->streamAbsorb(stream, seed, len);
  m_pFips202->streamFinalize(stream);
}

void AsymmMLDSA_symmetric_shake::squeezeBlocks(uint8_t* out, size_t blocks, Stream& stream) {
  m_pFips202->squeezeBlocks(out, blocks, stream.lanes, stream.rate);
}
