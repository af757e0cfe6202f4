/*
 * Compresses SHA-1 blocks either with plain integer rounds or, on x86-64, with the SHA
 * instructions, choosing the form once when the program loads. Single-block calls take words
 * already decoded from big-endian. The block-run calls take raw bytes, which the portable path
 * decodes block by block and the instruction path byte-swaps in registers. Both forms update the
 * same five-word state, so they can be mixed across calls.
 */
#include "Sha1Compress.h"

#include <cstring>

#include "ByteOrder.h"
#include "CpuFeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using byteorder::rotl32;

void sha1CompressPortable(uint32_t state[5], const uint32_t block[16]) {
  // The schedule is kept as a 16-word ring.
  uint32_t w[16];
  std::memcpy(w, block, sizeof w);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto step = [&](uint32_t f, uint32_t k, unsigned i) {
    if (i >= 16) {
      // The indices (i+13), (i+8), (i+2) and i mod 16 hold W[i-3], W[i-8], W[i-14] and W[i-16]
      // before the overwrite; for i = 16 these are w[13], w[8], w[2] and w[0].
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
  // d ^ (b & (c ^ d)) takes c where b is set and d elsewhere. The third group's function is the
  // bitwise majority of b, c and d.
  for (unsigned i = 0; i < 20; ++i) step(d ^ (b & (c ^ d)), 0x5a827999u, i);
#pragma GCC unroll 20
  for (unsigned i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ed9eba1u, i);
#pragma GCC unroll 20
  for (unsigned i = 40; i < 60; ++i) step((b & c) | (d & (b | c)), 0x8f1bbcdcu, i);
#pragma GCC unroll 20
  for (unsigned i = 60; i < 80; ++i) step(b ^ c ^ d, 0xca62c1d6u, i);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#if defined(__x86_64__)

#define OVIDEX_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// Four rounds with round function `f`; the instruction takes it as an immediate.
OVIDEX_SHA_TARGET inline __m128i fourRounds(__m128i abcd, __m128i e, int f) {
  // shaNiBlock passes g / 5, which gives 0 for groups 0 to 4 (rounds 0 to 19) up to 3 for groups
  // 15 to 19. Each case spells out the selector as a literal.
  switch (f) {
    case 0:
      return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1:
      return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2:
      return _mm_sha1rnds4_epu32(abcd, e, 2);
    default:
      return _mm_sha1rnds4_epu32(abcd, e, 3);
  }
}

// 80 rounds over one block given as four vectors of four schedule words,
// each with its first word in the highest lane. `abcd` holds A in the
// highest lane, `e` holds E in the highest lane.
OVIDEX_SHA_TARGET inline void shaNiBlock(__m128i& abcd, __m128i& e, __m128i msg[4]) {
  const __m128i abcdSaved = abcd, eSaved = e;
  __m128i previous = abcd;
  // The first group adds E to its message words directly. Each later group gets its E from
  // sha1nexte, which rotates A of the state before the previous four rounds (previous) by 30 and
  // adds it to the group's words.
  __m128i ew = _mm_add_epi32(e, msg[0]);
#pragma GCC unroll 20
  for (int g = 0; g < 20; ++g) {
    if (g > 0) ew = _mm_sha1nexte_epu32(previous, msg[g & 3]);
    previous = abcd;
    abcd = fourRounds(abcd, ew, g / 5);
    // Groups 16 to 19 use words 64 to 79, already produced at g = 12 to 15, so expansion stops
    // after g = 15.
    if (g < 16) {
      // Words 4(g+4) .. 4(g+4)+3 of the schedule replace words 4g .. 4g+3.
      const __m128i mixed =
          _mm_xor_si128(_mm_sha1msg1_epu32(msg[g & 3], msg[(g + 1) & 3]), msg[(g + 2) & 3]);
      msg[g & 3] = _mm_sha1msg2_epu32(mixed, msg[(g + 3) & 3]);
    }
  }
  // sha1nexte over the last previous and the saved E yields E plus its saved value, the
  // feed-forward; abcd adds its saved value directly.
  e = _mm_sha1nexte_epu32(previous, eSaved);
  abcd = _mm_add_epi32(abcd, abcdSaved);
}

OVIDEX_SHA_TARGET inline void loadState(const uint32_t state[5], __m128i& abcd, __m128i& e) {
  // Mask 0x1B reverses the four lanes so that A sits in the highest lane. E goes alone into the
  // highest lane, with zeros below it.
  abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  e = _mm_set_epi32(int(state[4]), 0, 0, 0);
}

OVIDEX_SHA_TARGET inline void storeState(uint32_t state[5], __m128i abcd, __m128i e) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

OVIDEX_SHA_TARGET void compressBytesShaExtensions(uint32_t state[5], const uint8_t* data,
                                                  size_t blocks) {
  // Reversing all 16 bytes turns the big-endian words into values and puts the first word in the
  // highest lane, both in one shuffle.
  const __m128i reverseBytes = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
  __m128i abcd, e;
  loadState(state, abcd, e);
  for (; blocks > 0; --blocks, data += 64) {
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                reverseBytes);
    }
    shaNiBlock(abcd, e, msg);
  }
  storeState(state, abcd, e);
}

}  // namespace

OVIDEX_SHA_TARGET void sha1CompressShaExtensions(uint32_t state[5], const uint32_t block[16]) {
  __m128i abcd, e;
  loadState(state, abcd, e);
  __m128i msg[4];
  for (int i = 0; i < 4; ++i) {
    // The words are decoded already, so only the lane order is reversed.
    msg[i] =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 4 * i)), 0x1B);
  }
  shaNiBlock(abcd, e, msg);
  storeState(state, abcd, e);
}

#else

namespace {
// Does nothing; sha1CompressBlocks calls it only when kUseShaExtensions is true.
void compressBytesShaExtensions(uint32_t*, const uint8_t*, size_t) {}
}  // namespace

void sha1CompressShaExtensions(uint32_t state[5], const uint32_t block[16]) {
  sha1CompressPortable(state, block);
}

#endif

namespace {
// Evaluated once during this file's static initialization; every later call uses the same form.
const bool kUseShaExtensions = cpuHasShaExtensions();
}  // namespace

void sha1Compress(uint32_t state[5], const uint32_t block[16]) {
  if (kUseShaExtensions) {
    sha1CompressShaExtensions(state, block);
  } else {
    sha1CompressPortable(state, block);
  }
}

void sha1CompressBlocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
  if (kUseShaExtensions) {
    compressBytesShaExtensions(state, data, blocks);
    return;
  }
  uint32_t words[16];
  for (; blocks > 0; --blocks, data += 64) {
    // The portable path decodes each block's 16 big-endian words into one reused buffer.
    for (int i = 0; i < 16; ++i) words[i] = byteorder::loadBE32(data + 4 * i);
    sha1CompressPortable(state, words);
  }
}
