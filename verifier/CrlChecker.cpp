#include "verifier/CrlChecker.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/UserFolders.h"
#include "verifier/CertificateStores.h"
#include "verifier/CrlDownload.h"

namespace ovidex {
namespace {

std::vector<std::uint8_t> CrlDer(X509_CRL* crl) {
  unsigned char* der = nullptr;
  const int length = i2d_X509_CRL(crl, &der);
  if (length <= 0) return {};
  std::vector<std::uint8_t> bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

X509CrlPtr ParseCrl(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  const unsigned char* p = bytes.data();
  X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(bytes.size())));
  if (!crl) {
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (bio) crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
  }
  ERR_clear_error();
  return crl;
}

bool IssuedBy(X509_CRL* crl, X509* issuer) {
  return X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(issuer)) == 0;
}

// Issued under the issuer's name and signed with its key.
bool CrlSignedBy(X509_CRL* crl, X509* issuer) {
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool ok = key && IssuedBy(crl, issuer) && X509_CRL_verify(crl, key) == 1;
  ERR_clear_error();
  return ok;
}

using AkidPtr = std::unique_ptr<AUTHORITY_KEYID, OpenSslFree<AUTHORITY_KEYID_free>>;

// A CRL that another key of the CA signed (an indirect CRL of a separate CRL
// signer, or a CRL under the CA's new key after a key rollover) names another
// issuer, or an authority key that is not the issuer's. Such a CRL proves
// nothing here, either way; one that names the issuer's own key, or none,
// and does not verify with it is a bad signature.
bool NamesAnotherSigner(X509_CRL* crl, X509* issuer) {
  if (!IssuedBy(crl, issuer)) return true;
  const AkidPtr akid(static_cast<AUTHORITY_KEYID*>(
      X509_CRL_get_ext_d2i(crl, NID_authority_key_identifier, nullptr, nullptr)));
  X509_get0_subject_key_id(issuer);  // reads the issuer's extensions, which the check compares
  const bool other = akid && X509_check_akid(issuer, akid.get()) != X509_V_OK;
  ERR_clear_error();
  return other;
}

// What a CRL under the issuer's name is to the check.
enum class Signature { Issuers, AnotherSigners, Bad };

Signature SignatureOf(X509_CRL* crl, X509* issuer) {
  if (CrlSignedBy(crl, issuer)) return Signature::Issuers;
  return NamesAnotherSigner(crl, issuer) ? Signature::AnotherSigners : Signature::Bad;
}

// Issued in the past and before its next update. A CRL that names no next
// update says nothing of when it stops being true, so it is never current.
bool CrlIsCurrent(X509_CRL* crl) {
  if (X509_cmp_current_time(X509_CRL_get0_lastUpdate(crl)) >= 0) return false;
  const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl);
  return nextUpdate && X509_cmp_current_time(nextUpdate) > 0;
}

// The subject's entry in the CRL; null when it is not listed (an entry that
// removes it from the CRL does not list it).
X509_REVOKED* EntryOf(X509_CRL* crl, X509* subject) {
  X509_REVOKED* entry = nullptr;
  return X509_CRL_get0_by_cert(crl, &entry, subject) == 1 ? entry : nullptr;
}

bool IsOnHold(X509_REVOKED* entry) {
  using EnumeratedPtr = std::unique_ptr<ASN1_ENUMERATED, OpenSslFree<ASN1_ENUMERATED_free>>;
  const EnumeratedPtr reason(static_cast<ASN1_ENUMERATED*>(
      X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, nullptr, nullptr)));
  ERR_clear_error();
  return reason && ASN1_ENUMERATED_get(reason.get()) == CRL_REASON_CERTIFICATE_HOLD;
}

using IdpPtr = std::unique_ptr<ISSUING_DIST_POINT, OpenSslFree<ISSUING_DIST_POINT_free>>;

// The CRL's issuing distribution point. `present` is false only when it has
// none: one that does not decode, or several, make the CRL unusable.
IdpPtr IssuingDistributionPoint(X509_CRL* crl, bool& present) {
  int found = 0;
  IdpPtr idp(static_cast<ISSUING_DIST_POINT*>(
      X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &found, nullptr)));
  ERR_clear_error();
  present = found != -1;
  return idp;
}

