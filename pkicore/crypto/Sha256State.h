// A self-contained SHA-256 (FIPS 180-4) over a state that its users allocate
// on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256State {
  uint32_t h[8];      // chaining words; after sha256Final the digest, in output byte order
  uint32_t w[64];     // schedule area; w[0..15] is the 64-byte block buffer (the
                      // compression keeps the rest of the schedule in registers)
  uint64_t position;  // bytes held in the block buffer
  uint64_t total;     // bytes absorbed
};

// Sets the position and total to zero and the chaining words to their initial values.
void sha256Init(Sha256State& state);
// Absorbs `len` bytes.
void sha256Update(Sha256State& state, const uint8_t* data, size_t len);
// Pads and compresses the last block(s); leaves the digest as the first 32
// bytes of the state and also copies it to `out` unless that is null.
void sha256Final(Sha256State& state, uint8_t* out);
// Compresses the buffered block.
void sha256Transform(Sha256State& state);
// One call: the 32-byte digest of `data`. Returns 0, or 100 (nothing written)
// when the state cannot be allocated.
int sha256Digest(const uint8_t* data, size_t len, uint8_t out[32]);
