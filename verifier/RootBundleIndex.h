// The certificates of a PEM bundle (such as the system's CA bundle), found
// by subject name without decoding them all.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/OpenSslHandles.h"

namespace ovidex {

// The bundle is read on the first lookup. Of each certificate only the
// place of its subject name is noted; a certificate is decoded when its
// subject is asked for. So a process that never looks past the hashed
// folder does not read the bundle, and one that does pays for a scan of its
// text, not for decoding every root.
class RootBundleIndex {
 public:
  explicit RootBundleIndex(std::string path) : m_path(std::move(path)) {}

  // The bundle's certificates whose subject is the name, as OpenSSL compares
  // names (case and spacing of text values aside).
  CertList Named(const X509_NAME* name) const;

  // Blocks of the bundle that hold a certificate whose subject could be
  // located (for tests).
  std::size_t Count() const;

 private:
  struct Entry {
    std::string_view body;  // in m_text: the PEM block's Base64, or a DER file whole
    bool base64 = true;
    bool withTrustSettings = false;  // a "TRUSTED CERTIFICATE" block
    std::string nameKey;             // empty: any name may match
  };
  void Load() const;

  std::string m_path;
  mutable std::once_flag m_loaded;
  mutable std::string m_text;
  mutable std::vector<Entry> m_entries;
};

}  // namespace ovidex
