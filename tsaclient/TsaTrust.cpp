/*
 * Builds the X509 store against which the server certificate of an https time-stamp request is
 * checked. The CA file, when one is given, is checked with stat and loaded first. The system roots
 * bundle and hashed folder are added after it. A CA file that fails gives no store and leaves its
 * reason in error.
 */
#include "tsaclient/TsaTrust.h"

#include <openssl/err.h>
#include <sys/stat.h>

#include "platform/RegularFile.h"
#include "platform/SystemRoots.h"

namespace {

// The checks run in order: the path exists, it is a regular file, it reads within
// platform::kMaxCertificateFileBytes, and it yields at least one certificate. Each failure writes
// its own message naming the path.
bool AddCaFile(const std::string& path, X509_STORE* store, std::string& error) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) {
    error = "CAFile not found: [" + path + "]";
    return false;
  }
  if (!S_ISREG(file.st_mode)) {
    error = "CAFile is not a regular file: [" + path + "]";
    return false;
  }
  std::string bytes;
  if (!platform::ReadRegularFile(path, 1, platform::kMaxCertificateFileBytes, bytes)) {
    error = "CAFile cannot be read: [" + path + "]";
    return false;
  }
  if (platform::AddCertificates(bytes, store) == 0) {
    error = "CAFile holds no certificate: [" + path + "]";
    return false;
  }
  return true;
}

}  // namespace

TsaTrustStore OpenTsaTrust(const std::string& caFile, std::string& error) {
  error.clear();
  TsaTrustStore store(X509_STORE_new());
  if (!store) {
    error = "TLS trust store not set up";
    return nullptr;
  }
  // An empty caFile adds no extra anchors. A failing one returns null before the system roots are
  // read.
  if (!caFile.empty() && !AddCaFile(caFile, store.get(), error)) return nullptr;
  const platform::SystemRootsSource roots = platform::CurrentSystemRootsSource();
  std::string bytes;
  if (platform::ReadRegularFile(roots.file, 1, platform::kMaxCertificateFileBytes, bytes))
    platform::AddCertificates(bytes, store.get());
  // The folder is read as OpenSSL reads it, a certificate when a chain asks
  // for its subject, but only from regular files.
  platform::AddHashedFolderLookup(store.get(), roots.folder);
  // Failed reads of the roots can leave entries on OpenSSL's error queue. Clearing it keeps later
  // error reports from showing them.
  ERR_clear_error();
  return store;
}
