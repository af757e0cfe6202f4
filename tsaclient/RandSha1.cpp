/*
 * Produces kOutputSize bytes by mixing one RandAES draw into a SHA-1 based pool. generate seeds a
 * local pool, the running digest and the output buffer from that draw, then stirs in the process
 * id xored with the time. It then hashes pool bytes with each half of the output and keeps part of
 * each digest as output. Finally it replaces the stored digest and wipes the local state. add
 * folds data into the pool in digest-sized chunks, each chunk's digest chaining into the next.
 */
#include "tsaclient/RandSha1.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "crypto/HashSHA1.h"
#include "crypto/RandAES.h"

namespace {

// Bytes of per-call variation: 92 for the pool, the object's first digest
// and the output buffer's earlier content.
constexpr int kPoolSeedSize = 92;
// The pool seed, the first digest and the output's starting bytes all come from a single draw of
// this size.
constexpr int kVariationSize = kPoolSeedSize + RandSha1::kDigestSize + RandSha1::kOutputSize;

// One SHA-1 over several pieces.
class Sha1 {
 public:
  Sha1() { m_hash.init(m_ctx); }
  Sha1& update(const void* data, std::size_t n) {
    m_hash.update(m_ctx, static_cast<const std::uint8_t*>(data), n);
    return *this;
  }
  void finish(std::uint8_t out[HashSHA1::kDigestSize]) { m_hash.finish(m_ctx, out); }

 private:
  HashSHA1 m_hash;
  HashSHA1::Context m_ctx{};
};

// `count` pool bytes from `index`, wrapping to 0 at `end`.
void readPool(const RandSha1::PoolState& state, int index, int count, int end, std::uint8_t* out) {
  for (int k = 0; k < count; ++k) {
    if (index >= end) index = 0;
    out[k] = state.pool[index++];
  }
}

bool systemVariation(std::uint8_t out[kVariationSize]) {
  RandAES generator;
  RandAES::init(generator);
  RandAES::reseed(generator);
  const bool ok = RandAES::generate(generator, out, kVariationSize) == 0;
  RandAES::clear(generator);
  return ok;
}

}  // namespace

void RandSha1::add(PoolState& state, const std::uint8_t* data, int n) {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  std::uint8_t head[4] = {};
  // Up to four leading data bytes go into every chunk's hash; shorter data leaves the rest zero.
  std::memcpy(head, data, n < 4 ? static_cast<std::size_t>(n) : 4);

  const int start = state.position;
  const int end = start + n;
  // position advances by n; past the pool's end the pool counts as full and position wraps to end
  // % kPoolSize.
  if (end <= kPoolSize) {
    state.position = end;
    if (state.filled < end) state.filled = end;
  } else {
    state.filled = kPoolSize;
    state.position = end % kPoolSize;
  }

  int index = start;
  for (int done = 0; done < n;) {
    // Chunks are at most one digest long, since each chunk's new digest is what gets XORed into
    // the pool.
    const int j = n - done < kDigestSize ? n - done : kDigestSize;
    std::uint8_t poolBytes[kDigestSize];
    readPool(state, index, j, kPoolSize, poolBytes);
    // Each chunk's hash covers the previous digest, so every chunk depends on all the data added
    // before it.
    Sha1()
        .update(state.md, kDigestSize)
        .update(&pid, sizeof pid)
        .update(head, sizeof head)
        .update(poolBytes, static_cast<std::size_t>(j))
        .update(data + done, static_cast<std::size_t>(j))
        .finish(state.md);
    for (int k = 0; k < j; ++k) {
      if (index >= kPoolSize) index = 0;
      state.pool[index++] ^= state.md[k];
    }
    done += j;
  }
}

int RandSha1::generate(std::uint8_t out[kOutputSize]) {
  std::uint8_t variation[kVariationSize];
  if (!systemVariation(variation)) return 1;
  PoolState state;
  // The seed goes into the pool before the digest and the output take their parts of the same
  // draw.
  add(state, variation, kPoolSeedSize);
  std::memcpy(m_md, variation + kPoolSeedSize, kDigestSize);
  std::memcpy(out, variation + kPoolSeedSize + kDigestSize, kOutputSize);

  const auto stamp =
      static_cast<std::uint32_t>(::getpid()) ^ static_cast<std::uint32_t>(std::time(nullptr));
  add(state, reinterpret_cast<const std::uint8_t*>(&stamp), sizeof stamp);

  constexpr int kPass = kOutputSize / 2;
  int index = state.position;
  for (int place = 0; place < kOutputSize; place += kPass) {
    std::uint8_t poolBytes[kPass];
    // Each pass reads half the output's size of pool bytes, restarting at 0 beyond the filled
    // part.
    if (index >= state.filled) index = 0;
    readPool(state, index, kPass, state.filled, poolBytes);
    // The hash covers the running digest's second half, the output half about to be replaced and
    // the pool bytes; that output half then takes the new digest's second half.
    Sha1()
        .update(m_md + kPass, kPass)
        .update(out + place, kPass)
        .update(poolBytes, kPass)
        .finish(m_md);
    std::memcpy(out + place, m_md + kPass, kPass);
    index = (index + kPass) % state.filled;
  }
  const std::uint8_t zeros[sizeof state.spare] = {};
  std::uint8_t previous[kDigestSize];
  std::memcpy(previous, m_md, kDigestSize);
  // m_md is replaced by a hash of zeros and the last digest, so the object does not keep the
  // digest whose half became output.
  Sha1().update(zeros, sizeof zeros).update(previous, kDigestSize).finish(m_md);
  // The seed and the local pool are wiped before returning.
  explicit_bzero(variation, sizeof variation);
  explicit_bzero(&state, sizeof state);
  return 0;
}
