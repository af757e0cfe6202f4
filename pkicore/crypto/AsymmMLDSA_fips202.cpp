/*
 * Implements a Keccak sponge with SHAKE padding over 25 64-bit lanes. streamInit, streamAbsorb and
 * streamFinalize build up a padded state, and squeezeBlocks then permutes it and writes out whole
 * rate-sized blocks. absorbOnce and shake256 chain these steps for a one-shot SHAKE256 input. The
 * Stream's position counts the bytes already XORed into the current block, so streamFinalize must
 * follow the last absorb. Squeezing starts with a permutation because streamFinalize leaves the
 * padded block unpermuted.
 */
#include "AsymmMLDSA_fips202.h"

#include <cstring>

#include "ByteOrder.h"
#include "KeccakF1600.h"

namespace {

// Byte i of a block goes into lane i/8 at bit 8(i mod 8).
inline void xorByte(uint64_t lanes[25], size_t i, uint8_t byte) {
  // For example, byte 13 goes to lane 1 at bit 40, the same place a little-endian 64-bit load of
  // the block would put it.
  lanes[i / 8] ^= uint64_t(byte) << (8 * (i % 8));
}

}  // namespace

void AsymmMLDSA_fips202::permute(uint64_t lanes[25]) { keccakF1600(lanes); }

void AsymmMLDSA_fips202::streamInit(Stream& stream, size_t rate) {
  std::memset(stream.lanes, 0, sizeof stream.lanes);
  stream.position = 0;
  stream.rate = rate;
}

void AsymmMLDSA_fips202::streamAbsorb(Stream& stream, const uint8_t* data, size_t len) {
  // Whole blocks go in word by word once the stream is at a block start.
  if (stream.position == 0) {
    // The word-by-word path runs only at position 0, where block and lane boundaries line up; both
    // rates, 136 and 168, are multiples of 8.
    for (; len >= stream.rate; data += stream.rate, len -= stream.rate) {
      for (size_t i = 0; i < stream.rate / 8; ++i)
        stream.lanes[i] ^= byteorder::loadLE64(data + 8 * i);
      permute(stream.lanes);
    }
  }
  for (size_t i = 0; i < len; ++i) {
    xorByte(stream.lanes, stream.position++, data[i]);
    if (stream.position == stream.rate) {
      permute(stream.lanes);
      stream.position = 0;
    }
  }
}

void AsymmMLDSA_fips202::streamFinalize(Stream& stream) {
  // The 0x1F domain byte lands just after the last data byte and 0x80 on the block's last byte;
  // when position is rate - 1 both go into one byte, giving 0x9F.
  xorByte(stream.lanes, stream.position, 0x1F);
  xorByte(stream.lanes, stream.rate - 1, 0x80);
  stream.position = 0;
}

void AsymmMLDSA_fips202::absorbOnce(uint64_t lanes[25], const uint8_t* data, size_t len) {
  Stream stream;
  streamInit(stream, kRate256);
  streamAbsorb(stream, data, len);
  streamFinalize(stream);
  std::memcpy(lanes, stream.lanes, sizeof stream.lanes);
}

void AsymmMLDSA_fips202::squeezeBlocks(uint8_t* out, size_t blocks, uint64_t lanes[25],
                                       size_t rate) {
  for (; blocks > 0; --blocks, out += rate) {
    // Permuting before reading matches streamFinalize leaving the last block unpermuted, and lets
    // later calls continue the same output stream.
    permute(lanes);
    for (size_t i = 0; i < rate / 8; ++i) byteorder::storeLE64(out + 8 * i, lanes[i]);
  }
}

void AsymmMLDSA_fips202::shake256(uint8_t out[64], const uint8_t* data, size_t len) {
  uint64_t lanes[25];
  // A whole 136-byte block is squeezed, but only its first 64 bytes are kept.
  uint8_t block[kRate256];
  absorbOnce(lanes, data, len);
  squeezeBlocks(block, 1, lanes, kRate256);
  std::memcpy(out, block, 64);
}
