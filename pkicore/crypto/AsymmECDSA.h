// ECDSA signature verification (FIPS 186-4, SEC 1) on secp256r1 with a
// 32-byte digest. Stateless: every verification builds its group, point and
// integers as locals and clears them before it returns.
#pragma once

#include <cstdint>

#include "EccGroup.h"
#include "EccMpi.h"
#include "EccPoint.h"

// The pair (r, s) of an ECDSA-Sig-Value.
struct EcdsaSignature {
  EccMpi r;
  EccMpi s;
};

// One DER element header as read by derParseTlv.
struct DerTlv {
  int32_t constructed;  // 1 when bit 0x20 of the identifier octet is set
  int32_t classBits;    // identifier octet AND 0xC0
  int32_t tagNumber;
  uint64_t contentLength;
  const uint8_t* content;  // first content octet
  uint64_t totalLength;    // identifier, length and content octets
};

// Reads one DER element from `available` bytes: 0, or 230 for malformed or
// non-minimal identifier and length octets and content running past the input.
int derParseTlv(const uint8_t* input, uint64_t available, DerTlv& out);

class AsymmECDSA {
 public:
  static constexpr int kNoInverse = 1;
  static constexpr int kMissingArgument = 2;  // also: u1 G + u2 Q is the point at infinity
  static constexpr int kNoMemory = 100;
  static constexpr int kBadEncoding = 230;
  static constexpr int kWrongTag = 231;
  static constexpr int kBadKeyLength = 232;
  static constexpr int kNotUniversal = 233;
  static constexpr int kWrongForm = 237;
  static constexpr int kKeyNotDecodable = 513;
  static constexpr int kInvalidSignature = 522;
  static constexpr int kPrimeNot32Bytes = 531;
  static constexpr int kNotUncompressed = 533;
  static constexpr int kBadKeyHeader = 534;     // leading bytes are not a P-256 key's
  static constexpr int kPointNotOnCurve = 535;  // also: a coordinate not below p

  static constexpr int kDigestSize = 32;
  static constexpr int kSpkiKeyLength = 91;   // DER SubjectPublicKeyInfo
  static constexpr int kShortKeyLength = 69;  // 30 43 02 41, then the point

  // 0 when `signature` (DER ECDSA-Sig-Value) is valid for the 32-byte `digest`
  // under `key` (either key form); 513 when the key cannot be read, else the
  // code of the first failing step.
  static int verify(const uint8_t* key, int32_t keyLength, const uint8_t* digest,
                    const uint8_t* signature, int32_t signatureLength);

  // Q.X, Q.Y = the uncompressed point of the key, checked to lie on the curve.
  // 0, 232, 531, 533, 534, 535 or 100.
  static int decodePublicKey(EccGroup& group, EccPoint& Q, const uint8_t* key, int32_t keyLength);

  // r and s of a strict DER SEQUENCE { INTEGER, INTEGER } filling exactly
  // `length` bytes. 0, 230, 231, 233, 237 or 100; on failure r and s are released.
  static int decodeSignature(const uint8_t* signature, uint64_t length, EcdsaSignature& out);

  // FIPS 186-4 6.4 with e the leftmost bits of the digest up to n's length.
  // 0, 2, 522, 1 or 100.
  static int verifyDigest(EccGroup* group, const EccPoint* Q, const uint8_t* digest,
                          const EcdsaSignature* signature);
};
