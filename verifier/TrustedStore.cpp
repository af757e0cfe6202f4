/*
 * Decides whether a signer's certificate is trusted, first against private roots and CAs
 * registered in the settings and then against the system's root bundle. RefreshTrustedStore fills
 * the process-wide TrustedStore from hex DER values. It keeps a registered CA only when a root of
 * its issuer name signed it. CheckCertificateChain tries the private lists whenever any of them
 * holds certificates. It stops when a registered issuer was found but failed, or when the store is
 * in private-only mode; otherwise it walks the system chain. There, a callback gathers every chain
 * error, and ChainStatusText turns them into one reason in a fixed precedence. The store's mutex
 * guards its lists and its mode, and CheckSignerUsage separately tests key usage and extended key
 * usage.
 */
#include "verifier/TrustedStore.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/SettingsReader.h"
#include "platform/Utf16Text.h"
#include "verifier/CertText.h"
#include "verifier/CertificateStores.h"

namespace ovidex {
namespace {

constexpr const char* kOvidexKey = "Software\\Norvale\\Ovidex";
// LoadTrustedCertList appends the subkey name ("root" or "ca") straight after this prefix, so the
// prefix must end in its separator.
constexpr const char* kTrustedStorePrefix = "Software\\Norvale\\Ovidex\\TrustedStore\\";

std::u16string SignatureMismatchText(const std::string& issuerName) {
  return Widen("Private CA: USER cert signature mismatch (issuer: " + issuerName + ")");
}

// Only the low 32 bits are printed, so "0x" and eight digits fit the buffer even where unsigned
// long is 64 bits; code 0x14 gives "prefix (0x00000014)".
std::u16string HexCodeText(const char* prefix, unsigned long code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code & 0xFFFFFFFFu));
  return Widen(std::string(prefix) + " (" + hex + ")");
}

// The -1 for a non-hex character makes HexToBytes reject the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Drops a line break or blanks stored after the hex; leading blanks are kept, and HexToBytes then
// rejects the value.
std::string_view TrimTrailingSpace(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// A certificate followed by extra bytes is rejected, since the decoder must consume the buffer
// exactly; an empty buffer never reaches the decoder.
X509Ptr DecodeCertificate(const std::vector<std::uint8_t>& der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert || p != der.data() + der.size()) return nullptr;
  return cert;
}

// Clears the queue so a failed verification leaves no OpenSSL errors for code that reads the queue
// later.
bool SignedBy(X509* cert, X509* issuer) {
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool ok = key && X509_verify(cert, key) == 1;
  ERR_clear_error();
  return ok;
}

bool IssuerNameMatches(X509* cert, X509* issuer) {
  return X509_NAME_cmp(X509_get_issuer_name(cert), X509_get_subject_name(issuer)) == 0;
}

// CAs are searched before roots and the first name match wins, so CheckPrivateCa tests the
// signature against that one certificate only, never against another of the same name.
const TrustedCert* FindRegisteredIssuer(const TrustedStore& store, X509* cert) {
  for (const TrustedCert& ca : store.cas)
    if (IssuerNameMatches(cert, ca.cert.get())) return &ca;
  for (const TrustedCert& root : store.roots)
    if (IssuerNameMatches(cert, root.cert.get())) return &root;
  return nullptr;
}

// Builds the chain over the registered certificates only: the roots are the
// trust anchors, the CAs the intermediates. Checks CA flags, key usage,
// path lengths and the validity of every certificate.
// The chain that a successful X509_verify_cert built, the certificate first.
CertList BuiltChain(X509_STORE_CTX* ctx) {
  // Meaningful only after X509_verify_cert ran on ctx; the get1 call returns a new stack holding
  // its own references.
  return TakeCertificates(X509_STORE_CTX_get1_chain(ctx));
}

