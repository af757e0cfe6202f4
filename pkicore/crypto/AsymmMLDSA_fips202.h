// The lane-oriented Keccak sponge of the ML-DSA verifier: SHAKE128 and
// SHAKE256 over a bare 25-lane state, with whole-block squeezing.
#pragma once

#include <cstddef>
#include <cstdint>

class AsymmMLDSA_fips202 {
 public:
  static constexpr size_t kRate128 = 168;
  static constexpr size_t kRate256 = 136;

  // A sponge being absorbed incrementally: the lanes and the running byte position.
  struct Stream {
    uint64_t lanes[25];
    size_t position;
    size_t rate;
  };

  virtual ~AsymmMLDSA_fips202() = default;

  // Keccak-f[1600] on the lanes.
  void permute(uint64_t lanes[25]);
  // Zeroes the lanes and absorbs a whole input at rate 136 with the SHAKE padding.
  void absorbOnce(uint64_t lanes[25], const uint8_t* data, size_t len);
  // Per block: permutes, then writes the first `rate` bytes of the lanes to `out`.
  void squeezeBlocks(uint8_t* out, size_t blocks, uint64_t lanes[25], size_t rate);
  // SHAKE256 of a whole input to 64 bytes.
  void shake256(uint8_t out[64], const uint8_t* data, size_t len);

  // Incremental absorbing: start, absorb any number of pieces, then pad; the
  // stream's lanes are then ready for squeezeBlocks.
  void streamInit(Stream& stream, size_t rate);
  void streamAbsorb(Stream& stream, const uint8_t* data, size_t len);
  void streamFinalize(Stream& stream);
};
