#include "verifier/DocTimeStamp.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ProcessPKI/PkiRFC3161ResProcess.h"
#include "X680/BerCursor.h"
#include "verifier/CertChain.h"
#include "verifier/CertText.h"
#include "verifier/CertificateStores.h"
#include "verifier/ChainRevocation.h"
#include "verifier/CrlChecker.h"
#include "verifier/PkiCoreChain.h"
#include "verifier/SignerCheck.h"
#include "verifier/TrustedStore.h"

namespace ovidex {
namespace {

using TstInfoPtr = std::unique_ptr<TS_TST_INFO, OpenSslFree<TS_TST_INFO_free>>;
using DigestCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using Bytes = std::vector<std::uint8_t>;

// The imprint algorithms with a name of their own; others show their OID.
struct ImprintAlgorithm {
  int nid;
  const char16_t* name;
};
constexpr ImprintAlgorithm kImprintAlgorithms[] = {
    {NID_sha256, u"SHA-256"},
    {NID_sha384, u"SHA-384"},
    {NID_sha512, u"SHA-512"},
    {NID_sha1, u"SHA-1"},
};

std::u16string ImprintAlgorithmName(const ASN1_OBJECT* oid) {
  const int nid = OBJ_obj2nid(oid);
  for (const ImprintAlgorithm& known : kImprintAlgorithms)
    if (nid == known.nid) return known.name;
  return Widen(OidText(oid));
}

Bytes DigestOf(const EVP_MD* digest, const std::uint8_t* data, std::uint32_t length) {
  DigestCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) return {};
  // In pieces: EVP takes a size_t, but huge inputs are hashed no slower so.
  constexpr std::uint32_t kPiece = 1u << 20;
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t piece = std::min(kPiece, length - done);
    if (EVP_DigestUpdate(context.get(), data + done, piece) != 1) return {};
    done += piece;
  }
  Bytes out(static_cast<std::size_t>(EVP_MD_get_size(digest)));
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(context.get(), out.data(), &written) != 1) return {};
  out.resize(written);
  return out;
}

// "%02x " per byte, without the trailing blank.
std::u16string SpacedHex(const std::uint8_t* data, std::size_t length) {
  std::string text;
  char hex[4];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, i + 1 < length ? "%02x " : "%02x", data[i]);
    text += hex;
  }
  return Widen(text);
}

std::u16string DecodeFailure(unsigned long error) {
  char text[64];
  std::snprintf(text, sizeof text, "DocTimeStamp verification failed (0x%08lX)",
                error & 0xFFFFFFFFUL);
  return Widen(text);
}

// What the check of the authority's signature over the token found.
struct TokenSignature {
  enum State { Holds, Differs, NotChecked };
  State state = NotChecked;
  std::u16string reason;  // why it was not checked
};

TokenSignature NotCheckedBecause(std::u16string reason) {
  return {TokenSignature::NotChecked, std::move(reason)};
}

// The signing-certificate attribute binds the token to the certificate
// whose key verified it; without that binding the signature is not checked.
TokenSignature BindingOf(SigningCertificate binding) {
  switch (binding) {
    case SigningCertificate::Matches:
      return {TokenSignature::Holds, {}};
    case SigningCertificate::Missing:
      return NotCheckedBecause(kNoSigningCertificateAttribute);
    case SigningCertificate::Differs:
      break;
  }
  return NotCheckedBecause(kSigningCertificateDiffers);
}

// A DER time-stamp token taken apart: its SignedData, TSTInfo, the first
// signer and the authority's certificate: among those it carries, else
// (the token need not carry it) in the stores the verifier trusts.
struct TimeStampToken {
  CmsPtr cms;
  TstInfoPtr info;
  CMS_SignerInfo* signer = nullptr;
  CertList certs;
  CrlStore crls;  // the CRLs the token carries
  X509Ptr tsaCert;
  bool tsaCertCarried = false;
  unsigned long error = 0;  // OpenSSL's code when it did not decode

  const CertificateStores& stores;  // the verification's, outliving the token