// error is set only when verification ran and failed; a setup failure returns false and leaves it
// unchanged, and chain is written only on success.
bool VerifyRegisteredChain(const TrustedStore& store, X509* cert, std::string& error,
                           CertList* chain) {
  X509StorePtr anchors(X509_STORE_new());
  X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  STACK_OF(X509)* intermediates = sk_X509_new_null();
  bool ok = anchors && ctx && intermediates;
  for (const TrustedCert& root : store.roots)
    ok = ok && X509_STORE_add_cert(anchors.get(), root.cert.get()) == 1;
  for (const TrustedCert& ca : store.cas) ok = ok && sk_X509_push(intermediates, ca.cert.get()) > 0;
  if (ok) {
    // Lets a registered root that is not self-signed end the chain as an anchor.
    X509_STORE_set_flags(anchors.get(), X509_V_FLAG_PARTIAL_CHAIN);
    ok = X509_STORE_CTX_init(ctx.get(), anchors.get(), cert, intermediates) == 1 &&
         X509_verify_cert(ctx.get()) == 1;
    if (!ok) error = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    if (ok && chain) *chain = BuiltChain(ctx.get());
  }
  // Frees the stack alone; the certificates stay owned by the store's TrustedCert entries.
  sk_X509_free(intermediates);
  ERR_clear_error();
  return ok;
}

// The system chain's error status, in the bits of the chain status flags
// whose order of precedence the reason texts follow.
constexpr unsigned long kPartialChain = 0x00010000;
constexpr unsigned long kUntrustedRoot = 0x00000020;
constexpr unsigned long kNotTimeValid = 0x00000001;
constexpr unsigned long kRevoked = 0x00000004;
constexpr unsigned long kNotSignatureValid = 0x00000008;
constexpr unsigned long kNotValidForUsage = 0x00000010;
constexpr unsigned long kInvalidExtension = 0x00000100;
constexpr unsigned long kInvalidPolicy = 0x00000200;
constexpr unsigned long kInvalidBasicConstraints = 0x00000400;
constexpr unsigned long kInvalidNameConstraints = 0x00000800;
constexpr unsigned long kOtherError = 0x80000000;

// Each OpenSSL verify error maps to one status bit; an error not listed maps to kOtherError. For
// example, X509_V_ERR_CERT_HAS_EXPIRED maps to kNotTimeValid.
unsigned long ChainStatusBit(int error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      return kPartialChain;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
      return kUntrustedRoot;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return kNotTimeValid;
    case X509_V_ERR_CERT_REVOKED:
      return kRevoked;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
      return kNotSignatureValid;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
      return kNotValidForUsage;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
      return kInvalidExtension;
    case X509_V_ERR_INVALID_POLICY_EXTENSION:
    case X509_V_ERR_NO_EXPLICIT_POLICY:
      return kInvalidPolicy;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
      return kInvalidBasicConstraints;
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION:
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
      return kInvalidNameConstraints;
    default:
      return kOtherError;
  }
}

// Collects every error of the chain instead of stopping at the first, so that
// the reason follows the order of precedence below, not OpenSSL's order.
int CollectChainErrors(int ok, X509_STORE_CTX* ctx) {
  // Precondition: the context's app data points at an unsigned long. Returning 1 even when ok is 0
  // keeps the walk going, so errors at later depths are recorded too.
  if (!ok) {
    auto* status = static_cast<unsigned long*>(X509_STORE_CTX_get_app_data(ctx));
    *status |= ChainStatusBit(X509_STORE_CTX_get_error(ctx));
  }
  return 1;
}

// The first set bit in this order decides the text. Status with both kPartialChain and
// kNotTimeValid reads "Issuer certificate not found". Bits with no text of their own print the
// whole status, so 0x00000400 gives "Chain trust error (0x00000400)".
std::u16string ChainStatusText(unsigned long status) {
  if (status & kPartialChain) return u"Issuer certificate not found";
  if (status & kUntrustedRoot) return u"Root CA is not trusted";
  if (status & kNotTimeValid) return u"Certificate has expired";
  if (status & kRevoked) return u"Certificate has been revoked";
  if (status & kNotSignatureValid) return u"Certificate signature is invalid";
  if (status & kNotValidForUsage) return u"Certificate not valid for this usage";
  return HexCodeText("Chain trust error", status);
}

