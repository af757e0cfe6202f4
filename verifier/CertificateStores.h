// The user's certificate stores: "ROOT" is the system CA bundle, "MY" and
// "CA" are folders of PEM or DER files beside the user's settings.
#pragma once

#include <openssl/x509_vfy.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/OpenSslHandles.h"

namespace ovidex {

// The CA bundle file: $SSL_CERT_FILE when set, else OpenSSL's default file.
std::string SystemCaBundlePath();

// Reads a whole file of 1 to maxBytes bytes; false for any other size.
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// The stores as one verification sees them: "MY" and "CA" read from their
// folders when it starts, "ROOT" the system bundle as the process last read
// it. The bundle is read again only when its file changes or after
// RefreshSystemBundle.
class CertificateStores {
 public:
  static CertificateStores Open();

  const CertList& My() const { return m_my; }
  const CertList& Ca() const { return m_ca; }
  const CertList& Root() const;
  // The bundle's certificates as trust anchors; shared, never changed.
  X509_STORE* RootAnchors() const;

  struct Bundle;

 private:
  CertList m_my;
  CertList m_ca;
  std::shared_ptr<const Bundle> m_root;
};

// Forgets the system bundle read so far.
void RefreshSystemBundle();

}  // namespace ovidex
