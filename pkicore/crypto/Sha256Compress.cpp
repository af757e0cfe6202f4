/*
 * Runs the SHA-256 compression either as plain integer rounds or, on x86-64, with the SHA
 * instructions, chosen once when the program loads. The instruction path converts the eight
 * chaining words into its paired ABEF and CDGH layout. It then runs 16 groups of four rounds per
 * block, expanding the schedule four words at a time, and converts back only after a whole run of
 * blocks. Both forms leave h in the same word order, so callers may mix them.
 */
#include "Sha256Compress.h"

#include "ByteOrder.h"
#include "CpuFeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using byteorder::rotr32;

// alignas(16) lets shaNiBlock read four constants at a time with an aligned load; each group's
// offset of 4 g words is a multiple of 16 bytes.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};

}  // namespace

const uint32_t kSha256InitialState[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                         0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

void sha256CompressPortable(uint32_t h[8], const uint32_t w[16]) {
  // The message schedule runs in a 16-word ring that the compiler keeps in registers.
  uint32_t x[16];
  for (int t = 0; t < 16; ++t) x[t] = w[t];
  // k holds the eighth working variable, the one the round adds into t1.
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
#pragma GCC unroll 64
  for (int t = 0; t < 64; ++t) {
    if (t >= 16) {
      // In the 16-word ring, (t+1), (t+14), (t+9) and t mod 16 hold W[t-15], W[t-2], W[t-7] and
      // W[t-16]; for t = 16 these are x[1], x[14], x[9] and x[0].
      const uint32_t w15 = x[(t + 1) & 15], w2 = x[(t + 14) & 15];
      const uint32_t s0 = rotr32(w15, 7) ^ rotr32(w15, 18) ^ (w15 >> 3);
      const uint32_t s1 = rotr32(w2, 17) ^ rotr32(w2, 19) ^ (w2 >> 10);
      x[t & 15] += s0 + x[(t + 9) & 15] + s1;
    }
    // g ^ (e & (f ^ g)) takes f where e is set and g elsewhere. The last term of t2 is the bitwise
    // majority of a, b and c.
    const uint32_t t1 = k + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + (g ^ (e & (f ^ g))) +
                        kRound[t] + x[t & 15];
    const uint32_t t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) | (c & (a | b)));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

#if defined(__x86_64__)

#define OVIDEX_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// The instructions keep the state as the word pairs ABEF and CDGH.
struct ShaNiState {
  __m128i abef, cdgh;
};

// h[0..3] and h[4..7] are loaded, pair-swapped and lane-reversed, then alignr and blend join one
// half of each into the ABEF and CDGH vectors; storeShaNiState applies the inverse steps.
OVIDEX_SHA_TARGET inline ShaNiState loadShaNiState(const uint32_t h[8]) {
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  return {_mm_alignr_epi8(cdab, efgh, 8), _mm_blend_epi16(efgh, cdab, 0xF0)};
}

OVIDEX_SHA_TARGET inline void storeShaNiState(uint32_t h[8], const ShaNiState& s) {
  const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// 64 rounds over one block given as four vectors of four schedule words.
OVIDEX_SHA_TARGET inline void shaNiBlock(ShaNiState& s, __m128i msg[4]) {
  const __m128i abefSaved = s.abef, cdghSaved = s.cdgh;
#pragma GCC unroll 16
  for (int g = 0; g < 16; ++g) {
    const __m128i m =
        _mm_add_epi32(msg[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
    // sha256rnds2 runs two rounds on the low two words of m and returns the new ABEF, which is
    // stored in s.cdgh. After two rounds the old A, B, E and F are the new C, D, G and H, so the
    // second call puts the names back. That call is fed the upper two words, moved down by 0x0E.
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, m);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, _mm_shuffle_epi32(m, 0x0E));
    // Groups 12 to 15 use words 48 to 63, computed at g = 8 to 11, so expansion stops after g =
    // 11.
    if (g < 12) {
      // Words 4(g+4) .. 4(g+4)+3 of the schedule replace words 4g .. 4g+3.
      __m128i next = _mm_sha256msg1_epu32(msg[g & 3], msg[(g + 1) & 3]);
      // msg1 gives W[t-16] plus sigma0 of W[t-15], and this alignr adds W[t-7], the window shifted
      // by one word. msg2 then adds sigma1 of W[t-2] across the four new words.
      next = _mm_add_epi32(next, _mm_alignr_epi8(msg[(g + 3) & 3], msg[(g + 2) & 3], 4));
      msg[g & 3] = _mm_sha256msg2_epu32(next, msg[(g + 3) & 3]);
    }
  }
  s.abef = _mm_add_epi32(s.abef, abefSaved);
  s.cdgh = _mm_add_epi32(s.cdgh, cdghSaved);
}

OVIDEX_SHA_TARGET void compressBytesShaExtensions(uint32_t h[8], const uint8_t* data,
                                                  size_t blocks) {
  // The mask reverses the bytes inside each 32-bit word and keeps the word order.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  ShaNiState s = loadShaNiState(h);
  for (; blocks > 0; --blocks, data += 64) {
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                byteSwap);
    }
    shaNiBlock(s, msg);
  }
  storeShaNiState(h, s);
}

}  // namespace

OVIDEX_SHA_TARGET void sha256CompressShaExtensions(uint32_t h[8], const uint32_t w[16]) {
  ShaNiState s = loadShaNiState(h);
  __m128i msg[4];
  // The words are decoded already and go in unchanged.
  for (int i = 0; i < 4; ++i) msg[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * i));
  shaNiBlock(s, msg);
  storeShaNiState(h, s);
}

#else

namespace {
// Does nothing; sha256CompressBlocks calls it only when kUseShaExtensions is true.
void compressBytesShaExtensions(uint32_t*, const uint8_t*, size_t) {}
}  // namespace

void sha256CompressShaExtensions(uint32_t h[8], const uint32_t w[16]) {
  sha256CompressPortable(h, w);
}

#endif

namespace {
// Evaluated once during this file's static initialization; every later call uses the same form.
const bool kUseShaExtensions = cpuHasShaExtensions();
}  // namespace

void sha256CompressBlocks(uint32_t h[8], const uint8_t* data, size_t blocks) {
  if (kUseShaExtensions) {
    compressBytesShaExtensions(h, data, blocks);
    return;
  }
  uint32_t w[16];
  for (; blocks > 0; --blocks, data += 64) {
    // The portable path decodes each block's 16 big-endian words into one reused buffer.
    for (int i = 0; i < 16; ++i) w[i] = byteorder::loadBE32(data + 4 * i);
    sha256CompressPortable(h, w);
  }
}

void sha256Compress(uint32_t h[8], const uint32_t w[16]) {
  if (kUseShaExtensions) {
    sha256CompressShaExtensions(h, w);
  } else {
    sha256CompressPortable(h, w);
  }
}