  TimeStampToken(const std::uint8_t* der, std::size_t length, const CertificateStores& userStores)
      : stores(userStores) {
    Decode(der, length);
    if (!Decoded()) return;
    tsaCert = FindSignerCertificate(signer, certs, stores);
    tsaCertCarried = std::any_of(certs.begin(), certs.end(),
                                 [this](const X509Ptr& cert) { return cert == tsaCert; });
  }
  bool Decoded() const { return info != nullptr && signer != nullptr; }

  std::string SignatureAlgorithmOid() const {
    X509_ALGOR* algorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, nullptr, &algorithm);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    return oid ? OidText(oid) : std::string();
  }

  const ASN1_OBJECT* ImprintOid() const {
    const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(info.get()));
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    return oid;
  }

  const ASN1_OCTET_STRING* Imprint() const {
    return TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(info.get()));
  }

  std::optional<std::tm> GenTime() const { return ToUtc(TS_TST_INFO_get_time(info.get())); }

  // The authority's signature over the TSTInfo, and the signing-certificate
  // attribute that binds it to the certificate used. Only a signature or
  // digest that was computed and disagreed makes it differ.
  TokenSignature CheckSignature() const {
    if (!tsaCert) return NotCheckedBecause(u"TSA certificate not found");
    if (std::u16string why = WhyNotCheckable(signer, tsaCert.get()); !why.empty())
      return NotCheckedBecause(std::move(why));
    ERR_clear_error();
    STACK_OF(X509)* signerCerts = sk_X509_new_null();
    const bool pushed = signerCerts && sk_X509_push(signerCerts, tsaCert.get()) > 0;
    TokenSignature result;
    if (pushed && CMS_verify(cms.get(), signerCerts, nullptr, nullptr, nullptr,
                             CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1) {
      result = BindingOf(CheckSigningCertificateOf(signer, tsaCert.get(), certs, stores));
    } else {
      CheckFailure failure = TakeCheckFailure();
      result = failure.compared ? TokenSignature{TokenSignature::Differs, {}}
                                : NotCheckedBecause(std::move(failure.reason));
    }
    sk_X509_free(signerCerts);
    ERR_clear_error();
    return result;
  }

 private:
  void Decode(const std::uint8_t* der, std::size_t length) {
    const unsigned char* p = der;
    if (der && length > 0) cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(length)));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_id_smime_ct_TSTInfo)
      return Fail();
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    if (!content || !*content) return Fail();
    const unsigned char* q = ASN1_STRING_get0_data(*content);
    info.reset(d2i_TS_TST_INFO(nullptr, &q, ASN1_STRING_length(*content)));
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (!info || sk_CMS_SignerInfo_num(signers) < 1) return Fail();
    signer = sk_CMS_SignerInfo_value(signers, 0);
    certs = CarriedCertificates(cms.get());
    AddCarriedCrls(cms.get(), crls);
    ERR_clear_error();
  }

  void Fail() {
    error = ERR_peek_last_error();
    if (error == 0) error = ERR_PACK(ERR_LIB_CMS, 0, CMS_R_CONTENT_TYPE_NOT_SIGNED_DATA);
    info.reset();
    signer = nullptr;
    ERR_clear_error();
  }
};

// What the PKI core's refusal of a token says of its signature. Only a
// signature, or a content digest, that was computed and disagreed makes it
// differ; a missing or mismatched signing-certificate attribute, a purpose
// that is not time-stamping and a token it cannot read leave it unchecked,
// with the texts of the OpenSSL path.
TokenSignature PkiCoreRefusal(int step, int signedDataStep) {
  constexpr int kContentDigestDiffers = 19;
  constexpr int kSigningCertificateUnreadable[] = {20, 21, 24};
  constexpr int kNoSigningCertificate = 17;
  constexpr int kNotForTimeStamping[] = {15, 16};
  if (step == 3) {
    if (signedDataStep == PkiRFC3852SignedDataProcess::kSignatureInvalid ||
        signedDataStep == kContentDigestDiffers)
      return {TokenSignature::Differs, {}};
    for (const int unreadable : kSigningCertificateUnreadable)
      if (signedDataStep == unreadable) return NotCheckedBecause(kSigningCertificateDiffers);
    if (signedDataStep == PkiRFC3852SignedDataProcess::kNoSignerCertificate)
      return NotCheckedBecause(u"TSA certificate not found");
  }
  if (step == kNoSigningCertificate) return NotCheckedBecause(kNoSigningCertificateAttribute);
  for (const int purpose : kNotForTimeStamping)
    if (step == purpose) return NotCheckedBecause(u"Certificate not valid for this usage");
  char text[96];
  if (step == 3)
    std::snprintf(text, sizeof text, "Signature could not be checked (time-stamp token step 3.%d)",
                  signedDataStep);
  else
    std::snprintf(text, sizeof text, "Signature could not be checked (time-stamp token step %d)",
                  step);
  return NotCheckedBecause(Widen(text));
}

