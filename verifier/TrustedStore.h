// Whether the certificate of a signer or time-stamp authority is trusted:
// first by the private store of registered roots and CAs (kept in the user's
// settings), then by the system's chain building over the "ROOT" bundle.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/CertificateStores.h"
#include "verifier/OpenSslHandles.h"

namespace ovidex {

struct TrustedCert {
  X509Ptr cert;
  std::u16string displayName;
};

// Process-wide cache of the private store; empty until the first refresh.
struct TrustedStore {
  std::mutex mutex;
  std::vector<TrustedCert> roots;
  std::vector<TrustedCert> cas;  // only those signed directly by a registered root
  bool privateOnly = false;      // "AllowWindowsStore" is 0
};

TrustedStore& GetTrustedStore();

// Reloads both lists and the mode from the settings, under the store's lock.
void RefreshTrustedStore(TrustedStore& store);

// Hex text to bytes; empty for an empty or odd-length text or any character
// that is not a hex digit.
std::vector<std::uint8_t> HexToBytes(std::string_view text);

// True when the certificate is trusted; false with the reason otherwise.
// additional: certificates that may serve as intermediates (may be null).
// stores: the verification's stores (null: opened for this check).
// chain (optional) receives the chain the check validated, the certificate
// first and then each issuer up to the trust anchor; empty when not trusted.
bool CheckCertificateChain(X509* cert, const CertList* additional, std::u16string& text,
                           const CertificateStores* stores = nullptr, CertList* chain = nullptr);

// Whether the key usage, where the certificate has one, lets its key sign
// (digitalSignature or nonRepudiation): for signers and time-stamp
// authorities alike.
bool KeyUsageAllowsSigning(X509* cert);

// False with a text when the key usage or extended key usage of a
// certificate rules out signing documents.
bool CheckSignerUsage(X509* cert, std::u16string& text);

}  // namespace ovidex
