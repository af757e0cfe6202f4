// Loads and stores of fixed-width words in a given byte order. Work on any
// alignment; the compiler turns each into one move (plus a byte swap).
#pragma once

#include <cstdint>
#include <cstring>

namespace byteorder {

inline uint32_t loadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t loadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint64_t loadLE64(const uint8_t* p) {
  return uint64_t(loadLE32(p)) | uint64_t(loadLE32(p + 4)) << 32;
}

inline uint64_t loadBE64(const uint8_t* p) {
  return uint64_t(loadBE32(p)) << 32 | uint64_t(loadBE32(p + 4));
}

inline void storeLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline void storeBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline void storeLE64(uint8_t* p, uint64_t v) {
  storeLE32(p, uint32_t(v));
  storeLE32(p + 4, uint32_t(v >> 32));
}

inline void storeBE64(uint8_t* p, uint64_t v) {
  storeBE32(p, uint32_t(v >> 32));
  storeBE32(p + 4, uint32_t(v));
}

// Reinterprets the bytes of `words` (as received) as big-endian words, in place.
inline void wordsFromBigEndianBytes(uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t b[4];
    std::memcpy(b, &words[i], 4);
    words[i] = loadBE32(b);
  }
}

inline void wordsFromBigEndianBytes(uint64_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t b[8];
    std::memcpy(b, &words[i], 8);
    words[i] = loadBE64(b);
  }
}

inline uint32_t rotl32(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }
inline uint32_t rotr32(uint32_t x, unsigned n) { return (x >> n) | (x << ((32 - n) & 31)); }
inline uint64_t rotl64(uint64_t x, unsigned n) { return (x << n) | (x >> ((64 - n) & 63)); }
inline uint64_t rotr64(uint64_t x, unsigned n) { return (x >> n) | (x << ((64 - n) & 63)); }

}  // namespace byteorder