// The PKI core's check of the token: its one signer verified (ML-DSA-87
// among the algorithms), the signing-certificate binding and the authority's
// purpose, by the same certificate OpenSSL found. The PKI core reads the
// authority's certificate from the token alone.
TokenSignature PkiCoreSignature(const std::uint8_t* der, std::size_t length,
                                const TimeStampToken& token) {
  if (!token.tsaCert) return NotCheckedBecause(u"TSA certificate not found");
  if (!token.tsaCertCarried) return NotCheckedBecause(u"TSA certificate not carried in the token");
  if (length > static_cast<std::size_t>(INT32_MAX))
    return NotCheckedBecause(u"Signature could not be checked (token too long)");
  BString bytes;
  bytes.assign(reinterpret_cast<const char*>(der), static_cast<int>(length));
  PkiRFC3161ResProcess process;
  if (const int step = process.parseTimeStampToken(bytes); step != 0)
    return PkiCoreRefusal(step, process.m_nSignedDataStep);
  const BString& used = process.getTSACert();
  unsigned char* expected = nullptr;
  const int expectedLength = i2d_X509(token.tsaCert.get(), &expected);
  const bool same = expectedLength > 0 && used.m_nLength == expectedLength &&
                    std::equal(expected, expected + expectedLength,
                               reinterpret_cast<const unsigned char*>(used.m_pData));
  OPENSSL_free(expected);
  if (!same)
    return NotCheckedBecause(u"Signature could not be checked (another certificate was used)");
  return {TokenSignature::Holds, {}};
}

// What the token's imprint says of the signed bytes. Refused: its digest
// cannot vouch for them (MD5, whose collisions let one imprint stand for
// other bytes, or a digest this library does not have), and it does not
// show them altered either.
enum class Imprint { Matches, Differs, Refused };

// The digest that recomputes a refused imprint, to tell altered bytes apart.
const EVP_MD* RefusedDigest(const ASN1_OBJECT* oid) {
  return OBJ_obj2nid(oid) == NID_md5 ? EVP_md5() : nullptr;
}

// The name of a refused imprint algorithm in the unsupported-algorithm text.
std::string RefusedName(const ASN1_OBJECT* oid) {
  return OBJ_obj2nid(oid) == NID_md5 ? "MD5" : OidText(oid);
}

// Compares the token's imprint with the digest of the bytes, both shown.
Imprint CheckImprint(const TimeStampToken& token, const VerifyRequest& request, VerifyResult& r) {
  const ASN1_OCTET_STRING* imprint = token.Imprint();
  if (!imprint || !request.signedData || request.signedDataLength == 0) return Imprint::Differs;
  const DigestPtr digest = FetchDigest(token.ImprintOid());
  const EVP_MD* used = digest ? digest.get() : RefusedDigest(token.ImprintOid());
  const Bytes computed =
      used ? DigestOf(used, request.signedData, request.signedDataLength) : Bytes();
  const auto* imprintBytes = ASN1_STRING_get0_data(imprint);
  const auto imprintLength = static_cast<std::size_t>(ASN1_STRING_length(imprint));
  r.tokenImprint = SpacedHex(imprintBytes, imprintLength);
  r.computedDigest = SpacedHex(computed.data(), computed.size());
  const bool same = !computed.empty() && computed.size() == imprintLength &&
                    std::equal(computed.begin(), computed.end(), imprintBytes);
  if (!digest) return computed.empty() || same ? Imprint::Refused : Imprint::Differs;
  return same ? Imprint::Matches : Imprint::Differs;
}

