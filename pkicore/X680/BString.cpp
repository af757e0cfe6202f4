/*
 * Implements the byte string's memory handling, hex, Base64 and code page 949 conversions, and
 * printf-style formatting. Copying and appending go through replace or appendBytes, which get a
 * fresh buffer from allocate, copy the bytes and NUL-terminate them. m_pData is therefore either
 * null with length 0 or a malloc'd block of m_nLength + 1 bytes. allocate is the only place that
 * records an allocation failure, and replace and appendBytes reset the status first, so it
 * reflects the last such call. Conversions build their result in a local BString and move it out.
 */
#include "X680/BString.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

const char kEmptyText[] = "";

// Largest content a BString can hold: its length is a signed 32-bit number and
// the buffer needs one more byte for the NUL.
constexpr std::int64_t kMaxLength = INT32_MAX - 1;

}  // namespace

// An empty source gets no buffer, since replace is told not to keep one for length 0.
BString::BString(const BString& other) { replace(other.m_pData, other.m_nLength, false); }

// Takes over the buffer without copying; the source is left empty with status 0, so its destructor
// frees nothing.
BString::BString(BString&& other) noexcept
    : m_nLength(other.m_nLength), m_pData(other.m_pData), m_nStatus(other.m_nStatus) {
  other.m_nLength = 0;
  other.m_pData = nullptr;
  other.m_nStatus = kStatusOk;
}

BString& BString::operator=(const BString& other) { return assign(other); }

BString& BString::operator=(BString&& other) noexcept {
  // Without this check release() would free the buffer that is then taken back as our own.
  if (this != &other) {
    release();
    m_nLength = other.m_nLength;
    m_pData = other.m_pData;
    m_nStatus = other.m_nStatus;
    other.m_nLength = 0;
    other.m_pData = nullptr;
    other.m_nStatus = kStatusOk;
  }
  return *this;
}

BString::~BString() { release(); }

// The status is left as it is; replace resets it itself.
void BString::release() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nLength = 0;
}

// The length is 64-bit so sums from appendBytes can't wrap before the check; a length of 5 asks
// malloc for 6 bytes.
char* BString::allocate(std::int64_t length) {
  char* buffer = length <= kMaxLength
                     ? static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1))
                     : nullptr;
  if (buffer == nullptr) m_nStatus = kStatusNoMemory;
  return buffer;
}