// A critical extension this checker does not process makes the CRL unusable
// (RFC 5280 5.2, 5.3): of the CRL's own, only the issuing distribution point
// and the authority key identifier are understood; of the entries', none
// (the certificate issuer belongs to indirect CRLs, which prove nothing here).
bool HasUnhandledCriticalExtension(X509_CRL* crl) {
  for (int i = 0; i < X509_CRL_get_ext_count(crl); ++i) {
    X509_EXTENSION* extension = X509_CRL_get_ext(crl, i);
    const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(extension));
    if (X509_EXTENSION_get_critical(extension) && nid != NID_issuing_distribution_point &&
        nid != NID_authority_key_identifier)
      return true;
  }
  STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(crl);
  for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
    const X509_REVOKED* entry = sk_X509_REVOKED_value(entries, i);
    for (int k = 0; k < X509_REVOKED_get_ext_count(entry); ++k)
      if (X509_EXTENSION_get_critical(X509_REVOKED_get_ext(entry, k))) return true;
  }
  return false;
}

// The full names of the certificate's own distribution points (those
// without a separate CRL issuer).
std::vector<const GENERAL_NAMES*> DistributionPointNames(const CRL_DIST_POINTS* points) {
  std::vector<const GENERAL_NAMES*> names;
  for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(points, i);
    if (point->distpoint && point->distpoint->type == 0 && !point->CRLissuer)
      names.push_back(point->distpoint->name.fullname);
  }
  return names;
}

bool ShareAName(const GENERAL_NAMES* a, const GENERAL_NAMES* b) {
  for (int i = 0; i < sk_GENERAL_NAME_num(a); ++i)
    for (int k = 0; k < sk_GENERAL_NAME_num(b); ++k)
      if (GENERAL_NAME_cmp(sk_GENERAL_NAME_value(a, i), sk_GENERAL_NAME_value(b, k)) == 0)
        return true;
  return false;
}

// A partitioned CRL covers a certificate only when its distribution point
// is one of the certificate's (by a name they share).
bool NamesADistributionPointOf(const DIST_POINT_NAME* idpName, X509* subject) {
  if (idpName->type != 0) return false;  // a name relative to the issuer's is not compared
  using PointsPtr = std::unique_ptr<CRL_DIST_POINTS, OpenSslFree<CRL_DIST_POINTS_free>>;
  const PointsPtr points(static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(subject, NID_crl_distribution_points, nullptr, nullptr)));
  for (const GENERAL_NAMES* names : DistributionPointNames(points.get()))
    if (ShareAName(idpName->name.fullname, names)) return true;
  return false;
}

// Whether the CRL's scope takes in the certificate (RFC 5280 6.3.3): a
// complete CRL of its issuer, not a delta, without critical extensions it
// cannot process, and whose issuing distribution point, when it has one,
// covers the certificate for every reason and names no other CRL issuer.
bool CoversCertificate(X509_CRL* crl, X509* subject) {
  if (HasUnhandledCriticalExtension(crl)) return false;
  if (X509_CRL_get_ext_by_NID(crl, NID_delta_crl, -1) >= 0) return false;
  bool present = false;
  const IdpPtr idp = IssuingDistributionPoint(crl, present);
  if (!idp) return !present;
  const bool ca = (X509_get_extension_flags(subject) & EXFLAG_CA) != 0;
  if (idp->onlysomereasons || idp->indirectCRL || idp->onlyattr) return false;
  if ((idp->onlyuser && ca) || (idp->onlyCA && !ca)) return false;
  return !idp->distpoint || NamesADistributionPointOf(idp->distpoint, subject);
}

