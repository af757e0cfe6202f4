/*
 * Refuses every signing request: the data go unread, error is set and the value is empty.
 */
#include "viewer/docstamp/PdfSigProviderPKCS7.h"

std::vector<std::uint8_t> CPdfSigProviderPKCS7::Sign(const std::vector<std::uint8_t>&,
                                                     std::string& error, std::string&) {
  error = "PKCS7Detached signing is not implemented yet";
  return {};
}
