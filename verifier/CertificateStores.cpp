#include "verifier/CertificateStores.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/RegularFile.h"
#include "platform/UserFolders.h"

namespace ovidex {

struct CertificateStores::Roots {
  SystemRootsSource source;
  struct stat file {};
  struct stat folder {};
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

struct stat StatOrEmpty(const std::string& path) {
  struct stat file {};
  if (path.empty() || stat(path.c_str(), &file) != 0) file = {};
  return file;
}

// A folder that `c_rehash` or `update-ca-certificates` prepared: its
// certificates are found under the hash of their subject ("1a2b3c4d.0").
bool HoldsHashedCertificates(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const size_t dot = name.find('.');
    if (dot == 8 && name.size() > 9 &&
        std::all_of(name.begin(), name.begin() + 8,
                    [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
        std::all_of(name.begin() + 9, name.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; }))
      return true;
  }
  return false;
}

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::shared_ptr<const CertificateStores::Roots> OpenRoots(const SystemRootsSource& source) {
  auto roots = std::make_shared<CertificateStores::Roots>();
  roots->source = source;
  roots->file = StatOrEmpty(source.file);
  roots->folder = StatOrEmpty(source.folder);
  roots->anchors.reset(X509_STORE_new());
  if (!roots->anchors) return roots;
  if (!source.file.empty()) {
    CertList certs;
    LoadCertificatesFromFile(source.file, certs);
    for (const X509Ptr& cert : certs) X509_STORE_add_cert(roots->anchors.get(), cert.get());
  }
  if (!source.folder.empty()) {
    X509_LOOKUP* lookup = X509_STORE_add_lookup(roots->anchors.get(), X509_LOOKUP_hash_dir());
    if (lookup) X509_LOOKUP_add_dir(lookup, source.folder.c_str(), X509_FILETYPE_PEM);
  }
  ERR_clear_error();  // a certificate listed twice is reported and ignored
  return roots;
}

std::mutex g_rootsMutex;
std::shared_ptr<const CertificateStores::Roots> g_roots;

// The system roots, opened again only when their source or its files changed.
std::shared_ptr<const CertificateStores::Roots> CurrentRoots() {
  const SystemRootsSource source = CurrentSystemRootsSource();
  const struct stat file = StatOrEmpty(source.file);
  const struct stat folder = StatOrEmpty(source.folder);
  std::lock_guard<std::mutex> lock(g_rootsMutex);
  if (!g_roots || g_roots->source.file != source.file || g_roots->source.folder != source.folder ||
      !SameFile(g_roots->file, file) || !SameFile(g_roots->folder, folder))
    g_roots = OpenRoots(source);
  return g_roots;
}

}  // namespace

std::string SystemCaBundlePath() {
  const char* fromEnvironment = Environment(X509_get_default_cert_file_env());
  return fromEnvironment ? fromEnvironment : X509_get_default_cert_file();
}

SystemRootsSource CurrentSystemRootsSource() {
  const char* file = Environment(X509_get_default_cert_file_env());
  const char* folder = Environment(X509_get_default_cert_dir_env());
  if (file) return {file, folder ? folder : ""};
  if (folder) return {"", folder};
  const std::string defaultFolder = X509_get_default_cert_dir();
  if (HoldsHashedCertificates(defaultFolder)) return {"", defaultFolder};
  return {X509_get_default_cert_file(), ""};
}

bool ReadFileBytes(const std::string& path, std::size_t maxBytes,
                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::string text;
  if (!platform::ReadRegularFile(path, 1, maxBytes, text)) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

CertificateStores CertificateStores::Open() {
  CertificateStores stores;
  stores.m_my = ReadUserStore("MY");
  stores.m_ca = ReadUserStore("CA");
  stores.m_root = CurrentRoots();
  return stores;
}

CertList CertificateStores::RootsNamed(const X509_NAME* subject) const {
  X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!subject || !ctx || !m_root->anchors ||
      X509_STORE_CTX_init(ctx.get(), m_root->anchors.get(), nullptr, nullptr) != 1)
    return {};
  CertList roots = TakeCertificates(X509_STORE_CTX_get1_certs(ctx.get(), subject));
  ERR_clear_error();  // no root of that name is reported as an error
  return roots;
}

X509_STORE* CertificateStores::RootAnchors() const { return m_root->anchors.get(); }

void RefreshSystemBundle() {
  std::lock_guard<std::mutex> lock(g_rootsMutex);
  g_roots.reset();
}

}  // namespace ovidex
