// SHA-512 and SHA-384 (FIPS 180-4). HashSHA512 is the context itself; its
// operations are static functions over it. Users allocate it on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashSHA512 {
  static constexpr size_t kDigestSize = 64;
  static constexpr size_t kDigestSize384 = 48;
  static constexpr size_t kBlockSize = 128;

  uint64_t h[8];      // chaining words; after finish the digest, in output byte order
  uint64_t w[80];     // schedule area; w[0..15] is the 128-byte block buffer (the
                      // compression keeps the rest of the schedule in registers)
  uint64_t position;  // bytes held in the block buffer
  uint64_t total;     // bytes absorbed

  // Sets position and total to zero and the chaining words to their initial values.
  static void init(HashSHA512& ctx);
  // The same for SHA-384: its own initial values, and its digest is the first
  // kDigestSize384 bytes of what finish writes.
  static void init384(HashSHA512& ctx);
  // Absorbs `len` bytes; every length a caller can hold is absorbed in full.
  static void update(HashSHA512& ctx, const uint8_t* data, size_t len);
  // Pads and compresses the last block(s); leaves the digest in the chaining
  // words and copies it to `out` unless that is null.
  static void finish(HashSHA512& ctx, uint8_t* out);
  // Compresses the buffered block.
  static void transform(HashSHA512& ctx);
};