// Whether a CRL may answer for the URL it was fetched from: one whose issuing
// distribution point has a name must name that URL.
bool ServesUrl(X509_CRL* crl, const std::string& url) {
  bool present = false;
  const IdpPtr idp = IssuingDistributionPoint(crl, present);
  if (!idp) return !present;
  if (!idp->distpoint) return true;
  if (idp->distpoint->type != 0) return false;
  const GENERAL_NAMES* names = idp->distpoint->name.fullname;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type != GEN_URI) continue;
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    if (std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                         static_cast<size_t>(ASN1_STRING_length(uri))) == url)
      return true;
  }
  return false;
}

// What one CRL of the issuer, its signature verified, says of the subject.
enum class Answer { Nothing, Revoked, NotRevoked };

// A listing revokes whatever the CRL's dates, revocation being for good, but
// for a hold, which may be lifted: it counts only while its CRL is current.
// Not being listed clears only in a current CRL. A CRL whose scope does not
// take in the subject says nothing either way.
Answer AnswerOf(X509_CRL* crl, X509* subject) {
  if (!CoversCertificate(crl, subject)) return Answer::Nothing;
  const bool current = CrlIsCurrent(crl);
  if (X509_REVOKED* entry = EntryOf(crl, subject))
    return current || !IsOnHold(entry) ? Answer::Revoked : Answer::Nothing;
  return current ? Answer::NotRevoked : Answer::Nothing;
}

// How one check fetches: within the verification's budget, and whether a
// URL that failed lately is skipped (not for a download the user asked for).
struct Fetch {
  CrlWaitBudget& budget;
  bool skipFailedUrls;
  std::size_t urlsLeft;  // this URL included
};

// The CRL at the URL, whatever its dates and signer; nullptr when the
// download fails or gives no CRL, which the process remembers.
X509CrlPtr DownloadCrl(const std::string& url, const Fetch& fetch) {
  if (fetch.skipFailedUrls && FailedRecently(url)) return nullptr;
  const std::optional<CrlHttpTimeouts> timeouts = fetch.budget.NextDownload(fetch.urlsLeft);
  if (!timeouts) return nullptr;
  std::vector<std::uint8_t> body;
  X509CrlPtr crl = DownloadCrlHttp(url, body, *timeouts) ? ParseCrl(body) : nullptr;
  RecordDownload(url, crl != nullptr);
  return crl;
}

// A CRL of the issuer for an http(s) URL: a current one from the cache, else
// downloaded; nullptr when there is none, or when the URL serves a CRL of
// another signer. A CRL under the issuer's key that does not verify sets
// badSignature. Only a current one that may answer for the URL is cached.
X509CrlPtr ObtainIssuerCrl(const std::string& url, X509* issuer, const std::string& cacheFolder,
                           const Fetch& fetch, bool& badSignature) {
  if (!IsHttpUrl(url)) return nullptr;
  const std::string path = GetCrlCachePath(cacheFolder, url);
  if (X509CrlPtr cached = LoadCachedCrl(path, issuer, url)) return cached;
  X509CrlPtr crl = DownloadCrl(url, fetch);
  if (!crl) return nullptr;
  switch (SignatureOf(crl.get(), issuer)) {
    case Signature::Issuers:
      break;
    case Signature::AnotherSigners:
      return nullptr;
    case Signature::Bad:
      badSignature = true;
      return nullptr;
  }
  if (CrlIsCurrent(crl.get()) && ServesUrl(crl.get(), url)) SaveCrlToCache(crl.get(), path);
  return crl;
}

// The URLs of the points whose CRLs the certificate's issuer signs itself: a
// point that names a separate CRL issuer serves CRLs that prove nothing here.
std::vector<std::vector<std::string>> IssuerDistributionUrls(const X509* cert) {
  return DistributionUrls(cert, false);
}

std::size_t CountUrls(const std::vector<std::vector<std::string>>& points) {
  std::size_t count = 0;
  for (const std::vector<std::string>& point : points) count += point.size();
  return count;
}

void CopyOut(X509_CRL* crl, std::vector<std::uint8_t>* crlOut) {
  if (crlOut) *crlOut = CrlDer(crl);
}

// Creates the folder and the missing ones above it, each the user's own: the
// cache is not for others to read. Existing folders are left as they are.
void MakePrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    mkdir(partial.c_str(), 0700);
  }
}

enum class Carried { Revoked, BadSignature, Undecided };

