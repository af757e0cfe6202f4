// Revocation checks against CRLs: those a signature carries, the user's disk
// cache, and the certificate's CRL distribution points.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/CrlDownload.h"
#include "verifier/CrlStore.h"
#include "verifier/OpenSslHandles.h"

namespace ovidex {

class CertificateStores;

// The CRL entry that revoked a certificate: when and why.
struct RevocationEntry {
  std::optional<std::tm> date;        // revocationDate, UTC
  std::optional<std::tm> invalidity;  // invalidityDate, when the entry gives one
  int reason = -1;                    // its CRLReason; -1 when it gives none
};

// What a check needs to accept a CRL that another key than the issuer's
// signed: an indirect CRL of a separate CRL signer, or a CRL under the CA's
// new key after a rollover. Such a signer's certificate must be at hand
// (carried in the signature or in the user's "CA" folder), may sign CRLs
// (cRLSign, when it has a key usage) and chain to the subject's own trust
// anchor.
struct CrlSigners {
  const CertList* carried = nullptr;          // may be null
  const CertificateStores* stores = nullptr;  // the user's "CA" folder and the roots
  X509* anchor = nullptr;                     // the trust anchor of the subject's chain
};

// What the check of one certificate against its issuer's CRLs found.
struct CertRevocation {
  enum class State { Unchecked, Clear, Revoked };
  State state = State::Unchecked;
  // Revoked: "Certificate revoked", or "Certificate revoked (embedded CRL)"
  // when the CRL that decided was carried; Unchecked: why no CRL decided
  // ("no CRL", "CRL signature invalid", "no current CRL"); empty when clear.
  std::u16string reason;
  RevocationEntry entry;          // the subject's entry, when revoked
  std::vector<std::uint8_t> crl;  // DER of the CRL that decided; empty when unchecked
};

// Checks the subject against the CRLs of its issuer from every source: those
// the signature carries (crls, may be null), the cache and the distribution
// points. Only a CRL whose signature verifies with the issuer's key, or with
// a key that `signers` vouch for, counts: any other is ignored as if absent.
// Of the CRLs of one scope (issuer and issuing distribution point) the
// newest, by CRL number else thisUpdate, decides, wherever it came from. A
// CRL whose scope takes in the subject and that lists it revokes it whatever
// its dates; one that does not list it clears it only while current. A hold
// counts only from a current CRL, and only while no later CRL of the same
// scope clears it. Downloads share the budget of the verification (null: a
// budget of kCrlWaitLimit for this check) and skip URLs that failed lately;
// the distribution points that name a separate CRL issuer are asked only when
// signers are given. A revocation that the carried CRLs give and that
// `settles` (when given) accepts as final ends the check there: no later CRL
// can take it back, only change its entry, which then does not matter.
using RevocationSettles = std::function<bool(const CertRevocation&)>;
CertRevocation CheckRevocationOf(const CrlStore* crls, X509* subject, X509* issuer,
                                 const std::string& cacheFolder, CrlWaitBudget* budget = nullptr,
                                 const CrlSigners* signers = nullptr,
                                 const RevocationSettles& settles = {});

// The same as a yes or no: true when the subject is not revoked (or could not
// be checked), false with the reason when it is. crlOut (optional) receives
// the DER of the CRL that decided; revoked (optional) the entry of a CRL
// that revokes the subject. Both are left alone otherwise.
bool CheckCertRevocation(const CrlStore* crls, X509* subject, X509* issuer,
                         const std::string& cacheFolder, std::u16string& reason,
                         std::vector<std::uint8_t>* crlOut, CrlWaitBudget* budget = nullptr,
                         const CrlSigners* signers = nullptr, RevocationEntry* revoked = nullptr);

// Obtains a current CRL of the certificate's issuer from the cache or the
// certificate's distribution points. True with its DER in crlOut.
bool FetchCrlForCertificate(X509* cert, X509* issuer, const std::string& cacheFolder,
                            std::vector<std::uint8_t>& crlOut);

// The http(s) URLs of the certificate's distribution points that a check
// may still download from (those that failed lately are skipped).
std::size_t CrlUrlsToTry(const X509* cert);

// The URLs of each full-name distribution point of the certificate, in order.
std::vector<std::vector<std::string>> CrlDistributionUrls(const X509* cert);
// The same, without the points that name a separate CRL issuer unless asked.
std::vector<std::vector<std::string>> DistributionUrls(const X509* cert,
                                                       bool withSeparateCrlIssuers);

// The CRL cache folder: the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache) + "/Norvale/Ovidex/crl"; empty when the user has no home.
std::string GetCrlCacheFolder();

// The cache file of a URL in the folder; empty for an empty folder.
std::string GetCrlCachePath(const std::string& folder, std::string_view url);
// The URL's cache name: its readable part ("unknown" when that is empty),
// "_" and the first kCacheDigestBytes of the URL's SHA-256 in hex, so that
// every URL has a file of its own.
std::string MakeCrlCacheName(std::string_view url);
// The URL without its scheme, every character that has a meaning in paths,
// URLs or shells replaced by '_', trailing dots and blanks removed, cut to
// 150 characters.
std::string ReadableCacheName(std::string_view url);
inline constexpr unsigned int kCacheDigestBytes = 16;

// A cached CRL that is current, that may answer for the URL (its issuing
// distribution point, when that has a name, names the URL) and, when an
// issuer is given, that is signed by it.
X509CrlPtr LoadCachedCrl(const std::string& path, X509* issuer, const std::string& url);
// Writes the CRL to a new file beside the path and renames it into place,
// creating the folders that lead to it.
bool SaveCrlToCache(X509_CRL* crl, const std::string& path);

}  // namespace ovidex