// An authority's certificate serves time-stamps only when time-stamping is
// its one extended key usage, marked critical, and its key usage (where it
// has one) lets its key sign.
bool ServesTimeStamps(X509* cert) {
  if (!KeyUsageAllowsSigning(cert)) return false;
  const int index = X509_get_ext_by_NID(cert, NID_ext_key_usage, -1);
  if (index < 0 || !X509_EXTENSION_get_critical(X509_get_ext(cert, index))) return false;
  auto* usages =
      static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
  const bool only = usages && sk_ASN1_OBJECT_num(usages) == 1 &&
                    OBJ_obj2nid(sk_ASN1_OBJECT_value(usages, 0)) == NID_time_stamp;
  EXTENDED_KEY_USAGE_free(usages);
  return only;
}

// Whether a revocation of the authority's certificate voids a token made at
// genTime (RFC 3161 section 4). An authority retired without a compromise
// of its key is revoked as unspecified, affiliationChanged, superseded or
// cessationOfOperation, and the tokens it made before the revocation stay
// valid; so they do before an earlier invalidity date the entry gives. Any
// other reason (keyCompromise, its CA's compromise, a hold, ...), no reason
// at all, or a date that cannot be read voids every token of the key.
bool RevocationVoidsToken(const RevocationEntry& revoked, const std::optional<std::tm>& genTime) {
  switch (revoked.reason) {
    case CRL_REASON_UNSPECIFIED:
    case CRL_REASON_AFFILIATION_CHANGED:
    case CRL_REASON_SUPERSEDED:
    case CRL_REASON_CESSATION_OF_OPERATION:
      break;
    default:
      return true;
  }
  if (!genTime || !revoked.date) return true;
  const auto seconds = [](std::tm fields) { return timegm(&fields); };
  std::time_t cutoff = seconds(*revoked.date);
  if (revoked.invalidity) cutoff = std::min(cutoff, seconds(*revoked.invalidity));
  return seconds(*genTime) >= cutoff;
}

// The name of a reason that leaves earlier tokens valid.
const char16_t* RetirementName(int reason) {
  switch (reason) {
    case CRL_REASON_AFFILIATION_CHANGED:
      return u"affiliationChanged";
    case CRL_REASON_SUPERSEDED:
      return u"superseded";
    case CRL_REASON_CESSATION_OF_OPERATION:
      return u"cessationOfOperation";
    default:
      return u"unspecified";
  }
}

// What the authority's revocation means for the token: whether it voids it,
// and the text that says so, or that says the authority was revoked after it.
struct AuthorityRevocation {
  int crlStatus = -1;  // as ChainCrlStatus gives it
  bool voids = false;
  std::u16string text;       // empty when its certificate is not revoked
  std::u16string unchecked;  // the first level no CRL decided, when crlStatus is -1
};

// The revocation of a trusted authority's chain (as its trust was
// validated, anchor last; the TSA chain shows it), judged for the token:
// every certificate but the anchor, each revocation by its reason and date.
// The first that voids the token decides; else the first revocation after
// the token is told. carried: the certificates that came with the token.
AuthorityRevocation CheckAuthorityRevocation(const CrlStore& crls, const TimeStampToken& token,
                                             const CertList& chain, const CertList& carried,
                                             CrlWaitBudget& budget, std::size_t laterUrls,
                                             VerifyResult& r) {
  const std::optional<std::tm> genTime = token.GenTime();
  const RevocableChain revocable{chain, &carried, token.stores, r.tsaChain, r.tsaChainCount, true};
  const ChainRevocation found = CheckChainRevocation(
      crls, revocable, budget, laterUrls,
      [&](const LevelRevocation& level) { return RevocationVoidsToken(level.entry, genTime); });
  if (const LevelRevocation* voiding = found.Decisive())
    return {1, true, LevelName(voiding->level, u"TSA certificate") + u": " + voiding->text, {}};
  if (found.revoked.empty())
    return {found.crlStatus, false, {}, found.UncheckedText(u"TSA certificate")};
  // Only a listing that does not void has a date.
  const LevelRevocation& retired = found.revoked.front();
  return {1,
          false,
          LevelName(retired.level, u"TSA certificate") + u" revoked after the time-stamp (" +
              RetirementName(retired.entry.reason) + u", " + FormatUtcTime(*retired.entry.date) +
              u" UTC)",
          {}};
}

