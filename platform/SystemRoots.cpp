/*
 * Loads certificates into an OpenSSL X509_STORE from PEM or DER bytes and from hashed certificate
 * folders, and gives a store a lookup method of its own. AddSourceLookup attaches a lookup whose
 * method data is a heap-held CertificateSource. When OpenSSL asks that lookup for a subject,
 * FindInSource runs the source, which fills the store, and then answers with the store's own
 * certificate of that name. AddHashedFolderLookup wraps AddHashedFolderCertificates as such a
 * source. Each entry point clears OpenSSL's error queue, so a damaged block or unreadable file
 * leaves no error behind.
 */
#include "platform/SystemRoots.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/RegularFile.h"

namespace platform {
namespace {

// Returns the value only when the variable is set and non-empty, so an empty variable falls back
// to OpenSSL's default exactly as an unset one does.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// One certificate of a PEM block, a "TRUSTED CERTIFICATE" one with its
// trust settings; nullptr for any other block.
X509* DecodeBlock(const char* name, const unsigned char* data, long length) {
  // The block's type picks the decoder: "TRUSTED CERTIFICATE" needs d2i_X509_AUX to read the trust
  // settings that follow the certificate.
  const std::string_view block = name;
  if (block == "CERTIFICATE" || block == "X509 CERTIFICATE")
    return d2i_X509(nullptr, &data, length);
  if (block == "TRUSTED CERTIFICATE") return d2i_X509_AUX(nullptr, &data, length);
  return nullptr;
}

// "<folder>/<hash>.<number>".
std::string EntryName(std::string_view folder, unsigned long hash, int number) {
  // 32 bytes hold "/", the hash padded to at least eight hex digits, "." and the number; hash
  // 0x1a2b3c4d with number 0 gives "/1a2b3c4d.0".
  char name[32];
  std::snprintf(name, sizeof name, "/%08lx.%d", hash, number);
  return std::string(folder) + name;
}

// The store's certificate of the name, lent as OpenSSL's own lookups lend
// it (the store keeps it as long as it lives). 1 when the store holds one.
int LendStoredCertificate(X509_STORE* store, const X509_NAME* name, X509_OBJECT* found) {
  // The store stays locked from the search until the reference for found is taken, so no other
  // thread changes the object list in between.
  if (X509_STORE_lock(store) != 1) return 0;
  const X509_OBJECT* stored =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* cert = stored ? X509_OBJECT_get0_X509(stored) : nullptr;
  const bool ok = cert && X509_OBJECT_set1_X509(found, cert) == 1;
  X509_STORE_unlock(store);
  if (ok) X509_free(cert);  // lent: the caller takes its own reference
  return ok ? 1 : 0;
}

int FindInSource(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                 X509_OBJECT* found) {
  // This is the CertificateSource that AddSourceLookup stored; it is null if storing it failed.
  const auto* source = static_cast<const CertificateSource*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  // Only certificate lookups by subject are answered; any other kind returns 0, so OpenSSL goes on
  // to the store's next lookup.
  if (type != X509_LU_X509 || !source || !store || !name) return 0;
  (*source)(name, store);
  // Anything the source left on the error queue is dropped before the answer is given.
  ERR_clear_error();
  return LendStoredCertificate(store, name, found);
}

void FreeSource(X509_LOOKUP* lookup) {
  // Runs when the store frees the lookup, and ends the ownership taken over in AddSourceLookup.
  delete static_cast<CertificateSource*>(X509_LOOKUP_get_method_data(lookup));
}

X509_LOOKUP_METHOD* SourceLookupMethod() {
  // The method is built once per process under static initialisation and shared by every store; if
  // X509_LOOKUP_meth_new fails it stays null and AddSourceLookup returns false.
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("Ovidex certificate source");
    if (m) {
      X509_LOOKUP_meth_set_get_by_subject(m, FindInSource);
      X509_LOOKUP_meth_set_free(m, FreeSource);
    }
    return m;
  }();
  return method;
}

}  // namespace

SystemRootsSource CurrentSystemRootsSource() {
  const char* file = Environment(X509_get_default_cert_file_env());
  const char* folder = Environment(X509_get_default_cert_dir_env());
  return {file ? file : X509_get_default_cert_file(),
          folder ? folder : X509_get_default_cert_dir()};
}

int AddCertificates(std::string_view bytes, X509_STORE* store) {
  // add owns each decoded certificate: the store takes its own reference, so cert is freed whether
  // or not it was added. A certificate the store refuses, such as a duplicate, is not counted.
  int added = 0;
  const auto add = [&](X509* cert) {
    if (cert && X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  };
  // Without a PEM marker the bytes are read as a single DER certificate; any bytes after it are
  // ignored.
  if (bytes.find("-----BEGIN") == std::string_view::npos) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    add(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    ERR_clear_error();
    return added;
  }
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  // left is the count of unread bytes. The loop stops once a read consumes nothing, so trailing
  // text that holds no block ends it instead of looping for ever.
  for (std::size_t left = bio ? BIO_pending(bio) : 0; left > 0;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // A damaged block adds nothing; as long as the read consumed bytes, the loop moves on to the
    // next block.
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

void AddHashedFolderCertificates(const std::string& folders, const X509_NAME* name,
                                 X509_STORE* store) {
  int ok = 0;
  // This is the subject hash that hashed folder entries are named by; ok is 0 when it could not be
  // computed.
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  if (!ok || !store) {
    ERR_clear_error();
    return;
  }
  // "<=" lets an empty last field, as after a trailing ':', be split off and then skipped.
  // "/a::/b" gives "/a", "" (skipped) and "/b"; an empty string ends after one empty field.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string_view folder(folders.data() + start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    // As OpenSSL numbers them: the first number that names nothing ends the
    // folder's entries. An entry that is no regular file is skipped, and the
    // next number is still asked.
    struct stat entry {};
    for (int number = 0;; ++number) {
      const std::string path = EntryName(folder, hash, number);
      // stat follows symbolic links, so a link to nothing ends the numbering the way a missing
      // name does.
      if (stat(path.c_str(), &entry) != 0) break;
      std::string bytes;
      if (ReadRegularFile(path, 1, kMaxCertificateFileBytes, bytes)) AddCertificates(bytes, store);
    }
  }
  ERR_clear_error();
}

bool AddSourceLookup(X509_STORE* store, CertificateSource source) {
  X509_LOOKUP_METHOD* method = SourceLookupMethod();
  X509_LOOKUP* lookup = store && method ? X509_STORE_add_lookup(store, method) : nullptr;
  if (!lookup) return false;
  // The unique_ptr frees the source if attaching it fails; once attached, it is released so that
  // FreeSource deletes it.
  auto data = std::make_unique<CertificateSource>(std::move(source));
  if (X509_LOOKUP_set_method_data(lookup, data.get()) != 1) return false;
  data.release();  // the lookup owns it now
  return true;
}

bool AddHashedFolderLookup(X509_STORE* store, const std::string& folders) {
  // The lambda holds its own copy of folders, so the lookup does not depend on the caller's
  // string.
  return AddSourceLookup(store, [folders](const X509_NAME* name, X509_STORE* into) {
    AddHashedFolderCertificates(folders, name, into);
  });
}

}  // namespace platform
