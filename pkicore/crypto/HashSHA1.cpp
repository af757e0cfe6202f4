#include "HashSHA1.h"

#include <cstring>

#include "BitCountDigest.h"
#include "ByteOrder.h"

using byteorder::rotl32;

void HashSHA1::init(Context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  std::memcpy(ctx.state, HashSHA1::kInitialState, sizeof ctx.state);
}

void HashSHA1::transform(Context& ctx, const uint32_t block[16]) {
  // The schedule is kept as a 16-word ring.
  uint32_t w[16];
  std::memcpy(w, block, sizeof w);
  uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3], e = ctx.state[4];
  auto step = [&](uint32_t f, uint32_t k, unsigned i) {
    if (i >= 16) {
      w[i & 15] = rotl32(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    }
    const uint32_t t = rotl32(a, 5) + f + e + k + w[i & 15];
    e = d;
    d = c;
    c = rotl32(b, 30);
    b = a;
    a = t;
  };
#pragma GCC unroll 20
  for (unsigned i = 0; i < 20; ++i) step(d ^ (b & (c ^ d)), 0x5a827999u, i);
#pragma GCC unroll 20
  for (unsigned i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ed9eba1u, i);
#pragma GCC unroll 20
  for (unsigned i = 40; i < 60; ++i) step((b & c) | (d & (b | c)), 0x8f1bbcdcu, i);
#pragma GCC unroll 20
  for (unsigned i = 60; i < 80; ++i) step(b ^ c ^ d, 0xca62c1d6u, i);
  ctx.state[0] += a;
  ctx.state[1] += b;
  ctx.state[2] += c;
  ctx.state[3] += d;
  ctx.state[4] += e;
}

void HashSHA1::update(Context& ctx, const uint8_t* data, size_t len) {
  bitcount::updateBigEndian(
      ctx, data, len, [&](const uint32_t* block) { transform(ctx, block); },
      [&](const uint8_t* blocks, size_t count) {
        uint32_t words[16];
        for (size_t i = 0; i < count; ++i, blocks += 64) {
          for (int j = 0; j < 16; ++j) words[j] = byteorder::loadBE32(blocks + 4 * j);
          transform(ctx, words);
        }
      });
}

void HashSHA1::finish(Context& ctx, uint8_t out[kDigestSize]) {
  bitcount::finishBigEndian<5>(ctx, out, [&](const uint32_t* block) { transform(ctx, block); });
}
