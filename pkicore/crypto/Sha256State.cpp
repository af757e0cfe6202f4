/*
 * Implements SHA-256 over a state the caller holds, using the first 16 schedule words as the byte
 * buffer that the shared position helpers fill. Each full buffer is decoded in place to words and
 * compressed. After sha256Final the chaining words hold the digest bytes, so sha256Init must run
 * before the state is reused.
 */
#include "Sha256State.h"

#include <cstring>
#include <memory>
#include <new>

#include "ByteOrder.h"
#include "PositionDigest.h"
#include "Sha256Compress.h"

namespace {

constexpr size_t kBlockSize = 64;
constexpr size_t kLengthOffset = 56;

uint8_t* blockBytes(Sha256State& state) { return reinterpret_cast<uint8_t*>(state.w); }

}  // namespace

void sha256Init(Sha256State& state) {
  std::memcpy(state.h, kSha256InitialState, sizeof state.h);
  state.position = 0;
  state.total = 0;
}

void sha256Transform(Sha256State& state) {
  byteorder::wordsFromBigEndianBytes(state.w, 16);
  sha256Compress(state.h, state.w);
}

void sha256Update(Sha256State& state, const uint8_t* data, size_t len) {
  position::update(blockBytes(state), kBlockSize, state.position, state.total, data, len,
                   [&] { sha256Transform(state); });
}

void sha256Final(Sha256State& state, uint8_t* out) {
  // Taken before padding; the shift keeps the low 64 bits of the bit count.
  const uint64_t bits = state.total << 3;
  position::padTo(blockBytes(state), kBlockSize, state.position, kLengthOffset,
                  [&] { sha256Transform(state); });
  byteorder::storeBE64(blockBytes(state) + kLengthOffset, bits);
  sha256Transform(state);
  state.position = 0;
  uint8_t digest[32];
  for (int i = 0; i < 8; ++i) byteorder::storeBE32(digest + 4 * i, state.h[i]);
  std::memcpy(state.h, digest, sizeof digest);
  if (out != nullptr) std::memcpy(out, digest, sizeof digest);
}

int sha256Digest(const uint8_t* data, size_t len, uint8_t out[32]) {
  // Nothrow new yields null on failure, which becomes the return value 100.
  std::unique_ptr<Sha256State> state(new (std::nothrow) Sha256State);
  if (!state) return 100;
  sha256Init(*state);
  sha256Update(*state, data, len);
  sha256Final(*state, out);
  return 0;
}
