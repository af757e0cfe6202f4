// The signing driver: reads a PDF, has the update built with placeholders,
// fills /ByteRange, asks the provider of the signature type for the value
// over the signed bytes, writes it into /Contents and saves the copy. The
// input is never modified and a failed run leaves no output file.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "viewer/docstamp/PdfSigProvider.h"

class CPdfSigner {
 public:
  virtual ~CPdfSigner();

  std::int32_t m_sigType = 0;  // 0 document time-stamp, 1 PKCS#7, 2 CAdES (detached)
  bool m_visible = false;
  std::int32_t m_stampPage = 0;  // 0 first page, 1 last page
  std::int32_t m_stampPos = 0;   // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  std::string m_stampText;       // empty: the signature type's default
  std::string m_tsaUrl;
  std::string m_tsaUserId;     // empty: none
  std::string m_tsaPassword;   // empty: none
  std::string m_error;         // out: why the last run failed
  std::string m_info;          // out: what the provider said about the value
  std::time_t m_signTime = 0;  // when the update is made; 0 reads the clock

  // 0 when outPath was written (m_info set), 1 otherwise (m_error set).
  // Both paths are UTF-8; the output must not be the input.
  int SignFile(const char* inPath, const char* outPath);

 protected:
  // The provider of m_sigType; null with m_error set when there is none.
  virtual std::unique_ptr<CPdfSigProvider> CreateProvider();
};

namespace pdfsigner {

// Bytes reserved in /Contents for the signature value.
inline constexpr std::uint32_t kReservedSize = 15000;

// Fills the 44 placeholder characters at byteRangeOffset with
// "0 contentsOffset-1 A T-A]" (each number left-aligned in ten), where A is
// just after the placeholder's closing ">" and T the output length. False
// with error set when the placeholder does not lie inside out.
bool PatchByteRange(std::vector<std::uint8_t>& out, std::uint32_t contentsOffset,
                    std::uint32_t byteRangeOffset, std::uint32_t reserved, std::string& error);

}  // namespace pdfsigner
