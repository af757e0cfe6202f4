// BString: the PKI core's byte string.
//
// Arbitrary bytes with an explicit length, always followed by one NUL byte so
// that text content can be handed to C string functions. Allocation failures
// are reported through m_nStatus (0 ok, 3 allocation failure), never thrown.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class BString {
 public:
  static constexpr int kStatusOk = 0;
  static constexpr int kStatusNoMemory = 3;
  static constexpr int kStatusNotHex = 4;   // fromHex: not an even run of hex digits
  static constexpr int kStatusTooLong = 5;  // returned by printf and format, never stored
  static constexpr int kFormatBufferSize = 2048;

  BString() = default;
  BString(const BString& other);
  BString(BString&& other) noexcept;
  BString& operator=(const BString& other);
  BString& operator=(BString&& other) noexcept;
  virtual ~BString();

  // Replaces the content by the C string without its terminator; null clears.
  BString& setString(const char* text);
  // Replaces the content by a copy of other's bytes.
  BString& assign(const BString& other);
  // Replaces the content by a copy of `length` bytes; null or length <= 0 clears.
  BString& assign(const char* bytes, int length);
  // Appends the C string's characters; null changes nothing, not even the status.
  BString& appendString(const char* text);
  // Appends other's bytes (zero bytes included).
  BString& append(const BString& other);
  // Appends `length` bytes; null or length <= 0 changes nothing but the status.
  BString& append(const char* bytes, int length);

  // True when `text` has exactly m_nLength bytes equal to ours; a null text
  // equals only a string without buffer.
  bool equals(const char* text) const;
  // True when the lengths or the first m_nLength bytes differ.
  bool differs(const BString& other) const;
  // The bytes, or an empty C string when there is no buffer; never null.
  const char* getString() const;
  // Lower-case hexadecimal text of the bytes; sets this string's status.
  BString toHex();
  // Formats like vsnprintf into a 2048-byte buffer and replaces the content.
  // Returns the new status (0 or 3), or 5 without touching the string when the
  // text would be longer than 2047 characters or formatting fails.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Formats like vsnprintf into a work area of sizeHint + 1024 bytes, for
  // texts whose length the caller knows only from what it inserts. Returns the
  // new status (0 or 3), or 5 without touching the string when the text with
  // its NUL would not fit or formatting fails; 3 leaves the string unchanged
  // when the work area cannot be allocated.
  int format(int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The bytes that this string's hex text stands for (either case, two digits
  // a byte, nothing skipped). Sets this string's status: 0, 3 (allocation
  // failure) or 4 (empty, odd length or a non-hex character); the result is
  // then empty.
  BString fromHex();
  // Decodes this string as Base64 (RFC 4648 section 4 alphabet, '=' padding
  // only at the end, no line breaks) into `out`. Returns 0, or 1 with `out`
  // unchanged when the text is not Base64 or memory runs out.
  int fromBase64(BString& out) const;

  // Reads this string as two-octet little-endian units (an odd last octet is
  // ignored) and writes them in code page 949 into `out`, one '?' for each
  // unit the code page lacks. When the conversion is not available, `out`
  // receives toHex() of this string. Returns 0, or 1 or 2 (out unchanged)
  // when a work buffer cannot be allocated.
  int toCP949(BString& out) const;

  std::int32_t m_nLength = 0;
  char* m_pData = nullptr;
  std::int32_t m_nStatus = kStatusOk;

 private:
  void release();
  // A buffer for `length` bytes and the NUL, or null with status 3 when the
  // length is too large for a BString or memory runs out.
  char* allocate(std::int64_t length);
  // Replaces the content by `length` bytes; keeps a one-byte buffer for an
  // empty text when `keepEmptyBuffer` is set (printf's empty result).
  void replace(const char* bytes, std::int64_t length, bool keepEmptyBuffer);
  void appendBytes(const char* bytes, std::int64_t length);
  // Formats into the caller's work area and replaces the content with the text.
  int replaceFormatted(char* work, std::size_t workSize, const char* format, va_list args);
};
