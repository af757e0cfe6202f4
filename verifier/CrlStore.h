// The CRLs a signature or a time-stamp token carries, kept for one
// verification call.
#pragma once

#include <openssl/x509.h>

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <optional>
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
    m_digestOf.push_back(hashed ? std::optional<Digest>(digest) : std::nullopt);
  }

  // Adds every CRL of another store that this one does not hold yet.
  void AddAll(const CrlStore& other) {
    for (std::size_t i = 0; i < other.m_crls.size(); ++i) {
      const std::optional<Digest>& digest = other.m_digestOf[i];
      if (digest && !m_digests.insert(*digest).second) continue;
      m_crls.push_back(UpRef(other.m_crls[i].get()));
      m_digestOf.push_back(digest);
    }
  }

  // Whether the DER bytes are those of a CRL held here.
  bool Holds(const std::vector<std::uint8_t>& der) const {
    Digest digest{};
    unsigned int length = 0;
    if (der.empty() ||
        EVP_Digest(der.data(), der.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
      return false;
    return m_digests.count(digest) > 0;
  }

  const std::vector<X509CrlPtr>& Crls() const { return m_crls; }
  void Clear() {
    m_crls.clear();
    m_digests.clear();
    m_digestOf.clear();
  }

 private:
  using Digest = std::array<unsigned char, 32>;
  std::vector<X509CrlPtr> m_crls;  // in the order the signature carries them
  std::set<Digest> m_digests;
  std::vector<std::optional<Digest>> m_digestOf;  // of each CRL, in order
};

}  // namespace ovidex
