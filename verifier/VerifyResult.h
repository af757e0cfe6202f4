// The complete result of one verification, as the dialogs show it; only the
// code and the reason cross to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ovidex {

// One certificate of a signer or time-stamp authority chain.
struct CertChainEntry {
  std::u16string serialNumber;  // upper-case hex, most significant byte first
  std::u16string subject;       // simple display names
  std::u16string issuer;
  std::u16string validFrom;  // "YYYY-MM-DD hh:mm:ss", UTC
  std::u16string validTo;
  std::u16string signatureAlgorithm;  // friendly name, else the OID text
  std::u16string signatureAlgorithmOid;
  std::uint8_t isRoot = 0;
  std::uint8_t isCA = 0;
  std::uint8_t isTsaCert = 0;
  std::uint8_t isSignerCert = 0;
  std::uint8_t crlChecked = 0;
  std::uint8_t revoked = 0;            // revoked, or its CRL invalid
  std::vector<std::uint8_t> certData;  // DER
  std::vector<std::uint8_t> crlData;   // DER of the CRL consulted
  std::u16string crlSource;            // "Downloaded", "Manual" or empty

  bool operator==(const CertChainEntry&) const = default;
};

constexpr int kMaxChainEntries = 5;

// The outcome of a verification; only the C interface turns it into an integer.
enum class VerifyCode : std::int32_t {
  NotJudged = -1,  // no data, undecodable, untrusted chain or unsupported algorithm
  Valid = 0,
  Invalid = 1,  // altered bytes, revoked certificate or failed time-stamp
};

// Whether the signature value was checked against the signed bytes, and what
// that check found. 0 and 1 keep their meaning and a check that never ran
// gets a value of its own, so that readers that take only 1 as intact never
// read "not checked" as intact. A new record has checked nothing.
enum : std::uint8_t {
  kIntegrityMismatch = 0,    // checked: the value does not match the signed bytes
  kIntegrityIntact = 1,      // checked: the signed bytes are intact
  kIntegrityNotChecked = 2,  // no check ran: no signature data, no signer
                             // certificate, an undecodable or mislabelled
                             // signer, or an algorithm the check cannot verify
};

struct VerifyResult {
  VerifyCode code = VerifyCode::NotJudged;
  std::u16string reason;
  std::uint8_t integrity = kIntegrityNotChecked;  // one of the values above
  std::int32_t trust = -1;  // 0 trusted, 1 trusted but revoked, -1 not trusted
  std::u16string signerName;
  std::u16string serialNumber;
  std::u16string validFrom;
  std::u16string validTo;
  std::u16string signingTime;
  std::u16string tsaName;
  std::u16string timeStampTime;
  std::u16string timeStampFault;  // why a signature's time-stamp gives no time; empty when it
                                  // holds or there is none
  std::uint8_t hasTimeStamp = 0;
  std::uint8_t isDocTimeStamp = 0;
  std::u16string hashAlgorithm;
  std::u16string tokenImprint;
  std::u16string computedDigest;
  std::int32_t crlStatus = -1;  // 1 a level revoked, 0 every level below the anchor checked
                                // against a verified CRL, -1 otherwise
  std::u16string crlNote;       // why crlStatus is -1 for a trusted chain: the first level
                                // left unchecked ("CA certificate: revocation not checked
                                // (no CRL)"); empty otherwise
  std::array<CertChainEntry, kMaxChainEntries> signerChain;
  std::int32_t signerChainCount = 0;
  std::array<CertChainEntry, kMaxChainEntries> tsaChain;
  std::int32_t tsaChainCount = 0;

  bool operator==(const VerifyResult&) const = default;
};

// Value copy; a copy shares nothing with its source.
inline void CopyVerifyResult(VerifyResult& target, const VerifyResult& source) { target = source; }

}  // namespace ovidex
