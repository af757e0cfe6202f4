// HAS-160 (TTAS.KO-12.0011/R2). The object holds no state; `digest` is the
// one-call entry, the other operations serve it.
#pragma once

#include <cstddef>
#include <cstdint>

class HashHAS160 {
 public:
  static constexpr size_t kDigestSize = 20;

  struct Context {
    uint32_t count[2];   // bits absorbed, low word first
    uint32_t state[5];   // chaining words
    uint8_t buffer[64];  // the block being filled
  };

  virtual ~HashHAS160() = default;

  // One call: writes the 20-byte digest of `data`.
  void digest(uint8_t out[kDigestSize], const uint8_t* data, size_t len);
  // Sets the bit count to zero and the chaining words to their initial values.
  void init(Context& ctx);
  // Absorbs `len` bytes.
  void update(Context& ctx, const uint8_t* data, size_t len);
  // Pads, compresses the last block(s) and writes the digest.
  void finish(Context& ctx, uint8_t out[kDigestSize]);
  // Compresses one 64-byte block (read as 16 little-endian words) into `state`.
  void transform(uint32_t state[5], const uint8_t block[64]);
};