// Why the token's authority is not trusted for time-stamps (its chain over
// the intermediates, then its purpose, as the PKI core's token check asks);
// empty when it is, with the chain validated (anchor last).
std::u16string TrustAuthority(const TimeStampToken& token, const CertList& intermediates,
                              CertList& chain) {
  chain.clear();
  X509* tsa = token.tsaCert.get();
  if (!tsa) return u"TSA certificate not found";
  std::u16string chainText;
  const bool trusted = CheckCertificateChain(tsa, &intermediates, chainText, &token.stores, &chain);
  // A chain whose keys OpenSSL does not have (ML-DSA-87) is left to the PKI core.
  const bool trustedByPkiCore = !trusted && !X509_get0_pubkey(tsa) &&
                                CheckPkiCoreChain(tsa, intermediates, token.stores, chain);
  ERR_clear_error();
  std::u16string untrusted;
  if (!trusted && !trustedByPkiCore)
    untrusted = chainText.empty() ? u"Certificate chain verification failed" : chainText;
  else if (!ServesTimeStamps(tsa))
    untrusted = u"Certificate not valid for this usage";
  if (!untrusted.empty()) chain.clear();
  return untrusted;
}

// What the authority's check found: why it is not trusted (empty when it
// is), and what its revocation means for the token.
struct AuthorityFindings {
  std::u16string untrusted;
  AuthorityRevocation revocation;
};

// Trust of the authority and, once trusted, its chain's revocation. CRLs are
// fetched only for a chain that is trusted.
AuthorityFindings CheckAuthority(const CrlStore& crls, const TimeStampToken& token,
                                 std::u16string untrusted, const CertList& chain, VerifyResult& r) {
  r.trust = -1;
  r.crlStatus = -1;
  if (!untrusted.empty()) return {std::move(untrusted), {}};
  r.trust = 0;
  // One wait for the CRL downloads of every level.
  CrlWaitBudget budget;
  AuthorityFindings findings{
      {}, CheckAuthorityRevocation(crls, token, chain, token.certs, budget, 0, r)};
  r.crlStatus = findings.revocation.crlStatus;
  r.crlNote = findings.revocation.unchecked;
  if (findings.revocation.voids) r.trust = 1;
  return findings;
}

// The authority's name and chain: the validated one when it is trusted,
// else its certificate and the issuers found above it.
void ShowAuthority(const TimeStampToken& token, const CertList& chain, VerifyResult& r) {
  if (!token.tsaCert) return;
  r.tsaName = GetSimpleDisplayName(X509_get_subject_name(token.tsaCert.get()));
  if (chain.empty())
    BuildTsaChain(token.tsaCert.get(), &token.certs, token.stores, r);
  else
    AppendChain(r.tsaChain, r.tsaChainCount, chain, &CertChainEntry::isTsaCert);
}

// A signature or imprint that was compared and differs decides first; then
// a revocation of the authority that voids the token invalidates; a
// signature that could not be checked, an imprint that cannot vouch for the
// bytes and an untrusted authority leave it undecided, each with its reason.
void DecideOutcome(VerifyResult& r, const TokenSignature& signature, Imprint imprint,
                   const std::string& refusedName, const AuthorityFindings& authority) {
  const bool signatureDiffers = signature.state == TokenSignature::Differs;
  const bool notChecked = signature.state == TokenSignature::NotChecked;
  r.integrity = signatureDiffers || imprint == Imprint::Differs ? kIntegrityMismatch
                : notChecked || imprint == Imprint::Refused     ? kIntegrityNotChecked
                                                                : kIntegrityIntact;
  r.code = VerifyCode::NotJudged;
  if (r.integrity == kIntegrityMismatch) {
    r.code = VerifyCode::Invalid;
    r.reason = signatureDiffers ? u"Signature verification failed"
                                : u"messageImprint mismatch (document modified)";
  } else if (authority.revocation.voids) {
    r.code = VerifyCode::Invalid;
    r.reason = authority.revocation.text;
  } else if (notChecked) {
    r.reason = signature.reason;
  } else if (imprint == Imprint::Refused) {
    r.reason = Unsupported(refusedName);
  } else if (r.trust != 0) {
    r.reason = authority.untrusted;
  } else {
    r.code = VerifyCode::Valid;
    r.reason = authority.revocation.text;  // an authority revoked after the token says so
  }
}

}  // namespace

