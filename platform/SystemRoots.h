// The system's trusted roots where OpenSSL's default paths put them, read
// alike by the verification and the time-stamp library, and never waiting
// on what lies there.
#pragma once

#include <openssl/x509_vfy.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The largest certificate file either library reads (a bundle, a folder
// entry, a CA file).
constexpr std::size_t kMaxCertificateFileBytes = 64u << 20;

// Where the system's roots are: the bundle file $SSL_CERT_FILE (else
// OpenSSL's default file) and the hashed folder $SSL_CERT_DIR (else
// OpenSSL's default folder). An empty variable counts as unset.
struct SystemRootsSource {
  std::string file;
  std::string folder;  // may list several folders, separated by ':'
};
SystemRootsSource CurrentSystemRootsSource();

// Adds to the store every certificate of PEM text ("CERTIFICATE", "X509
// CERTIFICATE", and "TRUSTED CERTIFICATE" with its trust settings; a damaged
// block or one of another kind is passed over) or of DER bytes holding one
// certificate. Returns how many it added.
int AddCertificates(std::string_view bytes, X509_STORE* store);

// Adds to the store the certificates of the hashed folders' entries for the
// subject name, named as `openssl rehash` names them: "<hash>.0",
// "<hash>.1", ... up to the first number that names nothing. Only regular
// files are read, through a symbolic link or not; a FIFO, a device, a socket
// or a folder at such a name is passed over without being opened, so no
// entry can hold the caller.
void AddHashedFolderCertificates(const std::string& folders, const X509_NAME* name,
                                 X509_STORE* store);

// Fills a store with the certificates a source holds for a subject name.
using CertificateSource = std::function<void(const X509_NAME* name, X509_STORE* store)>;

// Gives the store a lookup of its own: OpenSSL asks a store's lookups for a
// subject only when the store holds no certificate of that name yet, and
// stops at the first lookup that finds one; this one lets the source add
// every certificate of the name it has, then answers with the store's.
bool AddSourceLookup(X509_STORE* store, CertificateSource source);

// Gives the store a lookup that reads the hashed folders as
// AddHashedFolderCertificates does: what OpenSSL's X509_LOOKUP_hash_dir
// does, except that it opens whatever lies at an entry's name and waits for
// ever on a FIFO.
bool AddHashedFolderLookup(X509_STORE* store, const std::string& folders);

}  // namespace platform
