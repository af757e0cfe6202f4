#include "verifier/CrlChecker.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Issued in the past and, when it names one, before its next update.
// requireNextUpdate: a CRL without a next update counts as stale.
bool CrlIsCurrent(X509_CRL* crl, bool requireNextUpdate) {
  if (X509_cmp_current_time(X509_CRL_get0_lastUpdate(crl)) >= 0) return false;
  const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl);
  if (!nextUpdate) return !requireNextUpdate;
  return X509_cmp_current_time(nextUpdate) > 0;
}

bool Lists(X509_CRL* crl, X509* subject) {
  X509_REVOKED* entry = nullptr;
  return X509_CRL_get0_by_cert(crl, &entry, subject) == 1;
}

// The issuer's CRL from the URL, whatever its dates; nullptr when there is
// none. A CRL that arrives but is not the issuer's sets badSignature.
X509CrlPtr DownloadIssuerCrl(const std::string& url, X509* issuer, bool& badSignature) {
  std::vector<std::uint8_t> body;
  if (!DownloadCrlHttp(url, body)) return nullptr;
  X509CrlPtr crl = ParseCrl(body);
  if (!crl) return nullptr;
  if (!CrlSignedBy(crl.get(), issuer)) {
    badSignature = true;
    return nullptr;
  }
  return crl;
}

// A CRL of the issuer for an http(s) URL: a current one from the cache, else
// downloaded and verified; only a current one is cached.
X509CrlPtr ObtainIssuerCrl(const std::string& url, X509* issuer, const std::string& cacheFolder,
                           bool& badSignature) {
  if (!IsHttpUrl(url)) return nullptr;
  const std::string path = GetCrlCachePath(cacheFolder, url);
  if (X509CrlPtr cached = LoadCachedCrl(path, issuer)) return cached;
  X509CrlPtr crl = DownloadIssuerCrl(url, issuer, badSignature);
  if (crl && CrlIsCurrent(crl.get(), false)) SaveCrlToCache(crl.get(), path);
  return crl;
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

enum class Carried { Revoked, BadSignature, Cleared, Undecided };

// The CRLs a signature carries. One of the issuer's that lists the subject
// revokes it whatever its dates: revocation is for good. One that does not
// list it clears it only while it is current.
Carried CheckCarriedCrls(const CrlStore& crls, X509* subject, X509* issuer,
                         std::vector<std::uint8_t>* crlOut) {
  for (const X509CrlPtr& crl : crls.Crls()) {
    if (!IssuedBy(crl.get(), issuer) || !Lists(crl.get(), subject)) continue;
    CopyOut(crl.get(), crlOut);
    return CrlSignedBy(crl.get(), issuer) ? Carried::Revoked : Carried::BadSignature;
  }
  for (const X509CrlPtr& crl : crls.Crls()) {
    if (!IssuedBy(crl.get(), issuer)) continue;
    if (!CrlSignedBy(crl.get(), issuer)) {
      CopyOut(crl.get(), crlOut);
      return Carried::BadSignature;
    }
    if (!CrlIsCurrent(crl.get(), false)) continue;
    CopyOut(crl.get(), crlOut);
    return Carried::Cleared;
  }
  return Carried::Undecided;
}

}  // namespace

bool CheckCertRevocation(const CrlStore* crls, X509* subject, X509* issuer,
                         const std::string& cacheFolder, std::u16string& reason,
                         std::vector<std::uint8_t>* crlOut) {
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
      case Carried::Cleared:
        return true;
      case Carried::Undecided:
        break;  // a stale CRL that does not list the subject proves nothing
    }
  }

  for (const std::vector<std::string>& point : CrlDistributionUrls(subject)) {
    for (const std::string& url : point) {
      bool badSignature = false;
      X509CrlPtr crl = ObtainIssuerCrl(url, issuer, cacheFolder, badSignature);
      if (badSignature) {
        reason = u"CRL signature invalid";
        return false;
      }
      if (!crl) continue;
      if (Lists(crl.get(), subject)) {
        CopyOut(crl.get(), crlOut);
        reason = u"Certificate revoked";
        return false;
      }
      if (!CrlIsCurrent(crl.get(), false)) continue;
      CopyOut(crl.get(), crlOut);
      break;  // this point is answered; the next point is consulted too
    }
  }
  return true;
}

std::vector<std::vector<std::string>> CrlDistributionUrls(const X509* cert) {
  std::vector<std::vector<std::string>> points;
  auto* distributionPoints = static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
  if (!distributionPoints) return points;
  for (int i = 0; i < sk_DIST_POINT_num(distributionPoints); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(distributionPoints, i);
    if (!point->distpoint || point->distpoint->type != 0) continue;  // full names only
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
  for (const std::vector<std::string>& point : CrlDistributionUrls(cert)) {
    for (const std::string& url : point) {
      bool badSignature = false;
      const X509CrlPtr crl = ObtainIssuerCrl(url, issuer, cacheFolder, badSignature);
      if (!crl || !CrlIsCurrent(crl.get(), false)) continue;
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
  if (folder.empty()) return {};  // no cache
  std::string name = MakeCrlCacheName(url);
  if (name.empty()) name = "unknown";
  return folder + "/" + name + ".crl";
}

X509CrlPtr LoadCachedCrl(const std::string& path, X509* issuer) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, kMaxCrlBytes, bytes)) return nullptr;
  const unsigned char* p = bytes.data();
  X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(bytes.size())));
  ERR_clear_error();
  if (!crl || !CrlIsCurrent(crl.get(), true)) return nullptr;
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
