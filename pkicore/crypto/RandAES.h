// A random generator with two SHA-256 entropy pools, a fast and a slow one,
// fed alternately per source, whose output is AES-256 in counter mode. The
// record is the state, owned by its user; its operations are static functions
// over it and none allocates memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/CipherAES.h"
#include "crypto/Sha256State.h"

struct RandAES {
  static constexpr int kSources = 3;
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kMinSeedSize = 32;
  static constexpr size_t kSystemSeedSize = 32;
  static constexpr uint64_t kFastReseedEstimate = 100;
  static constexpr uint64_t kSlowEstimateCap = 160;
  static constexpr uint64_t kRekeyBlocks = 10;
  static constexpr int kBadArgument = 2;
  static constexpr int kNotSeeded = 537;

  int32_t seeded;                    // 0 until the first reseed, then 1
  uint32_t nextPool[kSources];       // per source: 0 the next event feeds the fast pool, 1 the slow
  Sha256State fastPool;              // running SHA-256 over fast-pool input
  uint64_t fastEstimates[kSources];  // credited since the last reseed of either kind
  Sha256State slowPool;              // running SHA-256 over slow-pool input
  uint64_t slowEstimates[kSources];  // credited since the last slow reseed, each capped at 160
  CipherAES cipher;                  // AES-256 under key
  uint8_t key[kKeySize];
  uint8_t counter[CipherAES::kBlockSize];  // big-endian, byte 15 least significant
  uint64_t blocks;                         // output blocks since the last re-key

  // Fills `out` with `len` bytes from the operating system; false when it cannot.
  using SystemSource = bool (*)(uint8_t* out, size_t len);

  // Resets the state to unseeded with empty pools. Returns 0.
  static int init(RandAES& state);
  // Sets every byte of the state to zero.
  static void clear(RandAES& state);
  // Absorbs a seed of at least 32 bytes into the fast pool (no entropy
  // credited) and reseeds. Returns 0, or 2 (nothing changed) for a shorter seed.
  static int seed(RandAES& state, const uint8_t* data, size_t len);
  // Feeds an event of `source` (0 to 2) to the pool it is due for, crediting
  // `estimate`; reseeds when a pool has gathered enough. Returns 0, or 2
  // (nothing changed) for a source above 2.
  static int addEntropy(RandAES& state, int source, const uint8_t* data, size_t len,
                        size_t estimate);
  // Writes `len` output bytes. Returns 0, or 537 (nothing written) when the
  // state was never seeded.
  static int generate(RandAES& state, uint8_t* out, size_t len);
  // Absorbs 32 bytes from the operating system into the fast pool and
  // reseeds from it. When the system has no bytes to give, the state is left
  // as it was (an unseeded state stays unseeded).
  static void reseed(RandAES& state);

  // Replaces the operating-system source (tests); null restores getrandom.
  // Returns the source in use before.
  static SystemSource setSystemSource(SystemSource source);
};
