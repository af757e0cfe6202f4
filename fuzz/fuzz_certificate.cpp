// Fuzz target for the certificate decoder, the structure classes under it,
// the name text and both name comparisons. Any input must decode or fail
// cleanly; a name text always equals itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1Extension.h"
#include "ASN1Module/ASN1GeneralName.h"
#include "ASN1Module/ASN1NameCompare.h"
#include "ASN1Module/ASN1UtilDNSet.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void exerciseNames(ASN1RDNSequence& first, ASN1RDNSequence& second) {
  BString firstText, secondText;
  ASN1UtilDNSet::RDN2Str(first, firstText);
  ASN1UtilDNSet::RDN2Str(second, secondText);
  first.compare(second);
  second.compare(first);
  const int forward = CompareByName(firstText, secondText);
  const int backward = CompareByName(secondText, firstText);
  check(forward >= 0 && backward >= 0);
  if (firstText.m_nLength > 0) check(CompareByName(firstText, BString(firstText)) == 0);
}

void exerciseCertificate(const BString& input) {
  ASN1Certificate cert;
  if (cert.parseX680Object(input) != 0) return;
  ASN1TBSCertificate& tbs = cert.m_tbsCertificate;
  exerciseNames(tbs.m_issuer, tbs.m_subject);
  tbs.m_subjectPublicKeyInfo.makeX680Object();
  tbs.m_subjectPublicKeyInfo.getSubjectPublicKey();
  cert.m_signatureAlgorithm.getAlgorithm();
  tbs.getIssuerUniqueID();
  tbs.getSubjectUniqueID();
  for (int i = 0; i < tbs.m_extensions.m_SEQ.m_nComponentCount; ++i) {
    ASN1Extension ext;
    if (ext.parseX680Object(BString(tbs.m_extensions.get(i))) == 0) ext.getExtensionID();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  BString input;
  input.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
  exerciseCertificate(input);

  // The same bytes as a name, a general name and two name texts.
  ASN1RDNSequence name(input), other(input);
  if (name.m_nErrorCode == 0) exerciseNames(name, other);
  ASN1GeneralName general;
  if (general.parseX680Object(input) == 0) general.getDNformDirectoryName();
  BString left, right;
  left.assign(input.m_pData, static_cast<int>(size / 2));
  right.assign(input.m_pData == nullptr ? nullptr : input.m_pData + size / 2,
               static_cast<int>(size - size / 2));
  CompareByName(left, right);
  CompareByName(right, left);
  return 0;
}
