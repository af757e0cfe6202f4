#include "tsaclient/ChronetInput.h"

namespace {

BString TextBytes(const void* data) {
  BString text;
  text.setString(static_cast<const char*>(data));
  return text;
}

}  // namespace

int DecodeInput(int type, const void* data, int length, BString& bytes) {
  bytes.setString(nullptr);
  switch (type) {
    case 1:
      if (data == nullptr || *static_cast<const char*>(data) == '\0') return 100;
      bytes.setString(static_cast<const char*>(data));
      return 0;
    case 2:
      if (data == nullptr || length <= 0) return 100;
      bytes.assign(static_cast<const char*>(data), length);
      return 0;
    case 3:
      if (data == nullptr || TextBytes(data).fromBase64(bytes) != 0 || bytes.m_nLength < 1)
        return 101;
      return 0;
    case 4:
      if (data == nullptr) return 102;
      bytes = TextBytes(data).fromHex();
      return bytes.m_nLength < 1 ? 102 : 0;
    default:
      return 103;
  }
}

int DecodeTokenInput(int type, const void* data, int length, BString& bytes) {
  if (type != 2 && type != 3 && type != 4) {
    bytes.setString(nullptr);
    return 103;
  }
  return DecodeInput(type, data, length, bytes);
}
