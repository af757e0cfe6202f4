#include "verifier/CrlChecker.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/UserFolders.h"
#include "verifier/CertText.h"
#include "verifier/CertificateStores.h"
#include "verifier/CrlDownload.h"
#include "verifier/TrustedStore.h"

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

AkidPtr AuthorityKeyOf(X509_CRL* crl) {
  AkidPtr akid(static_cast<AUTHORITY_KEYID*>(
      X509_CRL_get_ext_d2i(crl, NID_authority_key_identifier, nullptr, nullptr)));
  ERR_clear_error();
  return akid;
}

// Whether the CRL names another key than the certificate's (none: any key).
bool NamesAnotherKey(const AUTHORITY_KEYID* akid, X509* cert) {
  if (!akid) return false;
  X509_get0_subject_key_id(cert);  // reads the extensions, which the check compares
  const bool other = X509_check_akid(cert, akid) != X509_V_OK;
  ERR_clear_error();
  return other;
}

// A CRL that another key signed (an indirect CRL of a separate CRL signer, or
// a CRL under the CA's new key after a key rollover) names another issuer, or
// an authority key that is not the issuer's. One that names the issuer's own
// key, or none, and does not verify with it is a forgery: it decides nothing
// either, and only names the reason of a level left unchecked.
bool NamesAnotherSigner(X509_CRL* crl, X509* issuer) {
  return !IssuedBy(crl, issuer) || NamesAnotherKey(AuthorityKeyOf(crl).get(), issuer);
}

// Whether the certificate may sign CRLs for the subject (RFC 5280 6.3.3 f):
// cRLSign when it has a key usage, and a valid chain to the subject's trust
// anchor.
bool MaySignCrls(X509* cert, const CrlSigners& signers) {
  const std::uint32_t flags = X509_get_extension_flags(cert);
  if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(cert) & KU_CRL_SIGN)) return false;
  std::u16string text;
  CertList chain;
  return CheckCertificateChain(cert, signers.carried, text, signers.stores, &chain) &&
         !chain.empty() && X509_cmp(chain.back().get(), signers.anchor) == 0;
}

unsigned long NameHash(const X509_NAME* name) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  ERR_clear_error();
  return ok ? hash : 0;
}

std::string KeyIdOf(const ASN1_OCTET_STRING* id) {
  if (!id) return {};
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(id)),
                     static_cast<std::size_t>(ASN1_STRING_length(id)));
}

// The certificates at hand (carried in the signature, then in the user's
// "CA" folder) that may have signed a CRL under another key than the
// issuer's, found by the CRL's issuer name and authority key identifier.
// Certificates of one name and one key (a CA's key certified again, or
// cross-certified) are tried as one: the CRL's signature is checked once
// for the key, and whether one of them may sign CRLs is asked once for each
// certificate in a whole verification. A CRL is checked against at most
// kMaxKeys keys of each source, so that a signature carrying many CRLs and
// many look-alikes of its CA costs in proportion to their number, not to
// their product. The cap can only leave a CRL unproven, which whoever holds
// the signature could do by dropping it; it never makes one count.
class VouchingSigners {
 public:
  explicit VouchingSigners(const CrlSigners* signers) : m_signers(signers) {}

  // Whether the check was given signers: only then are the distribution
  // points that name a separate CRL issuer asked.
  bool Given() const { return m_signers != nullptr; }

