#include "verifier/CertificateStores.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/SettingsStore.h"

namespace ovidex {

std::string SystemCaBundlePath() {
  const char* fromEnvironment = std::getenv(X509_get_default_cert_file_env());
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return X509_get_default_cert_file();
}

std::string UserStoreFolder(std::string_view storeName) {
  return platform::SettingsStore::configDirectory() + "/Norvale/Ovidex/" + std::string(storeName);
}

bool ReadFileBytes(const std::string& path, std::size_t maxBytes,
                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size < 1 || static_cast<std::uint64_t>(size) > maxBytes) return false;
  bytes.resize(static_cast<std::size_t>(size));
  file.seekg(0);
  if (file.read(reinterpret_cast<char*>(bytes.data()), size)) return true;
  bytes.clear();
  return false;
}

void LoadCertificatesFromFile(const std::string& path, CertList& certs) {
  constexpr std::size_t kMaxStoreFileBytes = 64u << 20;
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, kMaxStoreFileBytes, bytes)) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.find("-----BEGIN") != std::string_view::npos) {
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (bio) {
      X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
      if (!cert) break;
      certs.emplace_back(cert);
    }
    ERR_clear_error();  // the end of the PEM data is reported as an error
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) certs.emplace_back(cert);
}

CertList OpenSystemStore(std::string_view storeName) {
  CertList certs;
  if (storeName == "ROOT") {
    LoadCertificatesFromFile(SystemCaBundlePath(), certs);
    return certs;
  }
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(UserStoreFolder(storeName), error))
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) LoadCertificatesFromFile(file.string(), certs);
  return certs;
}

}  // namespace ovidex
