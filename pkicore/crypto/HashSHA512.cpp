/*
 * Computes SHA-512 and SHA-384 digests, with the HashSHA512 object itself as the context. update
 * copies bytes into the block area at the front of w, and the position helper calls transform each
 * time 128 bytes are held. finish pads up to byte 112, writes a 128-bit bit count, compresses, and
 * overwrites h with the digest bytes in output order. Call init or init384 first, then update any
 * number of times, then finish. Because h then holds output bytes, another init is needed before
 * hashing again.
 */
#include "HashSHA512.h"

#include <cstring>

#include "ByteOrder.h"
#include "PositionDigest.h"

namespace {

using byteorder::rotr64;

// The length field fills bytes 112 to 127, the last 16 bytes of the final block.
constexpr size_t kLengthOffset = 112;

constexpr uint64_t kInitial[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

constexpr uint64_t kInitial384[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull};

// One constant per step, added in round t.
constexpr uint64_t kRound[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};

// The block buffer is w[0..15] seen as 128 bytes, which is why transform converts those words in
// place.
uint8_t* blockBytes(HashSHA512& ctx) { return reinterpret_cast<uint8_t*>(ctx.w); }

}  // namespace

void HashSHA512::init(HashSHA512& ctx) {
  std::memcpy(ctx.h, kInitial, sizeof ctx.h);
  ctx.position = 0;
  ctx.total = 0;
}

void HashSHA512::init384(HashSHA512& ctx) {
  std::memcpy(ctx.h, kInitial384, sizeof ctx.h);
  ctx.position = 0;
  ctx.total = 0;
}

void HashSHA512::transform(HashSHA512& ctx) {
  uint64_t* w = ctx.w;
  // Converts the 16 buffered words in place from big-endian bytes to word values before they are
  // used.
  byteorder::wordsFromBigEndianBytes(w, 16);
  // The message schedule runs in a 16-word ring that the compiler keeps in registers.
  uint64_t x[16];
  // Slot t & 15 holds schedule word w[t]. At t = 16, slot 1 is w[1] (t-15), slot 14 is w[14]
  // (t-2), slot 9 is w[9] (t-7), and slot 0 is w[0] (t-16), which is replaced by w[16].
  for (int t = 0; t < 16; ++t) x[t] = w[t];
  uint64_t a = ctx.h[0], b = ctx.h[1], c = ctx.h[2], d = ctx.h[3], e = ctx.h[4], f = ctx.h[5],
           g = ctx.h[6], k = ctx.h[7];
#pragma GCC unroll 80
  for (int t = 0; t < 80; ++t) {
    if (t >= 16) {
      const uint64_t w15 = x[(t + 1) & 15], w2 = x[(t + 14) & 15];
      const uint64_t s0 = rotr64(w15, 1) ^ rotr64(w15, 8) ^ (w15 >> 7);
      const uint64_t s1 = rotr64(w2, 19) ^ rotr64(w2, 61) ^ (w2 >> 6);
      x[t & 15] += s0 + x[(t + 9) & 15] + s1;
    }
    // k takes the role of the eighth working word. The function g ^ (e & (f ^ g)) picks f where e
    // is 1 and g elsewhere.
    const uint64_t t1 = k + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + (g ^ (e & (f ^ g))) +
                        kRound[t] + x[t & 15];
    // (a & b) | (c & (a | b)) is the bitwise majority of a, b and c.
    const uint64_t t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) | (c & (a | b)));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The working words are added back into the chaining words modulo 2^64.
  ctx.h[0] += a;
  ctx.h[1] += b;
  ctx.h[2] += c;
  ctx.h[3] += d;
  ctx.h[4] += e;
  ctx.h[5] += f;
  ctx.h[6] += g;
  ctx.h[7] += k;
}

void HashSHA512::update(HashSHA512& ctx, const uint8_t* data, size_t len) {
  // The lambda compresses each block that the position helper fills. The helper tracks both the
  // buffered count and the total bytes.
  position::update(blockBytes(ctx), kBlockSize, ctx.position, ctx.total, data, len,
                   [&] { transform(ctx); });
}

void HashSHA512::finish(HashSHA512& ctx, uint8_t* out) {
  // The 128-bit length field: the byte count times 8, high half from the top bits.
  const uint64_t bitsLow = ctx.total << 3;
  const uint64_t bitsHigh = ctx.total >> 61;
  // Pads up to the length field. If more than 112 bytes are already buffered (say 120), the
  // padding has to run on into a further block, which the lambda compresses.
  position::padTo(blockBytes(ctx), kBlockSize, ctx.position, kLengthOffset,
                  [&] { transform(ctx); });
  // The high half comes first and both halves are big-endian, filling bytes 112 to 127.
  byteorder::storeBE64(blockBytes(ctx) + kLengthOffset, bitsHigh);
  byteorder::storeBE64(blockBytes(ctx) + kLengthOffset + 8, bitsLow);
  transform(ctx);
  // Clears the buffered count after the last block has been compressed.
  ctx.position = 0;
  uint8_t digest[kDigestSize];
  // The bytes are built in a temporary buffer and then copied over h, so the chaining words are
  // read before being replaced. SHA-384 uses the first 48 bytes.
  for (int i = 0; i < 8; ++i) byteorder::storeBE64(digest + 8 * i, ctx.h[i]);
  std::memcpy(ctx.h, digest, sizeof digest);
  // A null out still leaves the digest in h.
  if (out != nullptr) std::memcpy(out, digest, sizeof digest);
}
