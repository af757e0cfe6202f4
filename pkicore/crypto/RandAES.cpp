/*
 * Keeps a random generator whose output is AES in counter mode under a key that is replaced from
 * two SHA-256 pools at each reseed. Entropy events alternate per source between the fast and the
 * slow pool. A fast reseed hashes the fast pool with the old key; a slow reseed hashes the slow
 * pool, the old key and the finalized fast pool. The operating-system source is one function
 * pointer shared by every state. init must run before any other call, and again after clear,
 * because zeroed chaining words are not the SHA-256 starting values.
 */
#include "crypto/RandAES.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

// Loops because getrandom may return fewer bytes than asked for; an interrupted call is retried,
// and any other error returns false with the buffer possibly part filled.
bool readGetrandom(uint8_t* out, size_t len) {
  size_t done = 0;
  while (done < len) {
    const ssize_t got = getrandom(out + done, len - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(got);
  }
  return true;
}

RandAES::SystemSource g_systemSource = readGetrandom;

void wipe(void* p, size_t len) { explicit_bzero(p, len); }

// Big-endian increment with carry: a counter ending ...00 FF becomes ...01 00, and all-FF wraps to
// zero.
void incrementCounter(uint8_t counter[CipherAES::kBlockSize]) {
  for (int i = CipherAES::kBlockSize - 1; i >= 0; --i)
    if (++counter[i] != 0) break;
}

// Unsigned overflow shows as a sum below a, and the credit then stays at UINT64_MAX instead of
// wrapping to a small value.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// Keys the cipher with the key bytes and starts the counter at E(0).
void rekeyFromKey(RandAES& state) {
  CipherAES::setKey(state.cipher, state.key, RandAES::kKeySize);
  std::memset(state.counter, 0, sizeof(state.counter));
  CipherAES::encryptBlock(state.cipher, state.counter, state.counter);
}

// The new key is SHA-256 of everything fed to the fast pool, followed by the old key.
void fastReseed(RandAES& state) {
  sha256Update(state.fastPool, state.key, RandAES::kKeySize);
  sha256Final(state.fastPool, state.key);
  rekeyFromKey(state);
  sha256Init(state.fastPool);
  std::memset(state.fastEstimates, 0, sizeof(state.fastEstimates));
  state.seeded = 1;
}

// The new key is SHA-256 of the slow-pool input, the old key and the fast pool's digest. Both
// pools and all credits then start over.
void slowReseed(RandAES& state) {
  sha256Final(state.fastPool, nullptr);
  sha256Update(state.slowPool, state.key, RandAES::kKeySize);
  // sha256Final leaves the digest in the chaining words, in output byte order.
  sha256Update(state.slowPool, reinterpret_cast<const uint8_t*>(state.fastPool.h), 32);
  sha256Final(state.slowPool, state.key);
  rekeyFromKey(state);
  sha256Init(state.fastPool);
  sha256Init(state.slowPool);
  std::memset(state.fastEstimates, 0, sizeof(state.fastEstimates));
  std::memset(state.slowEstimates, 0, sizeof(state.slowEstimates));
  state.seeded = 1;
}

// True once at least two sources each hold the full cap of 160.
bool slowPoolIsFull(const RandAES& state) {
  int full = 0;
  for (uint64_t estimate : state.slowEstimates) full += estimate >= RandAES::kSlowEstimateCap;
  return full >= 2;
}

}  // namespace

int RandAES::init(RandAES& state) {
  std::memset(&state, 0, sizeof(state));
  sha256Init(state.fastPool);
  sha256Init(state.slowPool);
  return 0;
}

void RandAES::clear(RandAES& state) { wipe(&state, sizeof(state)); }

int RandAES::seed(RandAES& state, const uint8_t* data, size_t len) {
  if (len < kMinSeedSize) return kBadArgument;
  sha256Update(state.fastPool, data, len);
  fastReseed(state);
  return 0;
}

int RandAES::addEntropy(RandAES& state, int source, const uint8_t* data, size_t len,
                        size_t estimate) {
  if (source < 0 || source >= kSources) return kBadArgument;
  // Example: a source that credits 60 per event sends events 1, 3 and 5 to the fast pool. Event 3
  // raises its fast credit to 120, which is at least 100, so a fast reseed follows.
  if (state.nextPool[source] == 0) {
    sha256Update(state.fastPool, data, len);
    state.fastEstimates[source] = saturatingAdd(state.fastEstimates[source], estimate);
    if (state.fastEstimates[source] >= kFastReseedEstimate) fastReseed(state);
    state.nextPool[source] = 1;
  } else {
    sha256Update(state.slowPool, data, len);
    const uint64_t credited = saturatingAdd(state.slowEstimates[source], estimate);
    state.slowEstimates[source] = credited < kSlowEstimateCap ? credited : kSlowEstimateCap;
    if (slowPoolIsFull(state)) slowReseed(state);
    state.nextPool[source] = 0;
  }
  return 0;
}

int RandAES::generate(RandAES& state, uint8_t* out, size_t len) {
  if (state.seeded == 0) return kNotSeeded;
  uint8_t block[CipherAES::kBlockSize];
  while (len > 0) {
    CipherAES::encryptBlock(state.cipher, state.counter, block);
    incrementCounter(state.counter);
    const size_t take = len < sizeof(block) ? len : sizeof(block);
    std::memcpy(out, block, take);
    out += take;
    len -= take;
    // A partial last block counts as a whole one, so len 20 adds 2.
    ++state.blocks;
  }
  wipe(block, sizeof(block));
  // Checked once per call, after all output is written, so one call of any length runs under a
  // single key. The replacement key bytes come from the next counter block, which is then skipped.
  if (state.blocks >= kRekeyBlocks) {
    // The first half of the key is replaced; the second half keeps its value.
    CipherAES::encryptBlock(state.cipher, state.counter, state.key);
    incrementCounter(state.counter);
    CipherAES::setKey(state.cipher, state.key, kKeySize);
    state.blocks = 0;
  }
  return 0;
}

void RandAES::reseed(RandAES& state) {
  uint8_t systemSeed[kSystemSeedSize];
  // On failure this returns before the pools, key or counter are touched.
  if (!g_systemSource(systemSeed, sizeof(systemSeed))) return;
  sha256Update(state.fastPool, systemSeed, sizeof(systemSeed));
  wipe(systemSeed, sizeof(systemSeed));
  fastReseed(state);
}

RandAES::SystemSource RandAES::setSystemSource(SystemSource source) {
  const SystemSource previous = g_systemSource;
  g_systemSource = source ? source : readGetrandom;
  return previous;
}
