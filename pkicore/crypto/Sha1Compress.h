// The SHA-1 compression function: a portable form and, on x86-64 processors
// with the SHA extensions, an intrinsics form chosen once at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Compresses one block given as 16 big-endian-decoded words into `state`.
void sha1Compress(uint32_t state[5], const uint32_t block[16]);
// Compresses `blocks` consecutive 64-byte blocks of message bytes into `state`.
void sha1CompressBlocks(uint32_t state[5], const uint8_t* data, size_t blocks);

// The two forms behind sha1Compress, for tests; the second only when
// cpuHasShaExtensions() is true.
void sha1CompressPortable(uint32_t state[5], const uint32_t block[16]);
void sha1CompressShaExtensions(uint32_t state[5], const uint32_t block[16]);
