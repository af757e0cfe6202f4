/*
 * Computes SHA-1 digests over a caller-owned context by passing the shared big-endian bitcount
 * helpers callbacks into the compression functions. init copies the public initial chaining words.
 */
#include "HashSHA1.h"

#include <cstring>

#include "BitCountDigest.h"
#include "ByteOrder.h"
#include "Sha1Compress.h"

void HashSHA1::init(Context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  std::memcpy(ctx.state, HashSHA1::kInitialState, sizeof ctx.state);
}

// The block must already be in big-endian word form; the buffered path converts it first.
void HashSHA1::transform(Context& ctx, const uint32_t block[16]) { sha1Compress(ctx.state, block); }

void HashSHA1::update(Context& ctx, const uint8_t* data, size_t len) {
  // Two callbacks: one compresses a single converted block, the other compresses a run of whole
  // blocks taken directly from the input bytes.
  bitcount::updateBigEndian(
      ctx, data, len, [&](const uint32_t* block) { transform(ctx, block); },
      [&](const uint8_t* blocks, size_t count) { sha1CompressBlocks(ctx.state, blocks, count); });
}

void HashSHA1::finish(Context& ctx, uint8_t out[kDigestSize]) {
  bitcount::finishBigEndian<5>(ctx, out, [&](const uint32_t* block) { transform(ctx, block); });
}