std::optional<std::size_t> TokenLength(const std::uint8_t* contents, std::size_t length) {
  if (!contents || length < 2 || contents[0] != 0x30) return std::nullopt;
  // Authorities built on BouncyCastle answer in BER, the outer SEQUENCE
  // among others with an indefinite length, and PDF writers store the answer
  // as it came.
  BerCursor cursor(contents, length);
  BerCursor::Element token;
  if (cursor.readElement(token) != BerCursor::Frame::Ok) return std::nullopt;
  constexpr std::size_t kMaxHeader = 2 + 4;  // the tag, the first length octet, 4 more at most
  if (token.headerLength > kMaxHeader) return std::nullopt;
  if ((token.longFormLength || token.indefinite) && token.contentsLength == 0) return std::nullopt;
  return cursor.offset();
}

namespace {

enum class SignatureCheck { Choose, OpenSsl, PkiCore };

void VerifyTimeStampToken(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request,
                          SignatureCheck check) {
  VerifyResult r;
  r.hasTimeStamp = 1;
  r.isDocTimeStamp = 1;
  const std::optional<std::size_t> length = TokenLength(request.contents, request.contentsLength);
  // The user's stores, read once for the authority's certificate, the chain
  // shown and the trust checked.
  const CertificateStores stores = CertificateStores::Open();
  const TimeStampToken token(request.contents, length.value_or(0), stores);
  if (!length || !token.Decoded()) {
    r.signingTime = PdfDateText(request.signingTime);
    // Nothing was read to check the bytes with: not judged, as an undecodable
    // CMS signature.
    r.integrity = kIntegrityNotChecked;
    r.trust = -1;
    r.code = VerifyCode::NotJudged;
    r.reason = DecodeFailure(length ? token.error : ERR_PACK(ERR_LIB_ASN1, 0, ASN1_R_WRONG_TAG));
    CopyVerifyResult(result, r);
    return;
  }
  crlStore.AddAll(token.crls);
  r.hashAlgorithm = ImprintAlgorithmName(token.ImprintOid());
  if (const std::optional<std::tm> genTime = token.GenTime())
    r.timeStampTime = FormatUtcLocalTime(*genTime);
  // The authority's time is the time of signing; /M is the signer's own claim.
  r.signingTime = r.timeStampTime.empty() ? PdfDateText(request.signingTime) : r.timeStampTime;
  CertList chain;
  std::u16string untrusted = TrustAuthority(token, token.certs, chain);
  ShowAuthority(token, chain, r);
  r.signerName = r.tsaName;

  // OpenSSL 3.0 has no ML-DSA: those tokens are checked by the PKI core.
  if (check == SignatureCheck::Choose)
    check = token.SignatureAlgorithmOid() == kMlDsa87Oid ? SignatureCheck::PkiCore
                                                         : SignatureCheck::OpenSsl;
  const TokenSignature signature = check == SignatureCheck::PkiCore
                                       ? PkiCoreSignature(request.contents, *length, token)
                                       : token.CheckSignature();
  const Imprint imprint = CheckImprint(token, request, r);
  const AuthorityFindings authority =
      CheckAuthority(crlStore, token, std::move(untrusted), chain, r);
  DecideOutcome(r, signature, imprint, RefusedName(token.ImprintOid()), authority);
  CopyVerifyResult(result, r);
}

}  // namespace

void VerifyDocTimeStamp(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request) {
  VerifyTimeStampToken(crlStore, result, request, SignatureCheck::Choose);
}

void VerifyDocTimeStampToken(CrlStore& crlStore, VerifyResult& result,
                             const VerifyRequest& request) {
  VerifyTimeStampToken(crlStore, result, request, SignatureCheck::PkiCore);
}

