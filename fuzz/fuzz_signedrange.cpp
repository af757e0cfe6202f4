// A signature's /ByteRange and /Contents come from the file: whatever they
// say, cutting the signed bytes and checking the range must stay inside the
// file. Input: one byte n (integers, at most 8), 4n bytes of integers, one
// byte k and k bytes of contents, then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "viewer/document/SignedRange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = data[0] % 9;
  std::size_t at = 1;
  if (size - at < 4 * count + 1) return 0;
  std::vector<int> range(count);
  for (int& value : range) {
    std::memcpy(&value, data + at, sizeof value);
    at += sizeof value;
  }
  const std::size_t contentsLength = data[at++];
  if (size - at < contentsLength) return 0;
  const std::vector<std::uint8_t> contents(data + at, data + at + contentsLength);
  at += contentsLength;
  // The file in a buffer of its own, so reading past it is caught.
  const std::vector<std::uint8_t> file(data + at, data + size);
  (void)signedrange::JoinParts(range, file.data(), file.size());
  (void)signedrange::CheckRange(range, file.data(), file.size(), contents);
  return 0;
}