// The CRLs a signature carries, under the issuer's name. One that lists the
// subject and is the issuer's revokes; one under its name and key that does
// not verify is reported; one of another key of the issuer proves nothing.
// crlOut receives the CRL that decided, else a current one that clears the
// subject.
Carried CheckCarriedCrls(const CrlStore& crls, X509* subject, X509* issuer,
                         std::vector<std::uint8_t>* crlOut) {
  X509_CRL* forged = nullptr;
  X509_CRL* clearing = nullptr;
  for (const X509CrlPtr& crl : crls.Crls()) {
    if (!IssuedBy(crl.get(), issuer)) continue;
    const Signature signature = SignatureOf(crl.get(), issuer);
    if (signature == Signature::AnotherSigners) continue;
    if (signature == Signature::Bad) {
      if (!forged) forged = crl.get();
      continue;
    }
    const Answer answer = AnswerOf(crl.get(), subject);
    if (answer == Answer::Revoked) {
      CopyOut(crl.get(), crlOut);
      return Carried::Revoked;
    }
    if (answer == Answer::NotRevoked && !clearing) clearing = crl.get();
  }
  if (forged) {
    CopyOut(forged, crlOut);
    return Carried::BadSignature;
  }
  if (clearing) CopyOut(clearing, crlOut);
  return Carried::Undecided;
}

// The certificate's distribution points, each answered by the first of its
// URLs whose CRL says something of the subject; false with the reason when a
// CRL lists it or a URL serves a CRL under the issuer's key that does not
// verify. The downloads share the budget, each URL an equal part of what is
// left.
bool CheckDistributionPoints(X509* subject, X509* issuer, const std::string& cacheFolder,
                             CrlWaitBudget& budget, std::u16string& reason,
                             std::vector<std::uint8_t>* crlOut) {
  const std::vector<std::vector<std::string>> points = IssuerDistributionUrls(subject);
  std::size_t urlsLeft = CountUrls(points);
  for (const std::vector<std::string>& point : points) {
    for (std::size_t i = 0; i < point.size(); ++i) {
      bool badSignature = false;
      X509CrlPtr crl =
          ObtainIssuerCrl(point[i], issuer, cacheFolder, {budget, true, urlsLeft--}, badSignature);
      if (badSignature) {
        reason = u"CRL signature invalid";
        return false;
      }
      if (!crl) continue;
      const Answer answer = AnswerOf(crl.get(), subject);
      if (answer == Answer::Nothing) continue;
      CopyOut(crl.get(), crlOut);
      if (answer == Answer::Revoked) {
        reason = u"Certificate revoked";
        return false;
      }
      urlsLeft -= point.size() - i - 1;
      break;  // this point is answered; the next point is consulted too
    }
  }
  return true;
}

}  // namespace

bool CheckCertRevocation(const CrlStore* crls, X509* subject, X509* issuer,
                         const std::string& cacheFolder, std::u16string& reason,
                         std::vector<std::uint8_t>* crlOut, CrlWaitBudget* budget) {
  reason.clear();
  if (!subject || !issuer) return true;

  if (crls) {
    switch (CheckCarriedCrls(*crls, subject, issuer, crlOut)) {
      case Carried::Revoked:
        reason = u"Certificate revoked (embedded CRL)";
        return false;
      case Carried::BadSignature:
        reason = u"CRL signature invalid";
        return false;
      case Carried::Undecided:
        break;
    }
  }
  // The CRL set of a signature is unsigned: whoever holds the signature can
  // add to it an older or narrower CRL of the issuer. So what it carries never
  // spares the cache and the distribution points, whose CRL may list the
  // subject.
  CrlWaitBudget ownBudget;
  return CheckDistributionPoints(subject, issuer, cacheFolder, budget ? *budget : ownBudget, reason,
                                 crlOut);
}

std::vector<std::vector<std::string>> CrlDistributionUrls(const X509* cert) {
  return DistributionUrls(cert, true);
}