namespace {

// Why a signature's time-stamp token gives no time; empty when it holds.
// Only a token that was checked against this signature's value and differs
// reads as not belonging to it.
std::u16string SignatureTimeStampFault(const TimeStampToken& token,
                                       const ASN1_OCTET_STRING* signature) {
  if (!token.Decoded()) return u"Time-stamp token could not be decoded";
  const TokenSignature checked = token.CheckSignature();
  if (checked.state == TokenSignature::Differs) return u"Time-stamp signature verification failed";
  VerifyRequest imprinted{};
  imprinted.signedData = ASN1_STRING_get0_data(signature);
  imprinted.signedDataLength = static_cast<std::uint32_t>(ASN1_STRING_length(signature));
  VerifyResult scratch;
  const Imprint imprint = CheckImprint(token, imprinted, scratch);
  if (imprint == Imprint::Differs) return u"Time-stamp token is not for this signature";
  if (checked.state == TokenSignature::NotChecked)
    return u"Time-stamp not checked: " + checked.reason;
  if (imprint == Imprint::Refused)
    return u"Time-stamp not checked: " + Unsupported(RefusedName(token.ImprintOid()));
  return {};
}

}  // namespace

// What a signer's time-stamp check keeps for its authority's revocation: the
// token that gave a time, the certificates that may complete its chain and
// the authority's chain, trusted for time-stamps.
struct SignatureTimeStamp::Authority {
  TimeStampToken token;
  CertList intermediates;  // the token's certificates, then the signature's
  CertList chain;          // anchor last

  Authority(const std::uint8_t* der, std::size_t length, const CertificateStores& stores)
      : token(der, length, stores) {}
};

SignatureTimeStamp::SignatureTimeStamp(CMS_SignerInfo* signer, const CertList& signatureCerts,
                                       const CertificateStores& stores, VerifyResult& result) {
  if (!signer) return;
  const int index = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
  if (index < 0) return;
  X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(signer, index);
  ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
  if (!value) return;
  result.hasTimeStamp = 1;
  // The attribute's token time-stamps the signer's signature value.
  const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
  if (!signature || ASN1_STRING_length(signature) <= 0) return;
  const bool sequence = value->type == V_ASN1_SEQUENCE;
  auto authority = std::make_unique<Authority>(
      sequence ? ASN1_STRING_get0_data(value->value.sequence) : nullptr,
      sequence ? static_cast<std::size_t>(ASN1_STRING_length(value->value.sequence)) : 0, stores);
  const TimeStampToken& token = authority->token;
  result.timeStampFault = SignatureTimeStampFault(token, signature);
  if (!result.timeStampFault.empty()) return;
  // Only an authority the user trusts for time-stamps gives a time: anyone
  // can sign a TSTInfo with any time, the signer with his own key too. The
  // signature's certificates may complete the authority's chain.
  for (const CertList* certs : {&token.certs, &signatureCerts})
    for (const X509Ptr& cert : *certs) authority->intermediates.push_back(UpRef(cert.get()));
  const std::u16string untrusted =
      TrustAuthority(token, authority->intermediates, authority->chain);
  ShowAuthority(token, authority->chain, result);
  if (!untrusted.empty()) {
    result.timeStampFault = u"Time-stamp not checked: " + untrusted;
    return;
  }
  if (const std::optional<std::tm> genTime = token.GenTime())
    result.timeStampTime = FormatUtcTime(*genTime);
  m_authority = std::move(authority);
}

SignatureTimeStamp::~SignatureTimeStamp() = default;

std::size_t SignatureTimeStamp::CrlUrlsToTry() const {
  return m_authority ? ChainCrlUrlsToTry(m_authority->chain) : 0;
}

void SignatureTimeStamp::CheckRevocation(const CrlStore& signatureCrls, CrlWaitBudget& budget,
                                         VerifyResult& result) {
  if (!m_authority) return;
  // The token's own CRLs first, then those the signature carries.
  CrlStore crls;
  crls.AddAll(m_authority->token.crls);
  crls.AddAll(signatureCrls);
  const AuthorityRevocation revocation = CheckAuthorityRevocation(
      crls, m_authority->token, m_authority->chain, m_authority->intermediates, budget, 0, result);
  if (!revocation.voids) return;
  result.timeStampTime.clear();
  result.timeStampFault = u"Time-stamp invalid: " + revocation.text;
}

}  // namespace ovidex
