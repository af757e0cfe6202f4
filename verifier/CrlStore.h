// The CRLs a signature carries, kept for one verification call.
#pragma once

#include <openssl/x509.h>

#include <vector>

#include "verifier/OpenSslHandles.h"

namespace ovidex {

class CrlStore {
 public:
  // Adds a CRL unless an identical one is already held.
  void Add(X509_CRL* crl) {
    if (!crl) return;
    for (const X509CrlPtr& held : m_crls)
      if (X509_CRL_match(held.get(), crl) == 0) return;
    m_crls.push_back(UpRef(crl));
  }

  const std::vector<X509CrlPtr>& Crls() const { return m_crls; }
  void Clear() { m_crls.clear(); }

 private:
  std::vector<X509CrlPtr> m_crls;
};

}  // namespace ovidex
