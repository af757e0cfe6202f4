/*
 * Encodes bytes as padded Base64, three octets per group, into a heap work buffer. It then copies
 * the text into a BString and wipes the buffer before checking the copy.
 */
#include "tsaclient/CryptoBase64IF.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the four characters of up to three octets (`count` 1 to 3).
void encodeGroup(const unsigned char* octets, int count, char* out) {
  // Missing octets count as zero bits. For example, the single octet 0x4D gives bits 0x4D0000,
  // which encodes as "TQ==".
  const std::uint32_t bits = (std::uint32_t{octets[0]} << 16) |
                             (count > 1 ? std::uint32_t{octets[1]} << 8 : 0) |
                             (count > 2 ? std::uint32_t{octets[2]} : 0);
  out[0] = kAlphabet[(bits >> 18) & 0x3F];
  out[1] = kAlphabet[(bits >> 12) & 0x3F];
  out[2] = count > 1 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
  out[3] = count > 2 ? kAlphabet[bits & 0x3F] : '=';
}

}  // namespace

int CryptoBase64IF::encode(const BString& input, BString& output) {
  const std::int64_t length = input.m_pData == nullptr ? 0 : input.m_nLength;
  if (length == 0) {
    output.setString(nullptr);
    return 0;
  }
  // Every started group of three octets makes four characters: 4 bytes give (4+2)/3*4 = 8.
  const std::int64_t textLength = (length + 2) / 3 * 4;
  // The text length plus its NUL must stay within an int, since BString lengths are int.
  if (textLength > INT32_MAX - 1) return 1;
  std::unique_ptr<char[]> work(new (std::nothrow) char[static_cast<std::size_t>(textLength) + 1]);
  if (!work) return 1;
  const auto* octets = reinterpret_cast<const unsigned char*>(input.m_pData);
  char* out = work.get();
  for (std::int64_t i = 0; i < length; i += 3, out += 4) {
    encodeGroup(octets + i, static_cast<int>(length - i < 3 ? length - i : 3), out);
  }
  BString text;
  text.assign(work.get(), static_cast<int>(textLength));
  // The text may carry credentials: the work buffer does not keep them.
  explicit_bzero(work.get(), static_cast<std::size_t>(textLength) + 1);
  // The status is checked only after the wipe, so the buffer is cleared even when the copy failed.
  if (text.m_nStatus != BString::kStatusOk) return 1;
  output = std::move(text);
  return 0;
}
