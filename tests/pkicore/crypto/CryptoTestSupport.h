// Small helpers shared by the crypto tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/OpenSslCli.h"

namespace cryptotest {

using Bytes = std::vector<uint8_t>;

// Writes two lowercase hex digits per byte, high nibble first: byte 0xA7 gives "a7", and len 0
// gives "".
inline std::string toHex(const uint8_t* data, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < len; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes fromHex(const std::string& hex) { return bytesOf(testsupport::fromHex(hex)); }

// Keeps the low 8 bits of each draw, so the same seed and call order always give the same bytes.
inline Bytes randomBytes(std::mt19937& rng, size_t len) {
  Bytes b(len);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

}  // namespace cryptotest