  // Whether a certificate at hand under the CRL's issuer name, for the key
  // the CRL names, verifies it and may sign CRLs for the subject.
  bool Vouch(X509_CRL* crl) const {
    // Indexed when a CRL first needs it: most levels never ask.
    if (!m_indexed) {
      m_indexed = true;
      if (m_signers && m_signers->anchor)
        for (const CertList* list :
             {m_signers->carried, m_signers->stores ? &m_signers->stores->Ca() : nullptr})
          m_sources.push_back(Indexed(list));
    }
    const AkidPtr akid = AuthorityKeyOf(crl);
    const unsigned long nameHash = NameHash(X509_CRL_get_issuer(crl));
    for (const std::vector<KeyHolders>& source : m_sources) {
      std::size_t left = kMaxKeys;
      const auto signs = [&](Range range) {
        range.second = range.first + std::min<std::ptrdiff_t>(range.second - range.first, left);
        left -= static_cast<std::size_t>(range.second - range.first);
        return std::any_of(range.first, range.second,
                           [&](const KeyHolders& key) { return Signs(key, crl, akid.get()); });
      };
      if (akid && akid->keyid) {
        // The key the CRL names, or a certificate that names no key of its own.
        if (signs(std::equal_range(source.begin(), source.end(),
                                   Key{nameHash, KeyIdOf(akid->keyid)}, ByNameAndKey())) ||
            signs(
                std::equal_range(source.begin(), source.end(), Key{nameHash, {}}, ByNameAndKey())))
          return true;
      } else if (signs(
                     std::equal_range(source.begin(), source.end(), Key{nameHash, {}}, ByName()))) {
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr std::size_t kMaxKeys = 4;

  struct Key {
    unsigned long nameHash;
    std::string keyId;  // the subject key identifier; empty when it has none
  };
  // The certificates at hand of one subject name, key identifier and public
  // key, in the order they came.
  struct KeyHolders : Key {
    std::vector<X509*> certs;
    // Those that may sign CRLs for the subject, once asked.
    mutable std::optional<std::vector<X509*>> crlSigners;
  };
  using Range =
      std::pair<std::vector<KeyHolders>::const_iterator, std::vector<KeyHolders>::const_iterator>;
  struct ByNameAndKey {
    bool operator()(const Key& a, const Key& b) const {
      return a.nameHash != b.nameHash ? a.nameHash < b.nameHash : a.keyId < b.keyId;
    }
  };
  struct ByName {
    bool operator()(const Key& a, const Key& b) const { return a.nameHash < b.nameHash; }
  };

  template <typename Object>
  static std::string Der(const Object* object, int (*encode)(const Object*, unsigned char**)) {
    unsigned char* der = nullptr;
    const int length = encode(object, &der);
    std::string bytes(length > 0 ? reinterpret_cast<const char*>(der) : "",
                      static_cast<std::size_t>(std::max(length, 0)));
    OPENSSL_free(der);
    return bytes;
  }

  static std::vector<KeyHolders> Indexed(const CertList* list) {
    std::vector<KeyHolders> index;
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> found;
    for (std::size_t i = 0; list && i < list->size(); ++i) {
      X509* cert = (*list)[i].get();
      std::string keyId = KeyIdOf(X509_get0_subject_key_id(cert));
      const auto [at, added] =
          found.emplace(std::make_tuple(keyId, Der(X509_get_subject_name(cert), i2d_X509_NAME),
                                        Der(X509_get_X509_PUBKEY(cert), i2d_X509_PUBKEY)),
                        index.size());
      if (added)
        index.push_back({{NameHash(X509_get_subject_name(cert)), std::move(keyId)}, {}, {}});
      index[at->second].certs.push_back(cert);
    }
    ERR_clear_error();
    std::stable_sort(index.begin(), index.end(), ByNameAndKey());
    return index;
  }

  bool Signs(const KeyHolders& holders, X509_CRL* crl, const AUTHORITY_KEYID* akid) const {
    X509* first = holders.certs.front();
    if (X509_NAME_cmp(X509_get_subject_name(first), X509_CRL_get_issuer(crl)) != 0) return false;
    EVP_PKEY* key = X509_get0_pubkey(first);
    const bool verified = key && X509_CRL_verify(crl, key) == 1;
    ERR_clear_error();
    if (!verified) return false;
    if (!holders.crlSigners) {
      holders.crlSigners.emplace();
      for (X509* cert : holders.certs)
        if (MaySignCrls(cert, *m_signers)) holders.crlSigners->push_back(cert);
    }
    return std::any_of(holders.crlSigners->begin(), holders.crlSigners->end(),
                       [&](X509* cert) { return !NamesAnotherKey(akid, cert); });
  }

  const CrlSigners* m_signers;
  mutable bool m_indexed = false;
  mutable std::vector<std::vector<KeyHolders>> m_sources;  // none without a trust anchor
};

// Who signed a CRL, as far as the check can tell: the issuer, a signer the
// certificates at hand vouch for, another key (which proves nothing), or a
// forger of the issuer's own key.
enum class Signature { Issuers, Vouched, AnotherSigners, Bad };

Signature SignatureOf(X509_CRL* crl, X509* issuer, const VouchingSigners& signers) {
  if (CrlSignedBy(crl, issuer)) return Signature::Issuers;
  if (signers.Vouch(crl)) return Signature::Vouched;
  return NamesAnotherSigner(crl, issuer) ? Signature::AnotherSigners : Signature::Bad;
}

bool Accepted(Signature signature) {
  return signature == Signature::Issuers || signature == Signature::Vouched;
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

bool IsIndirect(const ISSUING_DIST_POINT* idp) { return idp && idp->indirectCRL; }

// A critical extension this checker does not process makes the CRL unusable
// (RFC 5280 5.2, 5.3): of the CRL's own, only the issuing distribution point
// and the authority key identifier are understood; of the entries', only the
// certificate issuer, and only in an indirect CRL.
bool HasUnhandledCriticalExtension(X509_CRL* crl, bool indirect) {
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
    for (int k = 0; k < X509_REVOKED_get_ext_count(entry); ++k) {
      X509_EXTENSION* extension = X509_REVOKED_get_ext(entry, k);
      const bool certificateIssuer =
          OBJ_obj2nid(X509_EXTENSION_get_object(extension)) == NID_certificate_issuer;
      if (X509_EXTENSION_get_critical(extension) && !(indirect && certificateIssuer)) return true;
    }
  }
  return false;
}

bool ShareAName(const GENERAL_NAMES* a, const GENERAL_NAMES* b) {
  for (int i = 0; i < sk_GENERAL_NAME_num(a); ++i)
    for (int k = 0; k < sk_GENERAL_NAME_num(b); ++k)
      if (GENERAL_NAME_cmp(sk_GENERAL_NAME_value(a, i), sk_GENERAL_NAME_value(b, k)) == 0)
        return true;
  return false;
}

bool NamesDirectory(const GENERAL_NAMES* names, const X509_NAME* name) {
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, i);
    if (entry->type == GEN_DIRNAME && X509_NAME_cmp(entry->d.directoryName, name) == 0) return true;
  }
  return false;
}

// Whether a distribution point of the certificate takes in the CRL (RFC 5280
// 6.3.3 b): a point that names a separate CRL issuer takes in only an
// indirect CRL of that issuer, any other point only the certificate issuer's
// own CRLs. A CRL that names its distribution point must share a name with
// the point (or, for a point without a name, with its CRL issuer); one that
// names none is taken in by the certificate issuer alone.
bool DistributionPointTakesIn(X509_CRL* crl, const ISSUING_DIST_POINT* idp, X509* subject,
                              bool ownIssuer) {
  using PointsPtr = std::unique_ptr<CRL_DIST_POINTS, OpenSslFree<CRL_DIST_POINTS_free>>;
  const PointsPtr points(static_cast<CRL_DIST_POINTS*>(
      X509_get_ext_d2i(subject, NID_crl_distribution_points, nullptr, nullptr)));
  ERR_clear_error();
  const DIST_POINT_NAME* crlPoint = idp ? idp->distpoint : nullptr;
  for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
    const bool issuerMatches =
        point->CRLissuer
            ? IsIndirect(idp) && NamesDirectory(point->CRLissuer, X509_CRL_get_issuer(crl))
            : ownIssuer;
    if (!issuerMatches) continue;
    if (!crlPoint) return true;
    if (crlPoint->type != 0) continue;  // a name relative to the issuer's is not compared
    const GENERAL_NAMES* pointNames =
        point->distpoint ? (point->distpoint->type == 0 ? point->distpoint->name.fullname : nullptr)
                         : point->CRLissuer;
    if (pointNames && ShareAName(crlPoint->name.fullname, pointNames)) return true;
  }
  return ownIssuer && !crlPoint;
}

