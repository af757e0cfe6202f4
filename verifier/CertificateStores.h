// The user's certificate stores: "ROOT" is the system's roots (OpenSSL's hashed
// folder and bundle, platform/SystemRoots.h), "MY" and "CA" are folders of
// PEM or DER files beside the user's settings.
#pragma once

#include <openssl/x509_vfy.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemRoots.h"
#include "verifier/OpenSslHandles.h"

namespace ovidex {

// Reads a whole file of 1 to maxBytes bytes; false for any other size, and
// for anything but a regular file (never waiting on a FIFO or a device).
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// The stores as one verification sees them: "MY" and "CA" read from their
// folders when it starts, "ROOT" the system's roots as the process last
// opened them. Roots are read only when a chain asks for their subject, and
// kept; they are opened again only when their file or folder changes or
// after RefreshSystemBundle.
class CertificateStores {
 public:
  static CertificateStores Open();

  const CertList& My() const { return m_my; }
  const CertList& Ca() const { return m_ca; }
  // The system's roots whose subject is the name, read when first asked for.
  CertList RootsNamed(const X509_NAME* subject) const;
  // The system's roots as trust anchors; shared, never changed but by the
  // roots it reads on demand.
  X509_STORE* RootAnchors() const;

  struct Roots;

 private:
  CertList m_my;
  CertList m_ca;
  std::shared_ptr<const Roots> m_root;
};

// Forgets the system roots read so far.
void RefreshSystemBundle();

}  // namespace ovidex