// Chain building over the system's "ROOT" bundle, with the signature's own
// certificates and the user's "CA" store as intermediates.
bool CheckSystemChain(X509* cert, const CertList* additional, const CertificateStores& stores,
                      std::u16string& text, CertList* chain) {
  X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  STACK_OF(X509)* intermediates = sk_X509_new_null();
  // A null anchor store from the stores leaves the check not ready.
  bool ready = stores.RootAnchors() && ctx && intermediates;
  if (additional)
    for (const X509Ptr& c : *additional) ready = ready && sk_X509_push(intermediates, c.get()) > 0;
  for (const X509Ptr& c : stores.Ca()) ready = ready && sk_X509_push(intermediates, c.get()) > 0;
  ready = ready && X509_STORE_CTX_init(ctx.get(), stores.RootAnchors(), cert, intermediates) == 1;

  unsigned long status = 0;
  // Stays -1 when setup failed, which is reported below as an internal failure.
  int verified = -1;
  if (ready) {
    X509_STORE_CTX_set_verify_cb(ctx.get(), CollectChainErrors);
    X509_STORE_CTX_set_app_data(ctx.get(), &status);
    verified = X509_verify_cert(ctx.get());
  }
  // The chain is handed out only when no error was recorded.
  if (verified == 1 && status == 0 && chain) *chain = BuiltChain(ctx.get());
  sk_X509_free(intermediates);
  // Read before the queue is cleared so the failure text can carry the last error code; it is 0
  // when the queue was empty.
  const unsigned long failure = ERR_peek_last_error();
  ERR_clear_error();
  // The callback records every chain error and lets the walk go on, so a 0
  // with nothing recorded is an internal failure, never a trusted chain.
  if (verified < 0 || (verified == 0 && status == 0)) {
    text = HexCodeText("CertGetCertificateChain 실패", failure);
    return false;
  }
  if (status != 0) {
    text = ChainStatusText(status);
    return false;
  }
  return true;
}

// The lists may change before CheckPrivateCa runs; it rechecks their emptiness under the lock.
bool AnyListHoldsCertificates(TrustedStore& store) {
  std::lock_guard<std::mutex> lock(store.mutex);
  return !store.roots.empty() || !store.cas.empty();
}

}  // namespace

// A function-local static, so it is constructed once, on first use, and thread-safely.
TrustedStore& GetTrustedStore() {
  static TrustedStore store;
  return store;
}

// Empty, odd-length or non-hex text yields an empty vector; "0a1F" gives {0x0A, 0x1F}.
std::vector<std::uint8_t> HexToBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  if (text.empty() || text.size() % 2 != 0) return bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

namespace {

// A null certificate gives an empty name.
std::u16string GetCertDisplayName(const X509* cert) {
  return cert ? GetSimpleDisplayName(X509_get_subject_name(cert)) : std::u16string();
}

// Appends the certificates of the settings key TrustedStore\<subkey>.
void LoadTrustedCertList(std::string_view subkey, std::vector<TrustedCert>& list) {
  // Each value under the key is one certificate; a value that is not a string, not hex, or not
  // exactly one DER certificate is skipped.
  const platform::SettingsReader key(std::string(kTrustedStorePrefix) + std::string(subkey));
  for (const std::string& name : key.valueNames()) {
    const std::optional<std::string> value = key.readString(name);
    if (!value) continue;
    X509Ptr cert = DecodeCertificate(HexToBytes(TrimTrailingSpace(*value)));
    if (!cert) continue;
    std::u16string displayName = GetCertDisplayName(cert.get());
    list.push_back({std::move(cert), std::move(displayName)});
  }
}

}  // namespace

// Both lists are rebuilt under one lock, so other threads see either the old lists or the new
// ones. Private-only mode is set only when AllowWindowsStore exists and is 0.
void RefreshTrustedStore(TrustedStore& store) {
  std::lock_guard<std::mutex> lock(store.mutex);
  store.roots.clear();
  store.cas.clear();
  const std::optional<std::uint32_t> allowWindowsStore =
      platform::SettingsReader(kOvidexKey).readDword("AllowWindowsStore");
  store.privateOnly = allowWindowsStore && *allowWindowsStore == 0;

  LoadTrustedCertList("root", store.roots);
  std::vector<TrustedCert> candidates;
  LoadTrustedCertList("ca", candidates);
  // A CA is kept only when a root of its issuer name signed it. A CA issued by another registered
  // CA is dropped, and a candidate is moved out only when kept.
  for (TrustedCert& candidate : candidates) {
    for (const TrustedCert& root : store.roots) {
      if (!IssuerNameMatches(candidate.cert.get(), root.cert.get())) continue;
      // Only the first root of that name is tried.
      if (SignedBy(candidate.cert.get(), root.cert.get()))
        store.cas.push_back(std::move(candidate));
      break;
    }
  }
}