// Whether the CRL's scope takes in the certificate (RFC 5280 6.3.3): a
// complete CRL, not a delta, without critical extensions it cannot process,
// of the certificate's issuer or, when indirect, of a CRL issuer that one of
// the certificate's distribution points names; whose issuing distribution
// point, when it has one, covers the certificate for every reason.
bool CoversCertificate(X509_CRL* crl, X509* subject) {
  bool present = false;
  const IdpPtr idp = IssuingDistributionPoint(crl, present);
  if (!idp && present) return false;
  if (HasUnhandledCriticalExtension(crl, IsIndirect(idp.get()))) return false;
  if (X509_CRL_get_ext_by_NID(crl, NID_delta_crl, -1) >= 0) return false;
  const bool ownIssuer =
      X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_issuer_name(subject)) == 0;
  if (!ownIssuer && !IsIndirect(idp.get())) return false;
  if (idp) {
    const bool ca = (X509_get_extension_flags(subject) & EXFLAG_CA) != 0;
    if (idp->onlysomereasons || idp->onlyattr) return false;
    if ((idp->onlyuser && ca) || (idp->onlyCA && !ca)) return false;
  }
  return DistributionPointTakesIn(crl, idp.get(), subject, ownIssuer);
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

// What one CRL, its signer accepted, says of the subject.
enum class Answer { Nothing, Revoked, OnHold, NotRevoked };

