/*
 * Computes HAS-160 digests over a caller-owned context. The block compression runs four rounds of
 * twenty steps over sixteen little-endian message words plus four extra words rebuilt each round.
 * init loads the same chaining words SHA-1 starts from, and update and finish hand buffering, the
 * bit count and little-endian padding to the shared bitcount helpers, which call transform for
 * each block. Calls go init, then update any number of times, then finish; digest runs that
 * sequence on a local context.
 */
#include "HashHAS160.h"

#include <cstring>

#include "BitCountDigest.h"
#include "ByteOrder.h"
#include "HashSHA1.h"

namespace {

using byteorder::rotl32;

// Added in every step of its round; round 0 adds zero.
constexpr uint32_t kRoundConstant[4] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu};
// Rotation of the chaining word B, per round.
constexpr unsigned kRotateB[4] = {10, 17, 25, 30};
// Rotation of A, per step within a round.
constexpr unsigned kRotateA[20] = {5, 11, 7, 15, 6, 13, 8, 14, 7, 12,
                                   9, 11, 8, 15, 6, 12, 9, 14, 5, 13};
// The message word of each step; words 16 to 19 are the round's extra words.
constexpr uint8_t kWordOrder[4][20] = {
    {18, 0, 1, 2, 3, 19, 4, 5, 6, 7, 16, 8, 9, 10, 11, 17, 12, 13, 14, 15},
    {18, 3, 6, 9, 12, 19, 15, 2, 5, 8, 16, 11, 14, 1, 4, 17, 7, 10, 13, 0},
    {18, 12, 5, 14, 7, 19, 0, 9, 2, 11, 16, 4, 13, 6, 15, 17, 8, 1, 10, 3},
    {18, 7, 2, 13, 8, 19, 3, 14, 9, 4, 16, 15, 10, 5, 0, 17, 11, 6, 1, 12}};
// Each extra word is the XOR of four message words.
constexpr uint8_t kExtraWords[4][4][4] = {
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}},
    {{3, 6, 9, 12}, {15, 2, 5, 8}, {11, 14, 1, 4}, {7, 10, 13, 0}},
    {{12, 5, 14, 7}, {0, 9, 2, 11}, {4, 13, 6, 15}, {8, 1, 10, 3}},
    {{7, 2, 13, 8}, {3, 14, 9, 4}, {15, 10, 5, 0}, {11, 6, 1, 12}}};

// Round 0 picks, bit by bit, y where x is 1 and z where x is 0 (x = all ones gives y). Round 2
// uses y ^ (x | ~z), and rounds 1 and 3 use plain parity.
inline uint32_t roundFunction(unsigned round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0:
      return z ^ (x & (y ^ z));
    case 2:
      return y ^ (x | ~z);
    default:
      return x ^ y ^ z;
  }
}

}  // namespace

void HashHAS160::init(Context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  std::memcpy(ctx.state, HashSHA1::kInitialState, sizeof ctx.state);
}

void HashHAS160::transform(uint32_t state[5], const uint8_t block[64]) {
  uint32_t x[20];
  // Only words 0 to 15 come from the block; words 16 to 19 are filled at the start of each round.
  for (int i = 0; i < 16; ++i) x[i] = byteorder::loadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 4
  for (unsigned round = 0; round < 4; ++round) {
#pragma GCC unroll 4
    // The extra words are rebuilt for every round from that round's groups; in round 0, x[16] =
    // x[0] ^ x[1] ^ x[2] ^ x[3].
    for (int i = 0; i < 4; ++i) {
      const uint8_t* src = kExtraWords[round][i];
      x[16 + i] = x[src[0]] ^ x[src[1]] ^ x[src[2]] ^ x[src[3]];
    }
#pragma GCC unroll 20
    // Round 0, step 0 uses word 18 (x[8] ^ x[9] ^ x[10] ^ x[11]) and rotates a by 5. The registers
    // then shift down, and only c gets a rotated value: b rotated by the round's amount.
    for (unsigned step = 0; step < 20; ++step) {
      const uint32_t t = rotl32(a, kRotateA[step]) + roundFunction(round, b, c, d) + e +
                         x[kWordOrder[round][step]] + kRoundConstant[round];
      e = d;
      d = c;
      c = rotl32(b, kRotateB[round]);
      b = a;
      a = t;
    }
  }
  // The registers are added back into the chaining words modulo 2^32, so the block's effect
  // accumulates across calls.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void HashHAS160::update(Context& ctx, const uint8_t* data, size_t len) {
  // The lambda lets the little-endian helper compress each block it completes into ctx.state.
  bitcount::updateLittleEndian(ctx, data, len,
                               [&](const uint8_t* block) { transform(ctx.state, block); });
}

void HashHAS160::finish(Context& ctx, uint8_t out[kDigestSize]) {
  // The 5 matches the five chaining words, which make up the 20-byte digest.
  bitcount::finishLittleEndian<5>(ctx, out,
                                  [&](const uint8_t* block) { transform(ctx.state, block); });
}

// The context lives on the stack, so no state outlives the call.
void HashHAS160::digest(uint8_t out[kDigestSize], const uint8_t* data, size_t len) {
  Context ctx;
  init(ctx);
  update(ctx, data, len);
  finish(ctx, out);
}
