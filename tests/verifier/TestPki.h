// Certificates, CRLs and CMS signatures made with OpenSSL while a test runs,
// for what the openssl CLI cannot make ahead of time: distribution points on
// the loopback server's port, CRLs with chosen dates or a wrong key, CRLs
// embedded in a signature.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "verifier/OpenSslHandles.h"

namespace testpki {

using ovidex::X509CrlPtr;
using ovidex::X509Ptr;
using KeyPtr = std::unique_ptr<EVP_PKEY, ovidex::OpenSslFree<EVP_PKEY_free>>;
using Bytes = std::vector<std::uint8_t>;

std::string FixturePath(const std::string& relative);  // under the fixture folder
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
std::string MakeTempDir();
// An empty folder, the same for the whole test program: $SSL_CERT_DIR of the
// tests, so that no root of the machine's hashed folder is trusted.
const std::string& EmptyCertFolder();

// The user's "CA" certificate folder (below $XDG_CONFIG_HOME) holding copies
// of fixture files (paths under the fixture folder), for the life of the
// object.
class UserCaFiles {
 public:
  explicit UserCaFiles(const std::vector<std::string>& fixtures);
  ~UserCaFiles();
  UserCaFiles(const UserCaFiles&) = delete;
  UserCaFiles& operator=(const UserCaFiles&) = delete;

 private:
  std::string m_folder;
};

KeyPtr NewP256Key();
KeyPtr LoadKey(const std::string& path);
X509Ptr LoadCert(const std::string& path);

struct CertProfile {
  static CertProfile Ca(std::string name) {
    CertProfile profile = Leaf(std::move(name));
    profile.ca = true;
    return profile;
  }
  static CertProfile Leaf(std::string name) {
    CertProfile profile;
    profile.commonName = std::move(name);
    return profile;
  }
  std::string commonName;
  bool ca = false;
  long validFromOffset = -3600;  // seconds from now
  long validToOffset = 86400L * 365;
  std::vector<std::string> crlUrls;  // one distribution point holding them all
  X509* crlIssuer = nullptr;         // that point's separate CRL issuer (cRLIssuer)
  std::string keyUsage;              // e.g. "critical,digitalSignature"; default by role
  std::string ipAddress;             // subject alternative name
  std::string extendedKeyUsage;      // e.g. "critical,timeStamping"; none when empty
};
// issuer null: self-signed with subjectKey.
X509Ptr MakeCert(const CertProfile& profile, EVP_PKEY* subjectKey, X509* issuer,
                 EVP_PKEY* issuerKey);

// An issuing distribution point (critical): the CRL's partition and scope.
struct CrlScope {
  std::vector<std::string> urls;  // its distribution point's full name; none when empty
  bool onlyUser = false;
  bool onlyCa = false;
  bool someReasons = false;  // onlySomeReasons: key compromise
  bool indirect = false;
};

struct CrlProfile {
  CrlProfile() = default;
  explicit CrlProfile(std::vector<X509*> list, long lastUpdate = -3600,
                      std::optional<long> nextUpdate = 86400L)
      : revoked(std::move(list)), lastUpdateOffset(lastUpdate), nextUpdateOffset(nextUpdate) {}
  std::vector<X509*> revoked;
  long lastUpdateOffset = -3600;
  std::optional<long> nextUpdateOffset = 86400L;
  std::optional<CrlScope> scope;
  bool delta = false;              // a delta CRL indicator (critical)
  bool unknownCritical = false;    // a critical extension of a private OID
  std::vector<X509*> onHold;       // listed with the reason certificateHold
  X509* entryIssuer = nullptr;     // every entry names this certificate issuer (indirect CRL)
  X509* authorityKeyOf = nullptr;  // the authority key identifier of this certificate's key
  std::optional<long> number;      // the CRL number
  std::vector<X509*> removed;      // listed with the reason removeFromCRL
};
X509CrlPtr MakeCrl(const CrlProfile& profile, X509* issuer, EVP_PKEY* signingKey);

// A copy of `model` (same names, serial and key identifiers) that holds
// `key` instead, with the given validity and distribution point URLs, signed
// with `key`: what a forger can make of a certificate without its issuer's key.
X509Ptr MakeLookalike(X509* model, EVP_PKEY* key, long validFromOffset, long validToOffset,
                      const std::vector<std::string>& crlUrls = {});

Bytes Der(X509* cert);
Bytes Der(X509_CRL* crl);
std::string Hex(const Bytes& bytes);

// A detached CMS signature (DER) over data, carrying the signer, extra
// certificates and CRLs; `digest` names the message digest (default SHA-256).
Bytes SignDetached(const Bytes& data, X509* signer, EVP_PKEY* key,
                   const std::vector<X509*>& extra = {}, const std::vector<X509_CRL*>& crls = {},
                   const char* digest = "SHA256");
// A detached CMS signature over `size` bytes at `data`, fed to OpenSSL in
// pieces so that the size may pass what an int holds.
Bytes SignDetachedRange(const std::uint8_t* data, std::size_t size, X509* signer, EVP_PKEY* key);
// The same signature with CRLs added to its CRL set.
Bytes AddCrls(const Bytes& signature, const std::vector<X509_CRL*>& crls);

std::string WritePem(const std::string& path, X509* cert);
std::string WritePem(const std::string& path, X509_CRL* crl);

// The CRL that `openssl ca -gencrl` makes for the issuer (certificate and
// key files) after `openssl ca -revoke` of the certificate with the reason
// (`-crl_reason`; none when empty), the entry's revocation date moved to
// `revokedAt` (seconds since 1970, UTC) in the CA's database. The database
// and the CRL (crl.pem) are left in a folder of their own below `folder`.
struct OpensslCaCrl {
  std::string pemPath;
  Bytes der;
};
OpensslCaCrl RevokeWithOpensslCa(const std::string& folder, X509* cert,
                                 const std::string& issuerCert, const std::string& issuerKey,
                                 const std::string& reason, long long revokedAt);

// A CMS ContentInfo's DER, and the ContentInfo of DER (which must decode).
Bytes EncodedCms(CMS_ContentInfo* cms);
ovidex::CmsPtr DecodedCms(const Bytes& der);

// A detached signature over data (SignDetached), and its signature value,
// which a signer's time-stamp token stamps.
struct SignatureToStamp {
  SignatureToStamp(const Bytes& data, X509* signer, EVP_PKEY* key, const std::vector<X509*>& extra);
  // By the fixture signer, under the fixture PKI, whose certificates name no
  // distribution point.
  static SignatureToStamp ByFixtureSigner(const Bytes& data);
  // The signature with the token as its time-stamp attribute.
  Bytes With(const Bytes& token) const;

  Bytes bytes;
  Bytes value;
};

// A token of the authority of a PKI that scripts/make-chain-pki.sh made in
// `folder`, over the bytes, as `openssl ts -reply` makes it with the chain;
// its files are named after `name` in the folder.
Bytes TokenOfChainPki(const std::string& folder, const Bytes& bytes, const std::string& name);

// The next CRL of the same CA (its CRL number one higher) after the entry's
// reason was changed to `reason` in its database, as a CA records a key
// compromise found after a certificate was retired. Left beside the first.
OpensslCaCrl ReissueWithReason(const OpensslCaCrl& earlier, const std::string& reason);

// The TSTInfo's genTime of a DER time-stamp token, in seconds since 1970 (UTC).
long long GenTimeOf(const Bytes& token);

// Runs a shell command quietly; its exit status.
int Run(const std::string& command);

}  // namespace testpki
