#include "verifier/VerifyPipeline.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <string_view>

#include "verifier/CertChain.h"
#include "verifier/CertText.h"
#include "verifier/CertificateStores.h"
#include "verifier/ChainRevocation.h"
#include "verifier/CrlChecker.h"
#include "verifier/DocTimeStamp.h"
#include "verifier/SignerCheck.h"
#include "verifier/TrustedStore.h"

namespace ovidex {
namespace {

bool EqualsIgnoringCase(const char16_t* text, std::u16string_view expected) {
  if (!text) return false;
  size_t i = 0;
  for (; text[i] && i < expected.size(); ++i) {
    char16_t a = text[i], b = expected[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
    if (a != b) return false;
  }
  return text[i] == 0 && i == expected.size();
}

// Frees the BIO chain that CMS_dataInit built in front of the content.
void FreeChainUpTo(BIO* chain, BIO* content) {
  while (chain && chain != content) {
    BIO* next = BIO_pop(chain);
    BIO_free(chain);
    chain = next;
  }
}

// Verifies the signer's signature over the signed bytes with its certificate.
// False either way when it does not hold; notChecked then says why when the
// check stopped before any signature or digest was compared.
bool SignedBytesIntact(CMS_ContentInfo* cms, CMS_SignerInfo* signer, X509* cert,
                       const VerifyRequest& request, std::u16string& notChecked) {
  if (!request.signedData || request.signedDataLength == 0) return false;
  ERR_clear_error();
  const auto failed = [&notChecked] {
    notChecked = TakeCheckFailure().reason;
    return false;
  };
  CMS_SignerInfo_set1_signer_cert(signer, cert);
  if (CMS_signed_get_attr_count(signer) > 0 && CMS_SignerInfo_verify(signer) != 1) return failed();
  // The signed bytes are written through the digest chain into a sink rather
  // than read from a memory BIO: BIO_new_mem_buf takes an int length, and a
  // range past 2 GiB would turn negative there and be measured as a C string.
  BioPtr sink(BIO_new(BIO_s_null()));
  BIO* chain = sink ? CMS_dataInit(cms, sink.get()) : nullptr;
  bool intact = false;
  if (chain) {
    constexpr std::uint32_t kPiece = 1u << 20;
    bool written = true;
    for (std::uint32_t done = 0; written && done < request.signedDataLength;) {
      const std::uint32_t piece = std::min(kPiece, request.signedDataLength - done);
      written = BIO_write(chain, request.signedData + done, static_cast<int>(piece)) ==
                static_cast<int>(piece);
      done += piece;
    }
    intact = written && CMS_SignerInfo_verify_content(signer, chain) == 1;
    FreeChainUpTo(chain, sink.get());
  }
  if (!intact) return failed();
  ERR_clear_error();
  return true;
}

std::u16string SigningTimeAttribute(CMS_SignerInfo* signer) {
  const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
  if (index < 0) return {};
  X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
  ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
  if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return {};
  const std::optional<std::tm> utc = ToUtc(value->value.asn1_string);
  return utc ? FormatUtcLocalTime(*utc) : std::u16string();
}

void FillSignerTexts(VerifyResult& result, const X509* cert) {
  result.signerName = GetCommonName(cert);
  if (result.signerName.empty())
    result.signerName = GetSimpleDisplayName(X509_get_subject_name(cert));
  result.validFrom = FormatUtcTime(X509_get0_notBefore(cert));
  result.validTo = FormatUtcTime(X509_get0_notAfter(cert));
  result.serialNumber = SerialNumberHex(cert);
}

// What the CMS check found, before the outcome is decided.
struct CmsFindings {
  std::u16string notCheckable;  // why the signed bytes could not be checked; empty when they were
  bool intact = false;
  bool trusted = false;
  std::u16string chainText;
  std::u16string revocationText;  // empty when nothing is revoked
  int crlStatus = -1;             // what the chain's CRLs said (ChainRevocation)
  std::u16string uncheckedText;   // the first level no CRL decided, when crlStatus is -1
};

// Revocation of every certificate of the signer's validated chain but its
// anchor (Signer certificate, then each CA certificate above it), whose
// downloads share the verification's wait with laterUrls of the signer's
// time-stamp authority. The revocation text names the level; empty when
// nothing is revoked.
void CheckSignerRevocation(const CrlStore& crlStore, const CertList& chain, const CertList& carried,
                           const CertificateStores& stores, VerifyResult& result,
                           CrlWaitBudget& budget, std::size_t laterUrls, CmsFindings& findings) {
  const RevocableChain revocable{
      chain, &carried, stores, result.signerChain, result.signerChainCount, false};
  const ChainRevocation found = CheckChainRevocation(crlStore, revocable, budget, laterUrls,
                                                     [](const LevelRevocation&) { return true; });
  findings.crlStatus = found.crlStatus;
  findings.uncheckedText = found.UncheckedText(u"Signer certificate");
  const LevelRevocation* revoked = found.Decisive();
  if (revoked)
    findings.revocationText =
        LevelName(revoked->level, u"Signer certificate") + u": " + revoked->text;
}

// Revocation decides first, then a signature that cannot be checked, then
// the signed bytes, then trust: altered bytes are reported whoever signed them.
void DecideOutcome(VerifyResult& r, const CmsFindings& f) {
  r.integrity = !f.notCheckable.empty() ? kIntegrityNotChecked
                : f.intact              ? kIntegrityIntact
                                        : kIntegrityMismatch;
  r.trust = f.trusted ? 0 : -1;
  r.crlStatus = f.trusted ? f.crlStatus : -1;
  if (f.trusted && !f.revocationText.empty()) {
    r.code = VerifyCode::Invalid;
    r.trust = 1;
    r.crlStatus = 1;
    r.reason = f.revocationText;
  } else if (!f.notCheckable.empty()) {
    r.code = VerifyCode::NotJudged;
    r.reason = f.notCheckable;
  } else if (!f.intact) {
    r.code = VerifyCode::Invalid;
    r.reason = u"Signature mismatch: document may have been altered";
  } else if (!f.trusted) {
    r.code = VerifyCode::NotJudged;
    r.reason = f.chainText.empty() ? u"Certificate chain verification failed" : f.chainText;
  } else {
    r.code = VerifyCode::Valid;
  }
  if (r.crlStatus == -1) r.crlNote = f.uncheckedText;
}

// Checks a detached CMS SignedData over the signed bytes.
void VerifyCmsSignature(CrlStore& crlStore, VerifyResult& result, const VerifyRequest& request) {
  VerifyResult r;
  r.isDocTimeStamp = 0;
  const unsigned char* der = request.contents;
  CmsPtr cms(der ? d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(request.contentsLength))
                 : nullptr);
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
    ERR_clear_error();
    r.code = VerifyCode::NotJudged;
    r.reason = u"CMS 메시지 업데이트 실패";
    CopyVerifyResult(result, r);
    return;
  }

