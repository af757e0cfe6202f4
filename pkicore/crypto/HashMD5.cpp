/*
 * Computes MD5 digests over a caller-owned context. transform reads a 64-byte block as sixteen
 * little-endian words and runs 64 steps in four rounds of sixteen, each round with its own mixing
 * function and its own order of message words. update and finish pass transform to the shared
 * little-endian bitcount helpers, which handle buffering, the bit count and padding. Call init
 * first, then update as often as needed, then finish.
 */
#include "HashMD5.h"

#include "BitCountDigest.h"
#include "ByteOrder.h"

namespace {

using byteorder::rotl32;

// The additive constant for each step, indexed by step number 0 to 63.
constexpr uint32_t kSine[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u};

// Rotation amounts: the row is the round and the column is the step number mod 4.
constexpr unsigned kShift[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t roundF(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t roundG(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t roundH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t roundI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace

void HashMD5::init(Context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  ctx.state[0] = 0x67452301u;
  ctx.state[1] = 0xefcdab89u;
  ctx.state[2] = 0x98badcfeu;
  ctx.state[3] = 0x10325476u;
}

void HashMD5::transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = byteorder::loadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // One step: rotate the registers and fold in message word x[g].
  auto step = [&](uint32_t f, unsigned i, unsigned g) {
    const uint32_t t = d;
    d = c;
    c = b;
    // The row is i / 16 and the column is i & 3, so step 20 rotates by kShift[1][0] = 5. The
    // rotated sum is added to the old b.
    b = b + rotl32(a + f + kSine[i] + x[g], kShift[i / 16][i & 3]);
    a = t;
  };
#pragma GCC unroll 16
  for (unsigned i = 0; i < 16; ++i) step(roundF(b, c, d), i, i);
#pragma GCC unroll 16
  // Round 2 word order: step 16 uses (81 & 15) = 1, and step 17 uses (86 & 15) = 6.
  for (unsigned i = 16; i < 32; ++i) step(roundG(b, c, d), i, (5 * i + 1) & 15);
#pragma GCC unroll 16
  // Round 3 word order: step 32 uses (101 & 15) = 5.
  for (unsigned i = 32; i < 48; ++i) step(roundH(b, c, d), i, (3 * i + 5) & 15);
#pragma GCC unroll 16
  // Round 4 word order: step 48 uses 0, and step 49 uses (343 & 15) = 7.
  for (unsigned i = 48; i < 64; ++i) step(roundI(b, c, d), i, (7 * i) & 15);
  // The step results are added into the chaining words modulo 2^32.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void HashMD5::update(Context& ctx, const uint8_t* data, size_t len) {
  // The lambda lets the helper compress each completed 64-byte block into ctx.state.
  bitcount::updateLittleEndian(ctx, data, len,
                               [&](const uint8_t* block) { transform(ctx.state, block); });
}

void HashMD5::finish(Context& ctx, uint8_t out[kDigestSize]) {
  // The 4 matches the four chaining words, which make up the 16-byte digest.
  bitcount::finishLittleEndian<4>(ctx, out,
                                  [&](const uint8_t* block) { transform(ctx.state, block); });
}