// A listing revokes whatever the CRL's dates, revocation being for good, but
// for a hold, which may be lifted: it counts only while its CRL is current.
// Not being listed clears only in a current CRL. The CRL's scope must take in
// the subject.
Answer AnswerOfCovering(X509_CRL* crl, X509* subject) {
  const bool current = CrlIsCurrent(crl);
  if (X509_REVOKED* entry = EntryOf(crl, subject)) {
    if (!IsOnHold(entry)) return Answer::Revoked;
    return current ? Answer::OnHold : Answer::Nothing;
  }
  return current ? Answer::NotRevoked : Answer::Nothing;
}

bool IsListing(Answer answer) { return answer == Answer::Revoked || answer == Answer::OnHold; }

// Whether both CRLs have the extension with the same value, or neither has it.
bool SameExtension(X509_CRL* a, X509_CRL* b, int nid) {
  const int indexA = X509_CRL_get_ext_by_NID(a, nid, -1);
  const int indexB = X509_CRL_get_ext_by_NID(b, nid, -1);
  if (indexA < 0 || indexB < 0) return indexA == indexB;
  return ASN1_OCTET_STRING_cmp(X509_EXTENSION_get_data(X509_CRL_get_ext(a, indexA)),
                               X509_EXTENSION_get_data(X509_CRL_get_ext(b, indexB))) == 0;
}

using IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSslFree<ASN1_INTEGER_free>>;

IntegerPtr CrlNumberOf(X509_CRL* crl) {
  IntegerPtr number(
      static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl, NID_crl_number, nullptr, nullptr)));
  ERR_clear_error();
  return number;
}

// A CRL whose signer was accepted and whose scope takes in the subject: what
// it says of it and where it came from.
struct Candidate {
  X509CrlPtr crl;
  Answer answer;
  bool carried;
  IntegerPtr number;
};

// Positive when `a` was issued after `b` by thisUpdate, negative when before.
int ThisUpdateOrder(const Candidate& a, const Candidate& b) {
  return ASN1_TIME_compare(X509_CRL_get0_lastUpdate(a.crl.get()),
                           X509_CRL_get0_lastUpdate(b.crl.get()));
}

// Positive when `a` was issued after `b`, negative when before, 0 when the
// two cannot be told apart: by the CRL number when both have one (two CRLs
// of one scope), else by thisUpdate.
int Recency(const Candidate& a, const Candidate& b) {
  if (a.number && b.number) return ASN1_INTEGER_cmp(a.number.get(), b.number.get());
  return ThisUpdateOrder(a, b);
}

