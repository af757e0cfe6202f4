// ASN1SignedData: SignedData (RFC 5652 5.1), also in the older PKCS #7 form
// whose content is a ContentInfo. Structure and types only: no version value
// and no algorithm is checked here.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1CertificateRevocationLists.h"
#include "ASN1Module/ASN1CertificateSet.h"
#include "ASN1Module/ASN1ContentInfo.h"
#include "ASN1Module/ASN1DigestAlgorithmIdentifiers.h"
#include "ASN1Module/ASN1EncapsulatedContentInfo.h"
#include "ASN1Module/ASN1SignerInfos.h"
#include "X680/X680INTEGER.h"

class ASN1SequenceReader;

class ASN1SignedData : public ASN1ErrorBase {
 public:
  // m_ucContentForm: which member holds the content.
  static constexpr std::uint8_t kEncapsulatedContentInfo = 0;
  static constexpr std::uint8_t kContentInfo = 1;
  static constexpr std::uint8_t kCertificatesPresent = 0x01;
  static constexpr std::uint8_t kCrlsPresent = 0x02;

  // 0 or the failing step 1 to 18.
  int parseX680Object(const BString& der);

  std::uint8_t m_ucContentForm = kEncapsulatedContentInfo;
  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_version;
  ASN1DigestAlgorithmIdentifiers m_digestAlgorithms;
  ASN1EncapsulatedContentInfo m_encapContentInfo;
  ASN1ContentInfo m_contentInfo;
  ASN1CertificateSet m_certificates;      // [0] IMPLICIT, kept as a universal SET
  ASN1CertificateRevocationLists m_crls;  // [1] IMPLICIT, kept as a universal SET
  ASN1SignerInfos m_signerInfos;

 private:
  int parseContent(ASN1SequenceReader& in);
};
