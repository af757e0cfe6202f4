// The user's certificate stores: "ROOT" is the system CA bundle, "MY" and
// "CA" are folders of PEM or DER files beside the user's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/OpenSslHandles.h"

namespace ovidex {

// The CA bundle file: $SSL_CERT_FILE when set, else OpenSSL's default file.
std::string SystemCaBundlePath();

// Folder of the per-user store "MY" or "CA".
std::string UserStoreFolder(std::string_view storeName);

// Every certificate of the store "MY", "CA" or "ROOT"; empty when it cannot
// be read.
CertList OpenSystemStore(std::string_view storeName);

// Reads a whole file of 1 to maxBytes bytes; false for any other size.
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Appends every certificate of a PEM or DER file.
void LoadCertificatesFromFile(const std::string& path, CertList& certs);

}  // namespace ovidex
