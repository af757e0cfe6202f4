/*
 * Turns a caller's input into a pointer and a length by its type. Text and raw bytes are pointed
 * at where they lie, while Base64 and hex are decoded into the InputBytes' own buffer. A token
 * input is first limited to types 2 to 4, then takes the same path.
 */
#include "tsaclient/ChronetInput.h"

#include <climits>
#include <cstring>

namespace {

BString TextBytes(const void* data) {
  BString text;
  text.setString(static_cast<const char*>(data));
  return text;
}

// Base64 or hex that decodes to zero bytes fails with its type's own code, so an empty decode
// never counts as input.
int Decoded(InputBytes& bytes, int failure) {
  if (bytes.decoded.m_nLength < 1) return failure;
  bytes.data = bytes.decoded.m_pData;
  bytes.length = bytes.decoded.m_nLength;
  return 0;
}

}  // namespace

int DecodeInput(int type, const void* data, int length, InputBytes& bytes) {
  // Reset first, so that a failure leaves bytes empty rather than pointing at an earlier input.
  bytes.data = nullptr;
  bytes.length = 0;
  bytes.decoded.setString(nullptr);
  switch (type) {
    case 1: {
      if (data == nullptr) return 100;
      const std::size_t size = std::strlen(static_cast<const char*>(data));
      // The length must fit an int, so a text longer than INT_MAX gets the same 100 as an empty
      // one.
      if (size == 0 || size > INT_MAX) return 100;
      bytes.data = static_cast<const char*>(data);
      bytes.length = static_cast<int>(size);
      return 0;
    }
    case 2:
      if (data == nullptr || length <= 0) return 100;
      bytes.data = static_cast<const char*>(data);
      bytes.length = length;
      return 0;
    case 3:
      if (data == nullptr || TextBytes(data).fromBase64(bytes.decoded) != 0) return 101;
      return Decoded(bytes, 101);
    case 4:
      if (data == nullptr) return 102;
      bytes.decoded = TextBytes(data).fromHex();
      return Decoded(bytes, 102);
    default:
      return 103;
  }
}

int DecodeTokenInput(int type, const void* data, int length, InputBytes& bytes) {
  if (type != 2 && type != 3 && type != 4) {
    bytes = InputBytes();
    return 103;
  }
  return DecodeInput(type, data, length, bytes);
}
