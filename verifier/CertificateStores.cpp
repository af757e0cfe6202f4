#include "verifier/CertificateStores.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/UserFolders.h"

namespace ovidex {

struct CertificateStores::Bundle {
  std::string path;
  struct stat file {};
  CertList certs;
  X509StorePtr anchors;
};

namespace {

std::string UserStoreFolder(std::string_view storeName) {
  return platform::ConfigDirectory() + "/Norvale/Ovidex/" + std::string(storeName);
}

// Appends every certificate of a PEM or DER file.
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
  ERR_clear_error();
}

CertList ReadUserStore(std::string_view storeName) {
  CertList certs;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(UserStoreFolder(storeName), error))
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) LoadCertificatesFromFile(file.string(), certs);
  return certs;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::shared_ptr<const CertificateStores::Bundle> ReadBundle(const std::string& path,
                                                            const struct stat& file) {
  auto bundle = std::make_shared<CertificateStores::Bundle>();
  bundle->path = path;
  bundle->file = file;
  LoadCertificatesFromFile(path, bundle->certs);
  bundle->anchors.reset(X509_STORE_new());
  for (const X509Ptr& cert : bundle->certs)
    if (bundle->anchors) X509_STORE_add_cert(bundle->anchors.get(), cert.get());
  ERR_clear_error();  // a certificate listed twice is reported and ignored
  return bundle;
}

std::mutex g_bundleMutex;
std::shared_ptr<const CertificateStores::Bundle> g_bundle;

// The system bundle, read again only when its path or its file changed.
std::shared_ptr<const CertificateStores::Bundle> CurrentBundle() {
  const std::string path = SystemCaBundlePath();
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) file = {};
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  if (!g_bundle || g_bundle->path != path || !SameFile(g_bundle->file, file))
    g_bundle = ReadBundle(path, file);
  return g_bundle;
}

}  // namespace

std::string SystemCaBundlePath() {
  const char* fromEnvironment = std::getenv(X509_get_default_cert_file_env());
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return X509_get_default_cert_file();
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

CertificateStores CertificateStores::Open() {
  CertificateStores stores;
  stores.m_my = ReadUserStore("MY");
  stores.m_ca = ReadUserStore("CA");
  stores.m_root = CurrentBundle();
  return stores;
}

const CertList& CertificateStores::Root() const { return m_root->certs; }

X509_STORE* CertificateStores::RootAnchors() const { return m_root->anchors.get(); }

void RefreshSystemBundle() {
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  g_bundle.reset();
}

}  // namespace ovidex