// The CRLs at hand of one scope (one issuer and issuing distribution point):
// the newest decides, wherever it came from, so that an older CRL (carried,
// which anyone may add to a signature) can neither hide a later revocation,
// its later reason or date, nor keep a lifted hold. A revocation being for
// good (RFC 5280 5.3.1), a listing in an older CRL still revokes when the
// newest leaves the certificate out.
class ScopeCrls {
 public:
  explicit ScopeCrls(Candidate first) { m_newest.push_back(std::move(first)); }

  bool Takes(X509_CRL* crl) const {
    X509_CRL* model = m_newest.front().crl.get();
    return X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_CRL_get_issuer(model)) == 0 &&
           SameExtension(crl, model, NID_issuing_distribution_point);
  }

  void Add(Candidate candidate) {
    const int recency = Recency(candidate, m_newest.front());
    if (recency == 0) {
      m_newest.push_back(std::move(candidate));
    } else if (recency < 0) {
      KeepIfListed(std::move(candidate));
    } else {
      std::vector<Candidate> older;
      older.swap(m_newest);
      m_newest.push_back(std::move(candidate));
      for (Candidate& old : older) KeepIfListed(std::move(old));
    }
  }

  // The CRL that decides for the scope; null when none says anything of the
  // subject.
  const Candidate* Decisive() const {
    for (const Candidate& newest : m_newest)
      if (IsListing(newest.answer)) return &newest;
    if (m_listedBefore) return &*m_listedBefore;
    for (const Candidate& newest : m_newest)
      if (newest.answer == Answer::NotRevoked) return &newest;
    return nullptr;
  }

 private:
  void KeepIfListed(Candidate candidate) {
    if (candidate.answer != Answer::Revoked) return;
    if (!m_listedBefore || Recency(candidate, *m_listedBefore) > 0)
      m_listedBefore = std::move(candidate);
  }

  std::vector<Candidate> m_newest;          // issued last, several when they cannot be told apart
  std::optional<Candidate> m_listedBefore;  // the newest older CRL that lists the subject for good
};

RevocationEntry EntryDetails(X509_REVOKED* entry) {
  RevocationEntry details;
  if (!entry) return details;
  details.date = ToUtc(X509_REVOKED_get0_revocationDate(entry));
  using EnumeratedPtr = std::unique_ptr<ASN1_ENUMERATED, OpenSslFree<ASN1_ENUMERATED_free>>;
  const EnumeratedPtr reason(static_cast<ASN1_ENUMERATED*>(
      X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, nullptr, nullptr)));
  if (reason) details.reason = static_cast<int>(ASN1_ENUMERATED_get(reason.get()));
  using TimePtr = std::unique_ptr<ASN1_GENERALIZEDTIME, OpenSslFree<ASN1_GENERALIZEDTIME_free>>;
  const TimePtr invalidity(static_cast<ASN1_GENERALIZEDTIME*>(
      X509_REVOKED_get_ext_d2i(entry, NID_invalidity_date, nullptr, nullptr)));
  if (invalidity) details.invalidity = ToUtc(invalidity.get());
  ERR_clear_error();
  return details;
}

// Every CRL of the subject's issuer that the check gathered from its sources,
// only those whose signer was accepted; what could not be verified is only
// remembered for the reason of a level left unchecked.
class Evidence {
 public:
  explicit Evidence(const CrlStore* carried) : m_carried(carried) {}

  // What the CRL says of the subject; nothing, and it is left out, when its
  // scope does not take the subject in.
  Answer Add(X509_CRL* crl, X509* subject, bool carried) {
    if (!CoversCertificate(crl, subject)) return Answer::Nothing;
    const Answer answer = AnswerOfCovering(crl, subject);
    m_stale = m_stale || answer == Answer::Nothing;
    m_listsForGood = m_listsForGood || answer == Answer::Revoked;
    // A downloaded CRL that the signature carries as well counts as carried.
    if (!carried && m_carried && !m_carried->Crls().empty())
      carried = m_carried->Holds(CrlDer(crl));
    Candidate candidate{UpRef(crl), answer, carried, CrlNumberOf(crl)};
    for (ScopeCrls& scope : m_scopes) {
      if (!scope.Takes(crl)) continue;
      scope.Add(std::move(candidate));
      return answer;
    }
    m_scopes.emplace_back(std::move(candidate));
    return answer;
  }

