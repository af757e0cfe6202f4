// ASN1TBSCertificate: TBSCertificate (RFC 5280 4.1), read only.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "ASN1Module/ASN1Extensions.h"
#include "ASN1Module/ASN1RDNSequence.h"
#include "ASN1Module/ASN1SubjectPublicKeyInfo.h"
#include "ASN1Module/ASN1Validity.h"
#include "X680/X680BITSTRING.h"
#include "X680/X680INTEGER.h"

class ASN1SequenceReader;

class ASN1TBSCertificate : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kVersionPresent = 0x01;
  static constexpr std::uint8_t kIssuerUniqueIDPresent = 0x02;
  static constexpr std::uint8_t kSubjectUniqueIDPresent = 0x04;
  static constexpr std::uint8_t kExtensionsPresent = 0x08;

  ASN1TBSCertificate();
  // 0 or the failing step 1 to 29.
  int parseX680Object(const BString& der);
  // The unique identifiers' bits; error code 1 when there are none.
  BString& getIssuerUniqueID();
  BString& getSubjectUniqueID();

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_version;  // [0] EXPLICIT, 0 (v1) when absent
  X680INTEGER m_serialNumber;
  ASN1AlgorithmIdentifier m_signature;
  ASN1RDNSequence m_issuer;
  ASN1Validity m_validity;
  ASN1RDNSequence m_subject;
  ASN1SubjectPublicKeyInfo m_subjectPublicKeyInfo;
  X680BITSTRING m_issuerUniqueID;   // [1] IMPLICIT
  X680BITSTRING m_subjectUniqueID;  // [2] IMPLICIT
  ASN1Extensions m_extensions;      // [3] EXPLICIT

 private:
  void resetOptionalMembers();
  int parseOptionalTail(ASN1SequenceReader& in, int position);
};
