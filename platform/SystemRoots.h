// The system's trusted roots where OpenSSL's default paths put them, read
// alike by the verification and the time-stamp library, and never waiting
// on what lies there.
#pragma once

#include <openssl/x509_vfy.h>

#include <cstddef>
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

// For a lookup's get_by_subject: the store's certificate of the name, lent
// as OpenSSL's own lookups lend it (the store keeps it as long as it lives).
// 1 when the store holds one, else 0.
int LendStoredCertificate(X509_STORE* store, const X509_NAME* name, X509_OBJECT* found);

// Gives the store a lookup that reads the hashed folders as
// AddHashedFolderCertificates does whenever a chain asks for a subject the
// store does not hold yet: what OpenSSL's X509_LOOKUP_hash_dir does, except
// that it opens whatever lies at an entry's name and waits for ever on a
// FIFO.
bool AddHashedFolderLookup(X509_STORE* store, const std::string& folders);

}  // namespace platform
