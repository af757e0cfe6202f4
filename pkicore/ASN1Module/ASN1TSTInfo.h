// ASN1TSTInfo: TSTInfo (RFC 3161 2.4.2), the content of a time-stamp token.
// Values (version, policy, serial number, nonce, accuracy ranges) are the
// caller's to check.
#pragma once

#include <cstdint>

#include "ASN1Module/ASN1Accuracy.h"
#include "ASN1Module/ASN1Extensions.h"
#include "ASN1Module/ASN1GeneralName.h"
#include "ASN1Module/ASN1MessageImprint.h"
#include "X680/X680BOOLEAN.h"
#include "X680/X680GENERALIZEDTIME.h"
#include "X680/X680INTEGER.h"
#include "X680/X680OBJECTIDENTIFIER.h"

class ASN1SequenceReader;

class ASN1TSTInfo : public ASN1ErrorBase {
 public:
  static constexpr std::uint8_t kAccuracyPresent = 0x01;
  static constexpr std::uint8_t kOrderingPresent = 0x02;
  static constexpr std::uint8_t kNoncePresent = 0x04;
  static constexpr std::uint8_t kTsaPresent = 0x08;
  static constexpr std::uint8_t kExtensionsPresent = 0x10;

  ASN1TSTInfo();
  // 0 or the failing step 1 to 28.
  int parseX680Object(const BString& der);
  // The serial number's magnitude, big-endian without a leading 0x00, into
  // `out`. Returns 0, or 1 with `out` untouched when the number is negative.
  int getSerialNumber(BString& out);

  std::uint8_t m_ucPresence = 0;
  X680INTEGER m_version;
  X680OBJECTIDENTIFIER m_policy;
  ASN1MessageImprint m_messageImprint;
  X680INTEGER m_serialNumber;
  X680GENERALIZEDTIME m_genTime;
  ASN1Accuracy m_accuracy;
  X680BOOLEAN m_ordering;  // FALSE (00) when absent
  X680INTEGER m_nonce;
  ASN1GeneralName m_tsa;        // [0] EXPLICIT
  ASN1Extensions m_extensions;  // [1] IMPLICIT

 private:
  void resetOptionalMembers();
  int parseOptionalPart(ASN1SequenceReader& in);
};
