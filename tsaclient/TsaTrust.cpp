#include "tsaclient/TsaTrust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/RegularFile.h"

namespace {

constexpr std::size_t kMaxTrustFileBytes = 64u << 20;

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// One certificate of a PEM block, a "TRUSTED CERTIFICATE" one with its
// trust settings; nullptr for any other block.
X509* DecodeBlock(const char* name, const unsigned char* data, long length) {
  const std::string block = name;
  if (block == "CERTIFICATE" || block == "X509 CERTIFICATE")
    return d2i_X509(nullptr, &data, length);
  if (block == "TRUSTED CERTIFICATE") return d2i_X509_AUX(nullptr, &data, length);
  return nullptr;
}

// Adds every certificate of a PEM file (a damaged block or one of another
// kind is passed over, as the verification library reads a bundle) or of a
// DER file holding one. Returns how many it added.
int AddCertificates(const std::string& bytes, X509_STORE* store) {
  int added = 0;
  const auto add = [&](X509* cert) {
    if (cert && X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  };
  if (bytes.find("-----BEGIN") == std::string::npos) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    add(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    ERR_clear_error();
    return added;
  }
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  for (std::size_t left = bio ? BIO_pending(bio) : 0; left > 0;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio, &name, &header, &data, &length) == 1)
      add(DecodeBlock(name, data, length));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    const std::size_t now = BIO_pending(bio);
    if (now >= left) break;  // nothing more was read: no block is left
    left = now;
  }
  BIO_free(bio);
  ERR_clear_error();
  return added;
}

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
  if (!platform::ReadRegularFile(path, 1, kMaxTrustFileBytes, bytes)) {
    error = "CAFile cannot be read: [" + path + "]";
    return false;
  }
  if (AddCertificates(bytes, store) == 0) {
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
  if (!caFile.empty() && !AddCaFile(caFile, store.get(), error)) return nullptr;
  const char* bundle = Environment(X509_get_default_cert_file_env());
  std::string bytes;
  if (platform::ReadRegularFile(bundle ? bundle : X509_get_default_cert_file(), 1,
                                kMaxTrustFileBytes, bytes))
    AddCertificates(bytes, store.get());
  // The folder is read as OpenSSL reads it: a certificate when a chain asks
  // for its subject's hash.
  const char* folder = Environment(X509_get_default_cert_dir_env());
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
  if (lookup)
    X509_LOOKUP_add_dir(lookup, folder ? folder : X509_get_default_cert_dir(), X509_FILETYPE_PEM);
  ERR_clear_error();
  return store;
}
