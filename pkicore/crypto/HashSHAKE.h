// SHAKE128 and SHAKE256 (FIPS 202) over a byte-buffered Keccak sponge. The
// record is the state; its operations are static functions over it.
#pragma once

#include <cstddef>
#include <cstdint>

struct HashSHAKE {
  static constexpr uint32_t kRate128 = 168;
  static constexpr uint32_t kRate256 = 136;

  uint64_t lanes[25];   // lane (x, y) at index x + 5y
  uint8_t buffer[200];  // absorbing: the current input block; squeezing: the current output block
  uint32_t rate;        // bytes per block
  uint64_t position;    // absorbing: bytes buffered; squeezing: output bytes not yet delivered

  // Zeroes the state and sets the rate (kRate128 or kRate256).
  static void init(HashSHAKE& state, uint32_t rate);
  // Absorbs `len` bytes; may be called repeatedly before finalize.
  static void absorb(HashSHAKE& state, const uint8_t* data, size_t len);
  // Applies the SHAKE padding, permutes and buffers the first output block.
  static void finalize(HashSHAKE& state);
  // Delivers the next `len` output bytes to `out`, or skips them when `out` is null.
  static void squeeze(HashSHAKE& state, uint8_t* out, size_t len);
  // Keccak-f[1600] on the lanes.
  static void permute(HashSHAKE& state);
};
