// Placeholder for PKCS#7 detached signatures: always fails.
#pragma once

#include "viewer/docstamp/PdfSigProvider.h"

class CPdfSigProviderPKCS7 : public CPdfSigProvider {
 public:
  std::vector<std::uint8_t> Sign(const std::vector<std::uint8_t>& data, std::string& error,
                                 std::string& info) override;
};
