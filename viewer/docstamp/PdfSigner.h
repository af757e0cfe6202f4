// The signing driver: reads a PDF, has the update built with placeholders,
// fills /ByteRange, asks the provider of the signature type for the value
// over the signed bytes, writes it into /Contents and saves the copy. The
// input is never modified and a failed run leaves no output file.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/docstamp/PdfSigProvider.h"

class CPdfFileReader;
namespace platform {
class MappedFile;
}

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
  // The same on the bytes a viewer opened (docPath names them in messages
  // and is never written): the copy starts with exactly those bytes, even
  // when the file was rewritten since. Either refuses, naming the input,
  // when a writer got to the file before its bytes were safe (see
  // MappedFile::ChangedWhileRead): no copy is written over mixed bytes.
  int SignOpened(const platform::MappedFile& opened, const char* docPath, const char* outPath);

 protected:
  // The provider of m_sigType; null with m_error set when there is none.
  virtual std::unique_ptr<CPdfSigProvider> CreateProvider();

 private:
  // opened: the viewer's bytes the reader loads from, if any.
  int Sign(const char* inPath, const char* outPath,
           const std::function<bool(CPdfFileReader&)>& load,
           const platform::MappedFile* opened = nullptr);
};

namespace pdfsigner {

// Bytes reserved in /Contents for the signature value.
inline constexpr std::uint32_t kReservedSize = 15000;

// Fills the 44 placeholder characters at byteRangeOffset with
// "0 contentsOffset-1 A T-A]" (each number left-aligned in ten), where A is
// just after the placeholder's closing ">" and T the output length. `out`
// holds the output from outStart on (the update, when outStart is the
// input's size); the offsets count from the output's start. False with
// error set when the placeholder does not lie inside out.
bool PatchByteRange(std::vector<std::uint8_t>& out, std::uint32_t contentsOffset,
                    std::uint32_t byteRangeOffset, std::uint32_t reserved, std::string& error,
                    std::uint64_t outStart = 0);

}  // namespace pdfsigner
