/*
 * Computes SHA-256 digests over a caller-owned context by passing the shared big-endian bitcount
 * helpers callbacks into the compression functions. init copies the shared initial chaining words.
 */
#include "HashSHA256.h"

#include <cstring>

#include "BitCountDigest.h"
#include "ByteOrder.h"
#include "Sha256Compress.h"

void HashSHA256::init(Context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  std::memcpy(ctx.state, kSha256InitialState, sizeof ctx.state);
}

void HashSHA256::transform(Context& ctx, const uint32_t block[16]) {
  sha256Compress(ctx.state, block);
}

// The first callback handles one converted buffered block; the second compresses count whole
// blocks straight from the input bytes.
void HashSHA256::update(Context& ctx, const uint8_t* data, size_t len) {
  bitcount::updateBigEndian(
      ctx, data, len, [&](const uint32_t* block) { transform(ctx, block); },
      [&](const uint8_t* blocks, size_t count) { sha256CompressBlocks(ctx.state, blocks, count); });
}

void HashSHA256::finish(Context& ctx, uint8_t out[kDigestSize]) {
  // The 8 matches the eight chaining words, which make up the 32-byte digest.
  bitcount::finishBigEndian<8>(ctx, out, [&](const uint32_t* block) { transform(ctx, block); });
}
