// AES encryption (FIPS 197) for 128-, 192- and 256-bit keys. The record is
// the expanded key; its operations are static functions over it. The cipher
// keys the random generator, so it uses no table indexed by secret bytes: the
// S-box is computed as an inversion in GF(2^8) in constant time.
#pragma once

#include <cstddef>
#include <cstdint>

struct CipherAES {
  static constexpr int kBlockSize = 16;
  static constexpr int kMaxRoundKeyWords = 60;
  static constexpr int kBadKeyLength = 225;

  int32_t rounds;                         // 10, 12 or 14
  uint32_t roundKeys[kMaxRoundKeyWords];  // 4 x (rounds + 1) words, bytes little-endian

  // Expands a 16-, 24- or 32-byte key. Returns 0, or kBadKeyLength (the
  // cipher unchanged) for any other length.
  static int setKey(CipherAES& cipher, const uint8_t* key, size_t keyLen);
  // Encrypts one block; `out` may be `in`.
  static void encryptBlock(const CipherAES& cipher, const uint8_t in[kBlockSize],
                           uint8_t out[kBlockSize]);
};
