// verify_pdf_probe FILE: verifies every signature of one PDF through
// libOvidexCommon.so and prints one result code a line, as a program that
// verifies one document per process would: PDFium finds the signatures, the
// library verifies them. No Qt. Exit status 0 when the file opened.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "verifier/OvidexCommon.h"

namespace {

// Appends the whole file to bytes, 64 KiB at a time, until fread returns 0; it returns false only
// when the file cannot be opened.
bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::uint8_t chunk[1 << 16];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return true;
}

// The bytes the /ByteRange pairs name, joined; empty when a pair falls
// outside the file.
std::vector<std::uint8_t> SignedBytes(FPDF_SIGNATURE signature,
                                      const std::vector<std::uint8_t>& file) {
  // PDFium's two-call pattern: a null buffer returns how many integers there are, and the second
  // call fills them. An odd last integer is skipped by the loop.
  std::vector<int> range(FPDFSignatureObj_GetByteRange(signature, nullptr, 0));
  if (!range.empty()) FPDFSignatureObj_GetByteRange(signature, range.data(), range.size());
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i + 1 < range.size(); i += 2) {
    // The sum is taken in 64 bits so it cannot overflow. For example, pair [20 10] on a 25-byte
    // file gives 30 > 25, so the result is empty.
    if (range[i] < 0 || range[i + 1] < 0 ||
        static_cast<std::uint64_t>(range[i]) + static_cast<std::uint64_t>(range[i + 1]) >
            file.size())
      return {};
    out.insert(out.end(), file.begin() + range[i], file.begin() + range[i] + range[i + 1]);
  }
  return out;
}

// get is a PDFium string getter that is first asked for the byte length. Each byte is widened as
// is to one char16_t, so only ASCII text comes through unchanged.
std::u16string AsciiText(unsigned long (*get)(FPDF_SIGNATURE, char*, unsigned long),
                         FPDF_SIGNATURE signature) {
  std::string text(get(signature, nullptr, 0), '\0');
  if (!text.empty()) get(signature, text.data(), text.size());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return std::u16string(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
  // Exit 2 means a wrong argument count, and exit 1 means the file is unreadable or PDFium could
  // not load it.
  if (argc != 2) return 2;
  std::vector<std::uint8_t> file;
  if (!ReadFile(argv[1], file)) return 1;
  FPDF_InitLibrary();
  // PDFium reads from file's buffer, so file must stay alive until FPDF_CloseDocument.
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(file.data(), file.size(), nullptr);
  if (doc == nullptr) return 1;
  const int count = FPDF_GetSignatureCount(doc);
  for (int i = 0; i < count; ++i) {
    FPDF_SIGNATURE signature = FPDF_GetSignatureObject(doc, i);
    std::vector<std::uint8_t> contents(FPDFSignatureObj_GetContents(signature, nullptr, 0));
    if (!contents.empty())
      FPDFSignatureObj_GetContents(signature, contents.data(), contents.size());
    const std::vector<std::uint8_t> signedBytes = SignedBytes(signature, file);
    const std::u16string subFilter = AsciiText(FPDFSignatureObj_GetSubFilter, signature);
    const std::u16string time = AsciiText(FPDFSignatureObj_GetTime, signature);
    // An empty buffer is passed as a null pointer with length 0. Every pointer refers to a local
    // of this iteration that outlives the verify call.
    VerifyRequest request{};
    request.index = i;
    request.signedData = signedBytes.empty() ? nullptr : signedBytes.data();
    request.signedDataLength = static_cast<std::uint32_t>(signedBytes.size());
    request.contents = contents.empty() ? nullptr : contents.data();
    request.contentsLength = static_cast<std::uint32_t>(contents.size());
    request.subFilter = subFilter.empty() ? nullptr : subFilter.c_str();
    request.signingTime = time.empty() ? nullptr : time.c_str();
    std::printf("%d\n", Ovidex_VerifySignature(&request));
  }
  FPDF_CloseDocument(doc);
  return 0;
}