std::vector<std::vector<std::string>> DistributionUrls(const X509* cert,
                                                       bool withSeparateCrlIssuers) {
  std::vector<std::vector<std::string>> points;
  auto* distributionPoints = static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
  if (!distributionPoints) return points;
  for (int i = 0; i < sk_DIST_POINT_num(distributionPoints); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(distributionPoints, i);
    if (!point->distpoint || point->distpoint->type != 0) continue;  // full names only
    if (point->CRLissuer && !withSeparateCrlIssuers) continue;
    const GENERAL_NAMES* names = point->distpoint->name.fullname;
    std::vector<std::string> urls;
    for (int k = 0; k < sk_GENERAL_NAME_num(names); ++k) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, k);
      if (name->type != GEN_URI) continue;
      const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
      if (ASN1_STRING_length(uri) <= 0) continue;
      urls.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                        static_cast<size_t>(ASN1_STRING_length(uri)));
    }
    if (!urls.empty()) points.push_back(std::move(urls));
  }
  CRL_DIST_POINTS_free(distributionPoints);
  return points;
}

bool FetchCrlForCertificate(X509* cert, X509* issuer, const std::string& cacheFolder,
                            std::vector<std::uint8_t>& crlOut) {
  crlOut.clear();
  if (!cert || !issuer) return false;
  // The user asked for this download: a URL that failed lately is tried again.
  CrlWaitBudget budget;
  const std::vector<std::vector<std::string>> points = IssuerDistributionUrls(cert);
  std::size_t urlsLeft = CountUrls(points);
  for (const std::vector<std::string>& point : points) {
    for (const std::string& url : point) {
      bool badSignature = false;
      const X509CrlPtr crl =
          ObtainIssuerCrl(url, issuer, cacheFolder, {budget, false, urlsLeft--}, badSignature);
      if (!crl || !CrlIsCurrent(crl.get()) || !CoversCertificate(crl.get(), cert)) continue;
      crlOut = CrlDer(crl.get());
      return !crlOut.empty();
    }
  }
  return false;
}

std::string GetCrlCacheFolder() {
  const std::string base = platform::CacheDirectory();
  return base.empty() ? std::string() : base + "/Norvale/Ovidex/crl";
}

std::string MakeCrlCacheName(std::string_view url) {
  std::string name = ReadableCacheName(url);
  if (name.empty()) name = "unknown";
  // The readable part may be shared by several URLs; the digest of the whole
  // URL keeps their files apart.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  name += '_';
  for (unsigned int i = 0; i < kCacheDigestBytes && i < length; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name;
}

std::string ReadableCacheName(std::string_view url) {
  std::string name(url);
  const size_t scheme = name.find("://");
  if (name.size() >= 3 && scheme != std::string::npos) name.erase(0, scheme + 3);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("\\/:*?\"<>|&=%;@#+ ").find(c) != std::string_view::npos)
      c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.size() > 150) name.resize(150);
  return name;
}

std::string GetCrlCachePath(const std::string& folder, std::string_view url) {
  const std::string name = MakeCrlCacheName(url);
  if (folder.empty() || name.empty()) return {};  // no cache
  return folder + "/" + name + ".crl";
}

X509CrlPtr LoadCachedCrl(const std::string& path, X509* issuer, const std::string& url) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, kMaxCrlBytes, bytes)) return nullptr;
  const unsigned char* p = bytes.data();
  X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(bytes.size())));
  ERR_clear_error();
  if (!crl || !CrlIsCurrent(crl.get()) || !ServesUrl(crl.get(), url)) return nullptr;
  if (issuer && !CrlSignedBy(crl.get(), issuer)) return nullptr;
  return crl;
}

bool SaveCrlToCache(X509_CRL* crl, const std::string& path) {
  if (!crl || path.empty()) return false;
  const std::vector<std::uint8_t> der = CrlDer(crl);
  if (der.empty()) return false;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakePrivateFolders(path.substr(0, slash));

  // A reader never sees a half-written file: write a new file, then rename.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  size_t written = 0;
  while (written < der.size()) {
    const ssize_t n = write(fd, der.data() + written, der.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool complete = close(fd) == 0 && written == der.size();
  if (!complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace ovidex
