// MD5 (RFC 1321). The object holds no state: every operation works on a
// context that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

class HashMD5 {
 public:
  static constexpr size_t kDigestSize = 16;

  struct Context {
    uint32_t count[2];   // bits absorbed, low word first
    uint32_t state[4];   // chaining words A, B, C, D
    uint8_t buffer[64];  // the block being filled
  };

  virtual ~HashMD5() = default;

  // Sets the bit count to zero and the chaining words to their initial values.
  void init(Context& ctx);
  // Compresses one 64-byte block (read as 16 little-endian words) into `state`.
  void transform(uint32_t state[4], const uint8_t block[64]);
  // Absorbs `len` bytes.
  void update(Context& ctx, const uint8_t* data, size_t len);
  // Pads, compresses the last block(s) and writes the 16-byte digest.
  void finish(Context& ctx, uint8_t out[kDigestSize]);
};
