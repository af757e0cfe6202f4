// The buffering shared by the 64-byte-block digests that keep a 64-bit bit
// count as two 32-bit words (MD5, SHA-1, SHA-256, HAS-160).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"

namespace bitcount {

constexpr size_t kBlockSize = 64;

// Adds `len` bytes to the bit count (low word first) modulo 2^64 and returns
// how many bytes the buffer held before.
inline size_t addBytes(uint32_t count[2], size_t len) {
  const size_t held = (count[0] >> 3) & (kBlockSize - 1);
  const uint32_t low = count[0] + uint32_t(uint64_t(len) << 3);
  if (low < count[0]) ++count[1];
  count[0] = low;
  count[1] += uint32_t(uint64_t(len) >> 29);
  return held;
}

// Absorbs `len` bytes: fills the partial block and compresses it with
// `compressBuffer()`, hands the whole blocks of the input straight to
// `compressBlocks(blocks, count)`, and keeps the rest in the buffer.
template <class CompressBuffer, class CompressBlocks>
void update(uint32_t count[2], uint8_t* buffer, const uint8_t* data, size_t len,
            CompressBuffer compressBuffer, CompressBlocks compressBlocks) {
  if (len == 0) return;
  const size_t held = addBytes(count, len);
  if (held != 0) {
    const size_t room = kBlockSize - held;
    if (len < room) {
      std::memcpy(buffer + held, data, len);
      return;
    }
    std::memcpy(buffer + held, data, room);
    compressBuffer();
    data += room;
    len -= room;
  }
  if (len >= kBlockSize) {
    compressBlocks(data, len / kBlockSize);
    data += len - len % kBlockSize;
    len %= kBlockSize;
  }
  if (len != 0) std::memcpy(buffer, data, len);
}

// Pads with 0x80 and zeros and ends the last block with the bit count, in
// big-endian (high word first) or little-endian (low word first) order.
template <class Compress>
void pad(const uint32_t count[2], uint8_t* buffer, bool bigEndian, Compress compress) {
  size_t held = (count[0] >> 3) & (kBlockSize - 1);
  buffer[held++] = 0x80;
  if (held > kBlockSize - 8) {
    std::memset(buffer + held, 0, kBlockSize - held);
    compress();
    held = 0;
  }
  std::memset(buffer + held, 0, kBlockSize - 8 - held);
  if (bigEndian) {
    byteorder::storeBE32(buffer + 56, count[1]);
    byteorder::storeBE32(buffer + 60, count[0]);
  } else {
    byteorder::storeLE32(buffer + 56, count[0]);
    byteorder::storeLE32(buffer + 60, count[1]);
  }
  compress();
}

// MD5 and HAS-160 keep the block buffer as bytes and read it as
// little-endian words; `transform(block)` compresses one 64-byte block.
template <class Context, class Transform>
void updateLittleEndian(Context& ctx, const uint8_t* data, size_t len, Transform transform) {
  update(
      ctx.count, ctx.buffer, data, len, [&] { transform(ctx.buffer); },
      [&](const uint8_t* blocks, size_t count) {
        for (size_t i = 0; i < count; ++i) transform(blocks + kBlockSize * i);
      });
}

// Pads and writes the chaining words little-endian to `out`.
template <size_t Words, class Context, class Transform>
void finishLittleEndian(Context& ctx, uint8_t* out, Transform transform) {
  pad(ctx.count, ctx.buffer, false, [&] { transform(ctx.buffer); });
  for (size_t i = 0; i < Words; ++i) byteorder::storeLE32(out + 4 * i, ctx.state[i]);
}

// SHA-1 and SHA-256 keep the block buffer as 16 words: bytes as received,
// converted in place to big-endian words just before each compression.
template <class Context, class Transform, class CompressBlocks>
void updateBigEndian(Context& ctx, const uint8_t* data, size_t len, Transform transform,
                     CompressBlocks compressBlocks) {
  update(
      ctx.count, reinterpret_cast<uint8_t*>(ctx.buffer), data, len,
      [&] {
        byteorder::wordsFromBigEndianBytes(ctx.buffer, 16);
        transform(ctx.buffer);
      },
      compressBlocks);
}

// Pads, writes the chaining words big-endian to `out` and leaves them in
// that byte order in the context.
template <size_t Words, class Context, class Transform>
void finishBigEndian(Context& ctx, uint8_t* out, Transform transform) {
  pad(ctx.count, reinterpret_cast<uint8_t*>(ctx.buffer), true, [&] {
    byteorder::wordsFromBigEndianBytes(ctx.buffer, 16);
    transform(ctx.buffer);
  });
  for (size_t i = 0; i < Words; ++i) byteorder::storeBE32(out + 4 * i, ctx.state[i]);
  std::memcpy(ctx.state, out, 4 * Words);
}

}  // namespace bitcount
