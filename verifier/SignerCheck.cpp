#include "verifier/SignerCheck.h"

#include <openssl/cmserr.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/objects.h>

#include "verifier/CertText.h"

namespace ovidex {
namespace {

// Whether OpenSSL's CMS check verifies signatures of keys of this algorithm
// (a key algorithm NID). EdDSA and SM2 need a one-shot or identity-bound
// signature that the CMS check does not make: its failure would say nothing
// about the document.
bool CmsCheckableKeyType(int keyNid) {
  return keyNid == NID_rsaEncryption || keyNid == NID_rsassaPss ||
         keyNid == NID_X9_62_id_ecPublicKey || keyNid == NID_dsa;
}

// The key algorithm a signature algorithm names; a bare key algorithm (some
// signers write rsaEncryption there) names itself.
int LabelledKeyType(const ASN1_OBJECT* signatureOid) {
  const int signatureNid = OBJ_obj2nid(signatureOid);
  int keyNid = signatureNid;
  if (signatureNid != NID_undef) OBJ_find_sigid_algs(signatureNid, nullptr, &keyNid);
  return keyNid;
}

// The key algorithm NID of the certificate's key, id-ecPublicKey for every
// EC key; NID_undef when OpenSSL cannot load the key.
int CertificateKeyType(X509* cert) {
  EVP_PKEY* key = X509_get0_pubkey(cert);
  if (!key) {
    ERR_clear_error();
    return NID_undef;
  }
  const int keyType = EVP_PKEY_get_base_id(key);
  return keyType == EVP_PKEY_EC ? NID_X9_62_id_ecPublicKey : keyType;
}

// The OID of the certificate's key algorithm when it is not one the CMS check
// verifies (an SM2 key under id-ecPublicKey included); empty when it is.
std::string UncheckableKey(X509* cert) {
  const int keyNid = CertificateKeyType(cert);
  if (CmsCheckableKeyType(keyNid)) return {};
  if (keyNid == NID_undef) {
    ASN1_OBJECT* keyOid = nullptr;
    X509_PUBKEY_get0_param(&keyOid, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(cert));
    return OidText(keyOid);
  }
  const std::string oid = OidText(OBJ_nid2obj(keyNid));
  const char* name = EVP_PKEY_get0_type_name(X509_get0_pubkey(cert));
  return !oid.empty() ? oid : name ? name : "unknown key";
}

// The family of a checkable key type: PKCS #1 and PSS keys are both RSA.
const char* KeyFamily(int keyNid) {
  switch (keyNid) {
    case NID_rsaEncryption:
    case NID_rsassaPss:
      return "RSA";
    case NID_X9_62_id_ecPublicKey:
      return "EC";
    case NID_dsa:
      return "DSA";
    default:
      return "";
  }
}

std::string AlgorithmName(const ASN1_OBJECT* oid) {
  const char* name = OBJ_nid2ln(OBJ_obj2nid(oid));
  return name ? name : OidText(oid);
}

}  // namespace

// MD5 is refused: its collisions let one signature stand for other content.
// A signature algorithm of another key family than the certificate's key is
// a malformed signer, not a sign of alteration.
std::u16string WhyNotCheckable(CMS_SignerInfo* signer, X509* cert) {
  X509_ALGOR* digestAlgorithm = nullptr;
  X509_ALGOR* signatureAlgorithm = nullptr;
  CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, &signatureAlgorithm);
  const ASN1_OBJECT* digestOid = nullptr;
  const ASN1_OBJECT* signatureOid = nullptr;
  X509_ALGOR_get0(&digestOid, nullptr, nullptr, digestAlgorithm);
  X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signatureAlgorithm);
  int digestNid = 0;
  const int signatureNid = OBJ_obj2nid(signatureOid);
  if (signatureNid != NID_undef) OBJ_find_sigid_algs(signatureNid, &digestNid, nullptr);
  if (OBJ_obj2nid(digestOid) == NID_md5 || digestNid == NID_md5) return Unsupported("MD5");
  const int labelledKey = LabelledKeyType(signatureOid);
  if (signatureNid == NID_undef || !CmsCheckableKeyType(labelledKey))
    return Unsupported(OidText(signatureOid));
  if (std::string oid = UncheckableKey(cert); !oid.empty()) return Unsupported(oid);
  const std::string family = KeyFamily(CertificateKeyType(cert));
  if (family != KeyFamily(labelledKey))
    return Widen("Signature algorithm does not match the signer's key (" +
                 AlgorithmName(signatureOid) + ", " + family + " key)");
  if (!FetchDigest(digestOid)) return Unsupported(OidText(digestOid));
  return {};
}

SigningCertificate CheckSigningCertificate(CMS_SignerInfo* signer, const CertList& chain) {
  const auto attribute = [signer](int nid) -> const ASN1_STRING* {
    return static_cast<const ASN1_STRING*>(
        CMS_signed_get0_data_by_OBJ(signer, OBJ_nid2obj(nid), -3, V_ASN1_SEQUENCE));
  };
  const ASN1_STRING* v1 = attribute(NID_id_smime_aa_signingCertificate);
  const ASN1_STRING* v2 = attribute(NID_id_smime_aa_signingCertificateV2);
  ERR_clear_error();
  if (!v1 && !v2) return SigningCertificate::Missing;
  const unsigned char* p1 = v1 ? ASN1_STRING_get0_data(v1) : nullptr;
  const unsigned char* p2 = v2 ? ASN1_STRING_get0_data(v2) : nullptr;
  using V1Ptr = std::unique_ptr<ESS_SIGNING_CERT, OpenSslFree<ESS_SIGNING_CERT_free>>;
  using V2Ptr = std::unique_ptr<ESS_SIGNING_CERT_V2, OpenSslFree<ESS_SIGNING_CERT_V2_free>>;
  const V1Ptr ss(p1 ? d2i_ESS_SIGNING_CERT(nullptr, &p1, ASN1_STRING_length(v1)) : nullptr);
  const V2Ptr ssv2(p2 ? d2i_ESS_SIGNING_CERT_V2(nullptr, &p2, ASN1_STRING_length(v2)) : nullptr);
  STACK_OF(X509)* certs = sk_X509_new_null();
  bool listed = certs != nullptr && (v1 == nullptr) == (ss == nullptr) &&
                (v2 == nullptr) == (ssv2 == nullptr);
  for (const X509Ptr& cert : chain) listed = listed && sk_X509_push(certs, cert.get()) > 0;
  listed = listed && OSSL_ESS_check_signing_certs(ss.get(), ssv2.get(), certs, 1) > 0;
  sk_X509_free(certs);
  ERR_clear_error();
  return listed ? SigningCertificate::Matches : SigningCertificate::Differs;
}

std::u16string Unsupported(const std::string& algorithm) {
  return Widen("Unsupported signature algorithm (" + algorithm + ")");
}

CheckFailure TakeCheckFailure() {
  CheckFailure failure;
  std::string firstReason;
  while (const unsigned long error = ERR_get_error()) {
    if (ERR_GET_LIB(error) == ERR_LIB_CMS && ERR_GET_REASON(error) == CMS_R_VERIFICATION_FAILURE)
      failure.compared = true;
    const char* text = ERR_reason_error_string(error);
    if (firstReason.empty() && text) firstReason = text;
  }
  if (!failure.compared)
    failure.reason =
        Widen("Signature could not be checked (" +
              (firstReason.empty() ? std::string("unknown error") : firstReason) + ")");
  return failure;
}

}  // namespace ovidex
