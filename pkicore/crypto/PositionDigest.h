// The buffering shared by the digests that keep a buffer position and a total
// byte count (SHA-512 and the self-contained SHA-256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace position {

// Absorbs `len` bytes into the `blockSize`-byte buffer; `compress()` runs on
// each full buffer, after which the position starts again at 0.
template <class Compress>
void update(uint8_t* buffer, size_t blockSize, uint64_t& pos, uint64_t& total, const uint8_t* data,
            size_t len, Compress compress) {
  while (len > 0) {
    const size_t take = len < blockSize - pos ? len : blockSize - size_t(pos);
    std::memcpy(buffer + pos, data, take);
    pos += take;
    total += take;
    data += take;
    len -= take;
    if (pos == blockSize) {
      compress();
      pos = 0;
    }
  }
}

// Appends 0x80 and zeros until the buffer holds `lengthOffset` bytes, the
// place of the length field in the last block. Padding does not count as
// message bytes.
template <class Compress>
void padTo(uint8_t* buffer, size_t blockSize, uint64_t& pos, size_t lengthOffset,
           Compress compress) {
  buffer[pos++] = 0x80;
  if (pos > lengthOffset) {
    std::memset(buffer + pos, 0, blockSize - pos);
    compress();
    pos = 0;
  }
  std::memset(buffer + pos, 0, lengthOffset - pos);
  pos = lengthOffset;
}

}  // namespace position
