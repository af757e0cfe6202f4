// The digests behind the engine entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norcrypto {

enum class Hash { MD5, SHA1, SHA256, SHA384, SHA512, HAS160 };

constexpr size_t kMaxDigestSize = 64;

size_t digestLength(Hash hash);

// Writes the digest of `data` into `out` (digestLength bytes). False when
// the SHA-384 or SHA-512 work area cannot be allocated; nothing is written then.
bool digest(Hash hash, const uint8_t* data, size_t len, uint8_t* out);

}  // namespace norcrypto
