// The CRLs a signature carries, kept for one verification call.
#pragma once

#include <openssl/x509.h>

#include <array>
#include <set>
#include <vector>

#include "verifier/OpenSslHandles.h"

namespace ovidex {

class CrlStore {
 public:
  // Adds a CRL unless an identical one is already held.
  void Add(X509_CRL* crl) {
    if (!crl) return;
    // A signature may carry thousands: duplicates are found by digest.
    Digest digest{};
    unsigned int length = 0;
    const bool hashed = X509_CRL_digest(crl, EVP_sha256(), digest.data(), &length) == 1;
    if (hashed && !m_digests.insert(digest).second) return;
    m_crls.push_back(UpRef(crl));  // one that cannot be hashed is kept all the same
  }

  const std::vector<X509CrlPtr>& Crls() const { return m_crls; }
  void Clear() {
    m_crls.clear();
    m_digests.clear();
  }

 private:
  using Digest = std::array<unsigned char, 32>;
  std::vector<X509CrlPtr> m_crls;  // in the order the signature carries them
  std::set<Digest> m_digests;
};

}  // namespace ovidex
