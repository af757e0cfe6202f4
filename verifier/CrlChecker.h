// Revocation checks against CRLs: those a signature carries, the user's disk
// cache, and the certificate's CRL distribution points.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "verifier/CrlDownload.h"
#include "verifier/CrlStore.h"
#include "verifier/OpenSslHandles.h"

namespace ovidex {

// True when no revocation was found or nothing could be checked; false with
// the reason when the subject is revoked or a CRL of its issuer does not
// verify. Every source is consulted: the CRLs the signature carries, then the
// cache and the distribution points. A CRL of the issuer whose scope takes in
// the subject and that lists it revokes it whatever its dates; one that does
// not list it clears it only while current. crlOut (optional) receives the
// DER of the CRL that decided, else of the last one that cleared. A CRL that
// another key of the issuer signed (a separate CRL signer, a rolled-over CA
// key) proves nothing. Downloads share the budget of the verification
// (null: a budget of kCrlWaitLimit for this check) and skip URLs that failed
// lately.
bool CheckCertRevocation(const CrlStore* crls, X509* subject, X509* issuer,
                         const std::string& cacheFolder, std::u16string& reason,
                         std::vector<std::uint8_t>* crlOut, CrlWaitBudget* budget = nullptr);

// Obtains a current CRL of the certificate's issuer from the cache or the
// certificate's distribution points. True with its DER in crlOut.
bool FetchCrlForCertificate(X509* cert, X509* issuer, const std::string& cacheFolder,
                            std::vector<std::uint8_t>& crlOut);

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