void BString::replace(const char* bytes, std::int64_t length, bool keepEmptyBuffer) {
  // The old buffer is freed before copying, so `bytes` must not point into it; assign(const char*,
  // int) guards that case.
  release();
  m_nStatus = kStatusOk;
  // Null, a negative length or an empty text without keepEmptyBuffer leave the string cleared with
  // status 0.
  if (bytes == nullptr || length < 0 || (length == 0 && !keepEmptyBuffer)) return;
  char* buffer = allocate(length);
  if (buffer == nullptr) return;
  if (length > 0) std::memcpy(buffer, bytes, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  m_pData = buffer;
  m_nLength = static_cast<std::int32_t>(length);
}

void BString::appendBytes(const char* bytes, std::int64_t length) {
  m_nStatus = kStatusOk;
  if (bytes == nullptr || length <= 0) return;
  // Two strings near the size limit give a total that allocate rejects; it sets status 3 and the
  // content stays as it was.
  const std::int64_t total = static_cast<std::int64_t>(m_nLength) + length;
  char* buffer = allocate(total);
  if (buffer == nullptr) return;
  if (m_nLength > 0) std::memcpy(buffer, m_pData, static_cast<std::size_t>(m_nLength));
  std::memcpy(buffer + m_nLength, bytes, static_cast<std::size_t>(length));
  buffer[total] = '\0';
  std::free(m_pData);
  m_pData = buffer;
  m_nLength = static_cast<std::int32_t>(total);
}

BString& BString::setString(const char* text) {
  replace(text, text == nullptr ? 0 : static_cast<std::int64_t>(std::strlen(text)), false);
  return *this;
}

// Same object: replace would free the bytes before copying them, so only the status is reset.
BString& BString::assign(const BString& other) {
  if (this == &other) {
    m_nStatus = kStatusOk;
    return *this;
  }
  replace(other.m_pData, other.m_nLength, false);
  return *this;
}

BString& BString::assign(const char* bytes, int length) {
  // The source may point into our own buffer, which replace() frees first.
  if (bytes != nullptr && m_pData != nullptr && bytes >= m_pData && bytes <= m_pData + m_nLength) {
    BString copy;
    // Copying into a temporary first keeps the source bytes alive until the move assignment drops
    // the old buffer.
    copy.replace(bytes, length, false);
    *this = std::move(copy);
    return *this;
  }
  replace(bytes, length, false);
  return *this;
}

BString& BString::appendString(const char* text) {
  if (text == nullptr) return *this;
  appendBytes(text, static_cast<std::int64_t>(std::strlen(text)));
  return *this;
}

BString& BString::append(const BString& other) {
  appendBytes(other.m_pData, other.m_nLength);
  return *this;
}

BString& BString::append(const char* bytes, int length) {
  appendBytes(bytes, length);
  return *this;
}

bool BString::equals(const char* text) const {
  // A cleared string equals null, but printf of an empty text keeps a one-byte buffer and so does
  // not.
  if (text == nullptr) return m_pData == nullptr;
  const std::size_t length = std::strlen(text);
  if (length != static_cast<std::size_t>(m_nLength)) return false;
  // Length 0 skips memcmp, since a cleared string has a null m_pData.
  return length == 0 || std::memcmp(m_pData, text, length) == 0;
}

bool BString::differs(const BString& other) const {
  if (m_nLength != other.m_nLength) return true;
  return m_nLength > 0 &&
         std::memcmp(m_pData, other.m_pData, static_cast<std::size_t>(m_nLength)) != 0;
}

const char* BString::getString() const { return m_pData != nullptr ? m_pData : kEmptyText; }

BString BString::toHex() {
  static const char kDigits[] = "0123456789abcdef";
  BString hex;
  m_nStatus = kStatusOk;
  if (m_nLength <= 0 || m_pData == nullptr) return hex;
  // allocate is called on this string, so a failure sets this string's status, not the result's.
  char* buffer = allocate(static_cast<std::int64_t>(m_nLength) * 2);
  if (buffer == nullptr) return hex;
  for (std::int32_t i = 0; i < m_nLength; ++i) {
    const auto byte = static_cast<unsigned char>(m_pData[i]);
    // Each byte becomes two digits, high nibble first: 0xA7 becomes 'a' then '7'.
    buffer[2 * i] = kDigits[byte >> 4];
    buffer[2 * i + 1] = kDigits[byte & 0x0F];
  }
  buffer[2 * m_nLength] = '\0';
  hex.m_pData = buffer;
  hex.m_nLength = m_nLength * 2;
  return hex;
}

int BString::replaceFormatted(char* work, std::size_t workSize, const char* format, va_list args) {
  const int written = std::vsnprintf(work, workSize, format, args);
  // vsnprintf returns the length it wanted: 2048 characters in a 2048-byte area would need 2049
  // bytes with the NUL, so the text is rejected and the string is left untouched.
  if (written < 0 || static_cast<std::size_t>(written) >= workSize) return kStatusTooLong;
  // The stored length ends at the first NUL, so a %c of 0 cuts the text there.
  replace(work, static_cast<std::int64_t>(std::strlen(work)), true);
  // The status replace left: 0, or 3 when allocate failed.
  return m_nStatus;
}

int BString::printf(const char* format, ...) {
  // printf's texts are short and frequent (error texts, OID arcs): they are
  // formatted on the stack.
  char work[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  const int status = replaceFormatted(work, sizeof work, format, args);
  va_end(args);
  return status;
}

int BString::format(int sizeHint, const char* format, ...) {
  constexpr std::size_t kMargin = 1024;
  // A negative hint counts as 0, which gives a 1024-byte area.
  const std::size_t workSize = static_cast<std::size_t>(sizeHint < 0 ? 0 : sizeHint) + kMargin;
  std::unique_ptr<char[]> work(new (std::nothrow) char[workSize]);
  if (!work) return kStatusNoMemory;
  va_list args;
  va_start(args, format);
  const int status = replaceFormatted(work.get(), workSize, format, args);
  va_end(args);
  return status;
}

namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BString BString::fromHex() {
  BString bytes;
  // The status starts as 4, so every early return below reports not-hex unless the loop completes.
  m_nStatus = kStatusNotHex;
  // Lengths 1 and 3 fail here; "0A" passes with count 1.
  if (m_nLength < 2 || m_nLength % 2 != 0 || m_pData == nullptr) return bytes;
  const std::int32_t count = m_nLength / 2;
  char* buffer = bytes.allocate(count);
  // allocate set the status on `bytes`, so it is copied to this string as well.
  if (buffer == nullptr) {
    m_nStatus = kStatusNoMemory;
    return bytes;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const int high = hexDigitValue(m_pData[2 * i]);
    const int low = hexDigitValue(m_pData[2 * i + 1]);
    // One bad digit anywhere discards the whole result; the buffer is freed because `bytes` never
    // took it.
    if (high < 0 || low < 0) {
      std::free(buffer);
      return bytes;
    }
    // "0A" gives high 0 and low 10, stored as the byte 0x0A.
    buffer[i] = static_cast<char>((high << 4) | low);
  }
  buffer[count] = '\0';
  bytes.m_pData = buffer;
  bytes.m_nLength = count;
  m_nStatus = kStatusOk;
  return bytes;
}

namespace {

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int BString::fromBase64(BString& out) const {
  // A null buffer counts as empty whatever m_nLength says.
  const std::int32_t length = m_pData == nullptr ? 0 : m_nLength;
  if (length % 4 != 0) return 1;
  if (length == 0) {
    out.setString(nullptr);
    return 0;
  }
  int padding = 0;
  // Only the last two characters are checked for '='; any other '=' fails later in base64Value.
  if (m_pData[length - 1] == '=') padding = m_pData[length - 2] == '=' ? 2 : 1;
  const std::int32_t symbols = length - padding;
  // Example: a 4-character text ending in one '=' has 3 symbols and size 4/4*3-1 = 2.
  const std::int32_t size = length / 4 * 3 - padding;
  // Decoded secrets (credentials, tokens) are wiped from every buffer given back.
  BString decoded;
  char* buffer = decoded.allocate(size);
  if (buffer == nullptr) return 1;
  decoded.m_pData = buffer;
  decoded.m_nLength = size;
  std::uint32_t bits = 0;
  int pending = 0;
  std::int32_t written = 0;
  // Each symbol adds 6 bits, and whenever 8 are pending the top byte is written; three symbols
  // give 18 bits, so two bytes are written and 2 bits are dropped.
  for (std::int32_t i = 0; i < symbols; ++i) {
    const int value = base64Value(m_pData[i]);
    if (value < 0) {
      // The partly decoded bytes are overwritten with zeros before the local string frees them.
      explicit_bzero(buffer, static_cast<std::size_t>(size) + 1);
      return 1;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      buffer[written++] = static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  buffer[size] = '\0';
  // The move hands the buffer to `out` without another copy and frees out's old content.
  out = std::move(decoded);
  return 0;
}

int BString::toCP949(BString& out) const {
  // An odd length drops the last octet: 5 octets give 2 units.
  const std::size_t units = m_nLength > 0 && m_pData != nullptr ? m_nLength / 2 : 0;
  if (units == 0) {
    out.setString(nullptr);
    return 0;
  }
  // Each unit becomes at most two octets of code page 949.
  std::unique_ptr<char[]> converted(new (std::nothrow) char[units * 2 + 2]);
  if (!converted) return 2;
  // iconv_open reports a conversion it cannot provide as (iconv_t)-1.
  iconv_t converter = iconv_open("CP949", "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // toHex is non-const because it sets the status, so a copy is converted instead of this const
    // string.
    BString copy(*this);
    out = copy.toHex();
    return 0;
  }
  char* in = m_pData;
  std::size_t inLeft = units * 2;
  char* next = converted.get();
  std::size_t outLeft = units * 2 + 2;
  while (inLeft > 0) {
    // A return other than -1 means all input was converted.
    if (iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG || outLeft == 0) break;  // cannot happen with two octets a unit
    // A unit the code page lacks (or a broken surrogate): one '?' for it,
    // as the Windows conversion writes its default character.
    *next++ = '?';
    --outLeft;
    // The failing unit's two octets are skipped and iconv resumes after them.
    const std::size_t skip = inLeft < 2 ? inLeft : 2;
    in += skip;
    inLeft -= skip;
  }
  iconv_close(converter);
  // The result's length is how far `next` advanced, not the size of the buffer.
  out.assign(converted.get(), static_cast<int>(next - converted.get()));
  return 0;
}
