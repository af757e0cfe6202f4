// The signed fixtures PDFBox wrote (make-signed-pdf-fixtures.sh): its
// signature and then its document time-stamp on a file encrypted by qpdf,
// intact and with one byte both sign altered.
#pragma once

namespace testsupport {

struct PdfboxFixture {
  const char* file;      // in the signed fixtures' folder
  const char* password;  // the user password that opens it
  int verdict;           // of the signature and the time-stamp alike
};

inline constexpr PdfboxFixture kPdfboxFixtures[] = {
    {"pdfbox-aes256.pdf", "user", 0},
    {"pdfbox-aes256-altered.pdf", "user", 1},
    {"pdfbox-rc4.pdf", "u", 0},
    {"pdfbox-rc4-altered.pdf", "u", 1},
};

}  // namespace testsupport
