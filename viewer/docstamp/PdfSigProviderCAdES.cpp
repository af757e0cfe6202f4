/*
 * Every request fails: Sign sets error, leaves info alone and returns an empty value.
 */
#include "viewer/docstamp/PdfSigProviderCAdES.h"

std::vector<std::uint8_t> CPdfSigProviderCAdES::Sign(const std::vector<std::uint8_t>&,
                                                     std::string& error, std::string&) {
  error = "CAdESDetached signing is not implemented yet";
  return {};
}
