#include "verifier/CertificateStores.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/RegularFile.h"
#include "platform/UserFolders.h"
#include "verifier/RootBundleIndex.h"

namespace ovidex {

struct CertificateStores::Roots {
  platform::SystemRootsSource source;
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
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, platform::kMaxCertificateFileBytes, bytes)) return;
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

// The certificates of the name that a store holds or its lookups find.
CertList CertificatesNamed(X509_STORE* store, const X509_NAME* name) {
  X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!store || !name || !ctx || X509_STORE_CTX_init(ctx.get(), store, nullptr, nullptr) != 1)
    return {};
  CertList certs = TakeCertificates(X509_STORE_CTX_get1_certs(ctx.get(), name));
  ERR_clear_error();  // no certificate of that name is reported as an error
  return certs;
}

std::shared_ptr<const CertificateStores::Roots> OpenRoots(
    const platform::SystemRootsSource& source) {
  auto roots = std::make_shared<CertificateStores::Roots>();
  roots->source = source;
  roots->file = StatOrEmpty(source.file);
  roots->folder = StatOrEmpty(source.folder);
  roots->anchors.reset(X509_STORE_new());
  // One lookup asks both places, since OpenSSL stops at the first lookup
  // that finds a certificate of the name: every root of the name, from the
  // folder and from the bundle, goes into the store, as OpenSSL's default
  // paths would put them there, and the issuer's key decides among them.
  // The lookup owns the bundle's index, which lives as long as the store.
  auto bundle = std::make_shared<const RootBundleIndex>(source.file);
  platform::AddSourceLookup(roots->anchors.get(), [folders = source.folder, bundle](
                                                      const X509_NAME* name, X509_STORE* store) {
    platform::AddHashedFolderCertificates(folders, name, store);
    for (X509Ptr& cert : bundle->Named(name)) X509_STORE_add_cert(store, cert.get());
  });
  ERR_clear_error();
  return roots;
}

std::mutex g_rootsMutex;
std::shared_ptr<const CertificateStores::Roots> g_roots;

// The system roots, opened again only when their source or its files changed.
std::shared_ptr<const CertificateStores::Roots> CurrentRoots() {
  const platform::SystemRootsSource source = platform::CurrentSystemRootsSource();
  const struct stat file = StatOrEmpty(source.file);
  const struct stat folder = StatOrEmpty(source.folder);
  std::lock_guard<std::mutex> lock(g_rootsMutex);
  if (!g_roots || g_roots->source.file != source.file || g_roots->source.folder != source.folder ||
      !SameFile(g_roots->file, file) || !SameFile(g_roots->folder, folder))
    g_roots = OpenRoots(source);
  return g_roots;
}

}  // namespace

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
  return CertificatesNamed(m_root->anchors.get(), subject);
}

X509_STORE* CertificateStores::RootAnchors() const { return m_root->anchors.get(); }

void RefreshSystemBundle() {
  std::lock_guard<std::mutex> lock(g_rootsMutex);
  g_roots.reset();
}

}  // namespace ovidex
