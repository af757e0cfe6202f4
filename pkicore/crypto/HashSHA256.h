// SHA-256 (FIPS 180-4). The object holds no state: every operation works on a
// context that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

class HashSHA256 {
 public:
  static constexpr size_t kDigestSize = 32;

  struct Context {
    uint32_t count[2];    // bits absorbed, low word first
    uint32_t buffer[16];  // bytes as received; big-endian words just before compression
    uint32_t state[8];    // chaining words
  };

  virtual ~HashSHA256() = default;

  // Sets the bit count to zero and the chaining words to their initial values.
  void init(Context& ctx);
  // Compresses a block already converted to big-endian words into ctx.state.
  void transform(Context& ctx, const uint32_t block[16]);
  // Absorbs `len` bytes.
  void update(Context& ctx, const uint8_t* data, size_t len);
  // Pads and writes the 32-byte digest; the chaining words are left in output byte order.
  void finish(Context& ctx, uint8_t out[kDigestSize]);
};
