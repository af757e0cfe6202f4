// The SHA-256 compression function shared by HashSHA256 and the
// self-contained Sha256State: a portable form and, on x86-64 processors with
// the SHA extensions, an intrinsics form chosen once at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Compresses one block given as 16 big-endian-decoded words into the chaining words h.
void sha256Compress(uint32_t h[8], const uint32_t w[16]);

// Compresses `blocks` consecutive 64-byte blocks of message bytes into h.
void sha256CompressBlocks(uint32_t h[8], const uint8_t* data, size_t blocks);

// The two forms behind sha256Compress, for tests and benchmarks.
void sha256CompressPortable(uint32_t h[8], const uint32_t w[16]);
// Only to be called when cpuHasShaExtensions() is true.
void sha256CompressShaExtensions(uint32_t h[8], const uint32_t w[16]);

extern const uint32_t kSha256InitialState[8];