  AddCarriedCrls(cms.get(), crlStore);
  const CertList messageStore = CarriedCertificates(cms.get());
  const CertificateStores stores = CertificateStores::Open();
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  CMS_SignerInfo* signer =
      sk_CMS_SignerInfo_num(signers) > 0 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
  const X509Ptr signerCert = FindSignerCertificate(signer, messageStore, stores);

  CmsFindings findings;
  if (signerCert) {
    findings.notCheckable = WhyNotCheckable(signer, signerCert.get());
    if (findings.notCheckable.empty())
      findings.intact =
          SignedBytesIntact(cms.get(), signer, signerCert.get(), request, findings.notCheckable);
    FillSignerTexts(r, signerCert.get());
  }
  if (signer) r.signingTime = SigningTimeAttribute(signer);
  if (r.signingTime.empty()) r.signingTime = PdfDateText(request.signingTime);
  SignatureTimeStamp timeStamp(signer, messageStore, stores, r);
  // One wait limit for every CRL download of the verification.
  CrlWaitBudget budget;

  if (!signerCert) {
    // Without its certificate a signature cannot be verified at all.
    r.code = VerifyCode::NotJudged;
    r.integrity = kIntegrityNotChecked;
    r.trust = -1;
    r.crlStatus = -1;
    r.reason = u"Signer certificate not found";
    timeStamp.CheckRevocation(crlStore, budget, r);
    CopyVerifyResult(result, r);
    return;
  }

  // The issuers shown and checked for revocation are those of the chain that
  // was validated, never certificates matched by name alone.
  CertList chain;
  findings.trusted =
      CheckCertificateChain(signerCert.get(), &messageStore, findings.chainText, &stores, &chain);
  if (findings.trusted) findings.trusted = CheckSignerUsage(signerCert.get(), findings.chainText);
  if (!findings.trusted) chain.clear();
  if (chain.empty()) chain.push_back(UpRef(signerCert.get()));
  AppendChain(r.signerChain, r.signerChainCount, chain, &CertChainEntry::isSignerCert);
  if (findings.trusted)
    CheckSignerRevocation(crlStore, chain, messageStore, stores, r, budget,
                          timeStamp.CrlUrlsToTry(), findings);
  timeStamp.CheckRevocation(crlStore, budget, r);
  DecideOutcome(r, findings);
  CopyVerifyResult(result, r);
}

}  // namespace

void VerifySignatureRequest(CrlStore& crlStore, VerifyResult& result,
                            const VerifyRequest& request) {
  if (!request.contents || request.contentsLength == 0) {
    VerifyResult empty;
    empty.code = VerifyCode::NotJudged;
    empty.reason = u"서명 데이터가 없습니다.";
    CopyVerifyResult(result, empty);
    return;
  }
  VerifyResult record;
  if (!request.subFilter || !EqualsIgnoringCase(request.subFilter, u"ETSI.RFC3161"))
    VerifyCmsSignature(crlStore, record, request);
  else
    VerifyDocTimeStamp(crlStore, record, request);
  CopyVerifyResult(result, record);
}

}  // namespace ovidex
