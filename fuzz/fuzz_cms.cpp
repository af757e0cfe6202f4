// Fuzz target for the CMS and time-stamp decoders and the key structures:
// the input as a ContentInfo, a SignedData (every certificate choice, signer,
// attribute and re-encoded set walked), a TSTInfo and as key material. Any
// input must decode or fail cleanly, and a re-encoded set decodes again to
// the same number of elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ASN1Module/ASN1Attribute.h"
#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1CertificateChoices.h"
#include "ASN1Module/ASN1Certificates.h"
#include "ASN1Module/ASN1DHPublicKey.h"
#include "ASN1Module/ASN1DSAPublicKey.h"
#include "ASN1Module/ASN1ESSCertID.h"
#include "ASN1Module/ASN1KCDSAParameters.h"
#include "ASN1Module/ASN1RSAPublicKey.h"
#include "ASN1Module/ASN1RSASSA_PSS_params.h"
#include "ASN1Module/ASN1SignedData.h"
#include "ASN1Module/ASN1SignerInfo.h"
#include "ASN1Module/ASN1SigningCertificate.h"
#include "ASN1Module/ASN1TSTInfo.h"
#include "ASN1Module/ASN1ecpkParameters.h"

namespace {

// An abort is what the fuzzer records as a crash, so a broken property becomes a finding.
void check(bool condition) {
  if (!condition) std::abort();
}

// Re-encodes a decoded set and decodes the result into a fresh object.
template <typename Set>
void checkReencoding(Set& set) {
  const BString der(set.makeX680Object());
  // A positive error code after encoding means there is no DER to decode again, so the round trip
  // is skipped.
  if (set.m_nErrorCode > 0) return;
  Set again;
  // The re-encoded bytes must decode and keep the element count; for example, a set of three
  // attributes must come back as three.
  check(again.parseX680Object(der) == 0);
  check(again.m_SET.m_nComponentCount == set.m_SET.m_nComponentCount);
}

void exerciseTstInfo(const BString& der) {
  ASN1TSTInfo tst;
  if (tst.parseX680Object(der) != 0) return;
  tst.m_messageImprint.getHashAlgorithm();
  tst.m_messageImprint.getHashedMessage();
  tst.m_policy.getOID();
  // The TSA name is optional and is read only when its presence bit is set.
  if (tst.m_ucPresence & ASN1TSTInfo::kTsaPresent) tst.m_tsa.getDNformDirectoryName();
  for (int i = 0; i < tst.m_extensions.m_SEQ.m_nComponentCount; ++i) tst.m_extensions.get(i);
}

// Each attribute value is tried as a SigningCertificate; values of other types fail the parse and
// return here.
void exerciseAttributeValue(const BString& value) {
  ASN1SigningCertificate signing;
  if (signing.parseX680Object(value) != 0) return;
  for (int i = 0; i < signing.m_essCertID.m_nComponentCount; ++i) {
    ASN1ESSCertID certId;
    if (certId.parseX680Object(BString(signing.m_essCertID.getComponent(i))) != 0) continue;
    // Any ESSCertID that decodes must carry a hash of exactly kCertHashLength bytes, or the run
    // aborts.
    check(certId.getCertHash().m_nLength == ASN1ESSCertID::kCertHashLength);
    ASN1GeneralNames& issuer = certId.m_issuerSerial.m_issuer;
    for (int n = 0; n < issuer.m_SEQ.m_nComponentCount; ++n) {
      ASN1GeneralName name;
      if (name.parseX680Object(BString(issuer.get(n))) == 0) name.getDNformDirectoryName();
    }
  }
}

void exerciseAttributes(ASN1Attributes& attributes) {
  checkReencoding(attributes);
  for (int i = 0; i < attributes.m_SET.m_nComponentCount; ++i) {
    ASN1Attribute attribute;
    // An element that fails to decode is skipped, and the rest of the set is still walked.
    if (attribute.parseX680Object(BString(attributes.get(i))) != 0) continue;
    attribute.getAttrType();
    for (int v = 0; v < attribute.m_attrValues.m_nComponentCount; ++v) {
      exerciseAttributeValue(BString(attribute.m_attrValues.getComponent(v)));
    }
  }
}

void exerciseSignerInfo(const BString& der) {
  // The constructor decodes, and a failure shows up in m_nErrorCode rather than in a return value.
  ASN1SignerInfo signer(der);
  if (signer.m_nErrorCode > 0) return;
  // A serial number exists only for the issuer-and-serial identifier, so the other choice skips
  // it.
  if (signer.m_sid.m_ucBitMask == ASN1SignerIdentifier::kIssuerAndSerialNumber) {
    signer.m_sid.m_issuerAndSerialNumber.getSerialNumber();
  }
  signer.m_digestAlgorithm.getAlgorithm();
  signer.m_signatureAlgorithm.makeX680Object();
  ASN1RSASSA_PSS_params pss;
  // The signature algorithm's parameters are tried as PSS parameters whatever the algorithm is;
  // the result is ignored, so a failed parse is not a finding.
  pss.parseX680Object(signer.m_signatureAlgorithm.m_parameters);
  exerciseAttributes(signer.m_signedAttrs);
  exerciseAttributes(signer.m_unsignedAttrs);
}

void exerciseSignedData(const BString& der) {
  ASN1SignedData sd;
  if (sd.parseX680Object(der) != 0) return;
  // All four sets are round-tripped before any element is walked.
  checkReencoding(sd.m_digestAlgorithms);
  checkReencoding(sd.m_certificates);
  checkReencoding(sd.m_crls);
  checkReencoding(sd.m_signerInfos);
  for (int i = 0; i < sd.m_certificates.m_SET.m_nComponentCount; ++i) {
    ASN1CertificateChoices choice;
    if (choice.parseX680Object(BString(sd.m_certificates.getCertificateChoices(i))) != 0) continue;
    ASN1Certificate cert;
    // Only the plain-certificate choice is decoded further; the other choices stop after the
    // choice parse.
    if (choice.m_ucBitMask == ASN1CertificateChoices::kCertificate) {
      cert.parseX680Object(choice.m_bstrChoice);
    }
  }
  for (int i = 0; i < sd.m_crls.m_SET.m_nComponentCount; ++i) {
    sd.m_crls.getCertificateRevocationList(i);
  }
  for (int i = 0; i <= sd.m_signerInfos.m_SET.m_nComponentCount; ++i) {
    exerciseSignerInfo(BString(sd.m_signerInfos.getSignerInfo(i)));
  }
  // The content is read only when the content form is encapsulated and its eContent bit is set.
  if (sd.m_ucContentForm == ASN1SignedData::kEncapsulatedContentInfo &&
      (sd.m_encapContentInfo.m_ucPresence & ASN1EncapsulatedContentInfo::kEContentPresent)) {
    sd.m_encapContentInfo.getContentType();
    // The encapsulated content is read as a TSTInfo, which reaches time-stamp tokens through
    // SignedData.
    exerciseTstInfo(sd.m_encapContentInfo.m_eContent.getValue());
  }
}

// The same bytes go to each key and parameter decoder in turn, and a decoder that fails does not
// stop the next.
void exerciseKeys(const BString& der) {
  ASN1RSAPublicKey rsa;
  if (rsa.parseX680Object(der) == 0) {
    rsa.getModulus();
    rsa.makeX680Object();
  }
  ASN1DSAPublicKey dsa;
  // The DSA parameters and key are both read from the same bytes, and the key is encoded only when
  // both reads succeed.
  if (dsa.setParam(der) == 0 && dsa.setKey(der) == 0) dsa.makeX680Object();
  ASN1DHPublicKey dh;
  if (dh.setParam(der) == 0) dh.makeX680Object();
  ASN1KCDSAParameters kcdsa;
  if (kcdsa.parseX680Object(der) == 0) {
    kcdsa.getOddPrime();
    kcdsa.makeX680Object();
  }
  ASN1ecpkParameters ec(der);
  if (ec.m_nErrorCode == 0 && ec.m_ucBitMask == ASN1ecpkParameters::kNamedCurve) {
    ec.getNamedCurve();
  }
  ASN1Certificates certs(der);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 1 << 20 bytes (1048576) are dropped, which keeps the int size passed to assign in
  // range.
  if (size > (1u << 20)) return 0;
  BString input;
  input.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));

  ASN1ContentInfo info;
  if (info.parseX680Object(input) == 0) {
    info.getContentType();
    // The content goes to the SignedData decoder whatever content type was read.
    if (info.m_ucPresence & ASN1ContentInfo::kContentPresent)
      exerciseSignedData(info.m_bstrContent);
  }
  // The raw input also goes to each decoder directly, so they are reached without a valid wrapper
  // around them.
  exerciseSignedData(input);
  exerciseSignerInfo(input);
  exerciseTstInfo(input);
  exerciseAttributeValue(input);
  exerciseKeys(input);
  return 0;
}