  // Whether a CRL gathered so far lists the subject, not on hold.
  bool ListsForGood() const { return m_listsForGood; }

  // A CRL under the issuer's name and key (or naming none) that does not
  // verify with it.
  void NoteUnverified() { m_unverified = true; }

  // A scope whose CRL lists the subject revokes it (the latest issued, when
  // several do); else a current CRL that leaves it out clears it.
  CertRevocation Decide(X509* subject) const {
    const Candidate* revoking = nullptr;
    const Candidate* clearing = nullptr;
    for (const ScopeCrls& scope : m_scopes) {
      const Candidate* decisive = scope.Decisive();
      if (!decisive) continue;
      const Candidate*& kept = IsListing(decisive->answer) ? revoking : clearing;
      if (!kept || ThisUpdateOrder(*decisive, *kept) > 0) kept = decisive;
    }
    CertRevocation found;
    if (const Candidate* decisive = revoking ? revoking : clearing) {
      found.state = revoking ? CertRevocation::State::Revoked : CertRevocation::State::Clear;
      found.crl = CrlDer(decisive->crl.get());
    }
    if (revoking) {
      found.reason =
          revoking->carried ? u"Certificate revoked (embedded CRL)" : u"Certificate revoked";
      found.entry = EntryDetails(EntryOf(revoking->crl.get(), subject));
    } else if (!clearing) {
      found.reason = m_unverified ? u"CRL signature invalid"
                     : m_stale    ? u"no current CRL"
                                  : u"no CRL";
    }
    return found;
  }

 private:
  const CrlStore* m_carried;
  std::vector<ScopeCrls> m_scopes;
  bool m_unverified = false;
  bool m_stale = false;
  bool m_listsForGood = false;
};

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

// A CRL for an http(s) URL whose signer is the issuer or one the signers
// vouch for: a current one from the cache, else downloaded; nullptr when
// there is none, or when the URL serves a CRL of a signer not accepted. A
// CRL under the issuer's key that does not verify sets unverified. Only a
// current one that may answer for the URL is cached.
X509CrlPtr ObtainCrl(const std::string& url, X509* issuer, const VouchingSigners& signers,
                     const std::string& cacheFolder, const Fetch& fetch, bool& unverified) {
  if (!IsHttpUrl(url)) return nullptr;
  const std::string path = GetCrlCachePath(cacheFolder, url);
  X509CrlPtr cached = LoadCachedCrl(path, nullptr, url);
  if (cached && Accepted(SignatureOf(cached.get(), issuer, signers))) return cached;
  X509CrlPtr crl = DownloadCrl(url, fetch);
  if (!crl) return nullptr;
  const Signature signature = SignatureOf(crl.get(), issuer, signers);
  if (!Accepted(signature)) {
    unverified = signature == Signature::Bad;
    return nullptr;
  }
  if (CrlIsCurrent(crl.get()) && ServesUrl(crl.get(), url)) SaveCrlToCache(crl.get(), path);
  return crl;
}

