// The anchors an https time-stamp authority's certificate must chain to.
#pragma once

#include <openssl/x509_vfy.h>

#include <memory>
#include <string>

struct X509StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using TsaTrustStore = std::unique_ptr<X509_STORE, X509StoreFree>;

// The system's roots in the two places OpenSSL's default paths name, as the
// verification library reads them (platform/SystemRoots.h): the bundle file
// ($SSL_CERT_FILE, else OpenSSL's default file) and the hashed folder
// ($SSL_CERT_DIR, else OpenSSL's default folder), whose entries count only
// when they are regular files; a bundle that is no regular file (a FIFO, a
// folder) or cannot be read adds nothing. The certificates of caFile, when
// it is set, are trusted besides them: a caFile that is no regular file
// holding a certificate gives none, with the reason in error, before
// anything is opened that could wait.
TsaTrustStore OpenTsaTrust(const std::string& caFile, std::string& error);
