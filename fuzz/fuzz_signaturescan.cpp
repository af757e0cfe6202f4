// The scan for signature values reads a whole file as it came: whatever the
// bytes, it must stay inside them and end. Input: a byte choosing whether
// the document counts as encrypted, then the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/document/SignatureScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The file in a buffer of its own, so reading past it is caught.
  const std::vector<std::uint8_t> file(data + 1, data + size);
  (void)ScanSignatureValues(file.data(), file.size(), (data[0] & 1) != 0);
  return 0;
}