std::size_t CountUrls(const std::vector<std::vector<std::string>>& points) {
  std::size_t count = 0;
  for (const std::vector<std::string>& point : points) count += point.size();
  return count;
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

// The CRLs a signature carries that may speak for the subject: its issuer's,
// and indirect CRLs whose scope takes it in.
void GatherCarriedCrls(const CrlStore& crls, X509* subject, X509* issuer,
                       const VouchingSigners& signers, Evidence& evidence) {
  for (const X509CrlPtr& crl : crls.Crls()) {
    if (!IssuedBy(crl.get(), issuer) && !CoversCertificate(crl.get(), subject)) continue;
    const Signature signature = SignatureOf(crl.get(), issuer, signers);
    if (signature == Signature::Bad) evidence.NoteUnverified();
    if (Accepted(signature)) evidence.Add(crl.get(), subject, true);
  }
}

// The certificate's distribution points, each answered by the first of its
// URLs whose CRL says something of the subject, until one lists it for good.
// The downloads share the budget, each URL an equal part of what is left.
// The points that name a separate CRL issuer are asked only when the signers
// may vouch for it.
void GatherPointCrls(X509* subject, X509* issuer, const VouchingSigners& signers,
                     const std::string& cacheFolder, CrlWaitBudget& budget, Evidence& evidence) {
  const std::vector<std::vector<std::string>> points = DistributionUrls(subject, signers.Given());
  std::size_t urlsLeft = CountUrls(points);
  for (const std::vector<std::string>& point : points) {
    for (std::size_t i = 0; i < point.size(); ++i) {
      bool unverified = false;
      const X509CrlPtr crl =
          ObtainCrl(point[i], issuer, signers, cacheFolder, {budget, true, urlsLeft--}, unverified);
      if (unverified) evidence.NoteUnverified();
      if (!crl) continue;
      const Answer answer = evidence.Add(crl.get(), subject, false);
      if (answer == Answer::Nothing) continue;
      if (answer == Answer::Revoked) return;
      urlsLeft -= point.size() - i - 1;
      break;  // this point is answered; the next point is consulted too
    }
  }
}

}  // namespace

CertRevocation CheckRevocationOf(const CrlStore* crls, X509* subject, X509* issuer,
                                 const std::string& cacheFolder, CrlWaitBudget* budget,
                                 const CrlSigners* signers, const RevocationSettles& settles) {
  if (!subject || !issuer) return {};
  Evidence evidence(crls);
  const VouchingSigners vouching(signers);
  if (crls) GatherCarriedCrls(*crls, subject, issuer, vouching, evidence);
  // A hold may be lifted by a later CRL: only a revocation for good settles.
  if (settles && evidence.ListsForGood()) {
    CertRevocation carried = evidence.Decide(subject);
    if (carried.state == CertRevocation::State::Revoked &&
        carried.entry.reason != CRL_REASON_CERTIFICATE_HOLD && settles(carried))
      return carried;
  }
  // The CRL set of a signature is unsigned: whoever holds the signature can
  // add to it an older or narrower CRL of the issuer. So what it carries never
  // spares the cache and the distribution points, whose newer CRL decides.
  CrlWaitBudget ownBudget;
  GatherPointCrls(subject, issuer, vouching, cacheFolder, budget ? *budget : ownBudget, evidence);
  return evidence.Decide(subject);
}

bool CheckCertRevocation(const CrlStore* crls, X509* subject, X509* issuer,
                         const std::string& cacheFolder, std::u16string& reason,
                         std::vector<std::uint8_t>* crlOut, CrlWaitBudget* budget,
                         const CrlSigners* signers, RevocationEntry* revoked) {
  reason.clear();
  // Whatever its entry says, a revocation answers no.
  CertRevocation found = CheckRevocationOf(crls, subject, issuer, cacheFolder, budget, signers,
                                           [](const CertRevocation&) { return true; });
  if (crlOut && !found.crl.empty()) *crlOut = std::move(found.crl);
  if (found.state != CertRevocation::State::Revoked) return true;
  reason = std::move(found.reason);
  if (revoked) *revoked = found.entry;
  return false;
}

std::size_t CrlUrlsToTry(const X509* cert) {
  std::size_t count = 0;
  for (const std::vector<std::string>& point : CrlDistributionUrls(cert))
    for (const std::string& url : point) count += IsHttpUrl(url) && !FailedRecently(url) ? 1 : 0;
  return count;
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
  const std::vector<std::vector<std::string>> points = DistributionUrls(cert, false);
  std::size_t urlsLeft = CountUrls(points);
  for (const std::vector<std::string>& point : points) {
    for (const std::string& url : point) {
      bool unverified = false;
      const X509CrlPtr crl = ObtainCrl(url, issuer, VouchingSigners(nullptr), cacheFolder,
                                       {budget, false, urlsLeft--}, unverified);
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