namespace {

// True when a registered certificate issued the certificate, the chain over
// the registered certificates verifies and every certificate is time-valid.
// False with an empty text when no registered certificate issued it.
// chain (optional) receives the validated chain, the certificate first.
bool CheckPrivateCa(TrustedStore& store, X509* cert, std::u16string& text, CertList* chain) {
  text.clear();
  std::lock_guard<std::mutex> lock(store.mutex);
  // False with an empty text tells the caller to fall through to the system chain.
  if (store.roots.empty() && store.cas.empty()) return false;
  const TrustedCert* issuer = FindRegisteredIssuer(store, cert);
  if (!issuer) return false;
  if (!SignedBy(cert, issuer->cert.get())) {
    text = SignatureMismatchText(platform::Utf16ToUtf8(issuer->displayName));
    return false;
  }
  // X509_cmp_current_time returns 0 for a time it cannot parse, so such a notBefore also counts as
  // not yet valid.
  if (X509_cmp_current_time(X509_get0_notBefore(cert)) >= 0) {
    text = u"Private CA: USER cert not yet valid";
    return false;
  }
  if (X509_cmp_current_time(X509_get0_notAfter(cert)) <= 0) {
    text = u"Private CA: USER cert expired";
    return false;
  }
  std::string error;
  // The store's lock is still held here, so a refresh waits until the registered chain has been
  // verified.
  if (!VerifyRegisteredChain(store, cert, error, chain)) {
    text = Widen("Private CA: chain verification failed (" + error + ")");
    return false;
  }
  return true;
}

}  // namespace

bool CheckCertificateChain(X509* cert, const CertList* additional, std::u16string& text,
                           const CertificateStores* stores, CertList* chain) {
  text.clear();
  // The chain stays empty on every failure, since the helpers below fill it only on success.
  if (chain) chain->clear();
  if (!cert) return false;
  TrustedStore& store = GetTrustedStore();
  if (AnyListHoldsCertificates(store)) {
    if (CheckPrivateCa(store, cert, text, chain)) return true;
    // A non-empty text means a registered issuer was found and failed; the system store is then
    // not consulted.
    if (!text.empty()) return false;
    bool privateOnly = false;
    {
      std::lock_guard<std::mutex> lock(store.mutex);
      privateOnly = store.privateOnly;
    }
    if (privateOnly) {
      text = u"Private CA: issuer not registered (Private Only mode)";
      return false;
    }
  }
  if (stores) return CheckSystemChain(cert, additional, *stores, text, chain);
  // With no stores given, the stores are opened here for each call.
  return CheckSystemChain(cert, additional, CertificateStores::Open(), text, chain);
}

// A certificate without a key usage extension may sign; with one, it needs digitalSignature or
// nonRepudiation.
bool KeyUsageAllowsSigning(X509* cert) {
  if (!(X509_get_extension_flags(cert) & EXFLAG_KUSAGE)) return true;
  return (X509_get_key_usage(cert) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

bool CheckSignerUsage(X509* cert, std::u16string& text) {
  const std::uint32_t flags = X509_get_extension_flags(cert);
  bool allowed = KeyUsageAllowsSigning(cert);
  // When extended key usage is present, at least one listed purpose is required; an extension that
  // does not decode leaves usages null and the certificate refused.
  if (allowed && (flags & EXFLAG_XKUSAGE)) {
    // Purposes under which documents are signed in practice.
    static const char* const kSigningPurposes[] = {
        "2.5.29.37.0",              // any extended key usage
        "1.3.6.1.5.5.7.3.4",        // e-mail protection
        "1.3.6.1.5.5.7.3.3",        // code signing
        "1.3.6.1.5.5.7.3.36",       // document signing
        "1.3.6.1.4.1.311.10.3.12",  // Microsoft document signing
        "1.2.840.113583.1.1.5",     // Adobe authentic documents trust
    };
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
    allowed = false;
    for (int i = 0; usages && i < sk_ASN1_OBJECT_num(usages) && !allowed; ++i) {
      const std::string oid = OidText(sk_ASN1_OBJECT_value(usages, i));
      for (const char* purpose : kSigningPurposes) allowed = allowed || oid == purpose;
    }
    EXTENDED_KEY_USAGE_free(usages);
  }
  if (!allowed) text = u"Certificate not valid for this usage";
  return allowed;
}

}  // namespace ovidex
