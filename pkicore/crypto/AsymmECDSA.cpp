/*
 * Verifies ECDSA signatures on P-256. verify loads the curve, decodes the public key in one of two
 * fixed encodings, decodes the DER signature strictly, then runs the FIPS 186-4 check in
 * verifyDigest. DER reading is layered: derParseTlv reads one header with minimal-form checks,
 * checkElement tests its form, class and tag, and the integer readers require positive minimal
 * contents. All state lives in locals of each call.
 */
#include "AsymmECDSA.h"

#include <algorithm>
#include <cstring>

#include "NamedCurve.h"

namespace {

constexpr uint8_t kUniversal = 0x00;
constexpr int kTagInteger = 2;
constexpr int kTagSequence = 16;

// SEQUENCE { SEQUENCE { id-ecPublicKey, secp256r1 }, BIT STRING (66 bytes, 0 unused bits) }
constexpr uint8_t kSpkiHeader[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                   0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                   0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
// The four header bytes plus the 65-byte uncompressed point make kShortKeyLength 69; the 26-byte
// kSpkiHeader plus the point makes 91.
constexpr uint8_t kShortHeader[] = {0x30, 0x43, 0x02, 0x41};
constexpr uint8_t kUncompressed = 0x04;

// The tag number of a high-tag-number identifier starting at input[1].
int readHighTag(const uint8_t* input, uint64_t available, uint64_t& pos, int32_t& tag) {
  // Collects 7 bits per octet while bit 0x80 is set. At most five octets are read, so a longer tag
  // fails before the 64-bit value can overflow.
  uint64_t value = 0;
  for (int octets = 0;; ++octets) {
    if (octets == 5 || pos >= available) return AsymmECDSA::kBadEncoding;
    const uint8_t octet = input[pos++];
    if (octets == 0 && octet == 0x80) return AsymmECDSA::kBadEncoding;  // leading zero group
    value = (value << 7) | (octet & 0x7F);
    if ((octet & 0x80) == 0) break;
  }
  // Numbers below 31 have the one-octet form only.
  if (value < 31 || value > INT32_MAX) return AsymmECDSA::kBadEncoding;
  tag = int32_t(value);
  return 0;
}

// The short form is one octet below 0x80. The long form takes 1..8 length octets with no leading
// zero and a value of at least 0x80, so 81 7F is rejected while 81 80 reads as 128.
int readLength(const uint8_t* input, uint64_t available, uint64_t& pos, uint64_t& length) {
  if (pos >= available) return AsymmECDSA::kBadEncoding;
  const uint8_t first = input[pos++];
  if (first < 0x80) {
    length = first;
    return 0;
  }
  const unsigned count = first & 0x7F;
  if (count == 0 || count > 8 || available - pos < count) return AsymmECDSA::kBadEncoding;
  if (input[pos] == 0) return AsymmECDSA::kBadEncoding;  // leading zero octet
  length = 0;
  for (unsigned i = 0; i < count; ++i) length = (length << 8) | input[pos++];
  return length < 0x80 ? AsymmECDSA::kBadEncoding : 0;  // the short form was due
}

// An element's header checks, in the order that picks the code.
int checkElement(const DerTlv& tlv, bool constructed, int tag) {
  // Form is tested before class and tag, so an element that is wrong in several ways reports 237.
  if (tlv.constructed != (constructed ? 1 : 0)) return AsymmECDSA::kWrongForm;
  if (tlv.classBits != kUniversal) return AsymmECDSA::kNotUniversal;
  if (tlv.tagNumber != tag) return AsymmECDSA::kWrongTag;
  return 0;
}

// A DER INTEGER that is positive and minimally encoded, read into x.
int readPositiveInteger(const DerTlv& tlv, EccMpi& x) {
  const uint8_t* c = tlv.content;
  const uint64_t n = tlv.contentLength;
  // An empty content or a set top bit would mean zero or a negative value. A leading 00 is allowed
  // only to clear a set top bit, so 00 80 passes and 00 7F fails.
  if (n == 0 || (c[0] & 0x80) != 0) return AsymmECDSA::kBadEncoding;
  if (n > 1 && c[0] == 0 && (c[1] & 0x80) == 0) return AsymmECDSA::kBadEncoding;
  return EccMpi::readBinary(x, c, size_t(n));
}

// Reads one INTEGER element at `input` into x; `used` gets its total length.
int readIntegerElement(const uint8_t* input, uint64_t available, EccMpi& x, uint64_t& used) {
  DerTlv tlv{};
  if (int rc = derParseTlv(input, available, tlv)) return rc;
  if (int rc = checkElement(tlv, false, kTagInteger)) return rc;
  used = tlv.totalLength;
  return readPositiveInteger(tlv, x);
}

// The number of bytes up to and including the most significant non-zero one.
uint32_t byteLength(const EccMpi& x) { return (x.bitLength() + 7) / 8; }

bool inOpenRange(const EccMpi& x, const EccMpi& n) {
  return EccMpi::compareInt(x, 0) > 0 && EccMpi::compare(x, n) < 0;
}

}  // namespace

// Splits the identifier octet into form bit 0x20, class bits 0xC0 and tag number 0x1F, where 31
// announces the high-tag form. The content must lie wholly within available.
int derParseTlv(const uint8_t* input, uint64_t available, DerTlv& out) {
  if (input == nullptr || available == 0) return AsymmECDSA::kBadEncoding;
  const uint8_t identifier = input[0];
  uint64_t pos = 1;
  out.constructed = (identifier & 0x20) != 0 ? 1 : 0;
  out.classBits = identifier & 0xC0;
  out.tagNumber = identifier & 0x1F;
  if (out.tagNumber == 31) {
    if (int rc = readHighTag(input, available, pos, out.tagNumber)) return rc;
  }
  uint64_t length = 0;
  if (int rc = readLength(input, available, pos, length)) return rc;
  if (available - pos < length) return AsymmECDSA::kBadEncoding;
  out.contentLength = length;
  out.content = input + pos;
  out.totalLength = pos + length;
  return 0;
}

// The SEQUENCE must span the whole input, and r and s, read back to back from its content, must
// fill it exactly. So 30 06 02 01 01 02 01 01 decodes r = s = 1, and any trailing byte yields 230.
int AsymmECDSA::decodeSignature(const uint8_t* signature, uint64_t length, EcdsaSignature& out) {
  DerTlv sequence{};
  uint64_t rUsed = 0, sUsed = 0;
  int rc = derParseTlv(signature, length, sequence);
  if (rc == 0) rc = checkElement(sequence, true, kTagSequence);
  // One signature has one encoding: nothing may follow the SEQUENCE.
  if (rc == 0 && sequence.totalLength != length) rc = kBadEncoding;
  if (rc == 0) rc = readIntegerElement(sequence.content, sequence.contentLength, out.r, rUsed);
  if (rc == 0) {
    rc = readIntegerElement(sequence.content + rUsed, sequence.contentLength - rUsed, out.s, sUsed);
  }
  if (rc == 0 && rUsed + sUsed != sequence.contentLength) rc = kBadEncoding;
  if (rc != 0) {
    out.r.release();
    out.s.release();
  }
  return rc;
}

// key must hold keyLength bytes. After the fixed header come 04, then X, then Y, each exactly the
// prime's 32 bytes. Any nonzero curve-check result other than 100 is reported as 535.
int AsymmECDSA::decodePublicKey(EccGroup& group, EccPoint& Q, const uint8_t* key,
                                int32_t keyLength) {
  if (key == nullptr || (keyLength != kSpkiKeyLength && keyLength != kShortKeyLength)) {
    return kBadKeyLength;
  }
  const uint32_t size = byteLength(group.p());
  if (size != 32) return kPrimeNot32Bytes;
  const bool spki = keyLength == kSpkiKeyLength;
  const uint8_t* header = spki ? kSpkiHeader : kShortHeader;
  const size_t headerLength = spki ? sizeof kSpkiHeader : sizeof kShortHeader;
  if (std::memcmp(key, header, headerLength) != 0) return kBadKeyHeader;
  const uint8_t* point = key + headerLength;
  if (point[0] != kUncompressed) return kNotUncompressed;
  if (int rc = EccMpi::readBinary(Q.X, point + 1, size)) return rc;
  if (int rc = EccMpi::readBinary(Q.Y, point + 1 + size, size)) return rc;
  const int onCurve = group.checkOnCurve(Q);
  if (onCurve == kNoMemory) return onCurve;
  return onCurve == 0 ? 0 : kPointNotOnCurve;
}

int AsymmECDSA::verifyDigest(EccGroup* group, const EccPoint* Q, const uint8_t* digest,
                             const EcdsaSignature* signature) {
  if (group == nullptr || Q == nullptr || digest == nullptr || signature == nullptr) {
    return kMissingArgument;
  }
  const EccMpi& n = group->n();
  // r and s must lie in 1..n-1 before any arithmetic is done; 0, or n itself, yields 522.
  if (!inOpenRange(signature->r, n) || !inOpenRange(signature->s, n)) return kInvalidSignature;

  EccMpi e, w, u1, u2, v;
  EccPoint affineQ, R;
  // e is the digest's leftmost bits up to n's length. With a 256-bit n all 32 bytes are read and
  // nothing is shifted; a 255-bit n would read 32 bytes and shift right by 1.
  const uint32_t bits = std::min(n.bitLength(), uint32_t(8 * kDigestSize));
  int rc = EccMpi::readBinary(e, digest, (bits + 7) / 8);
  if (rc == 0 && bits % 8 != 0) rc = EccMpi::shiftRight(e, 8 - bits % 8);
  if (rc == 0) rc = EccMpi::invMod(w, signature->s, n);
  if (rc == 0) rc = EccMpi::mul(u1, e, w);
  if (rc == 0) rc = EccMpi::mod(u1, u1, n);
  if (rc == 0) rc = EccMpi::mul(u2, signature->r, w);
  if (rc == 0) rc = EccMpi::mod(u2, u2, n);
  // Q is copied with Z = 1, so mulAdd gets an affine point whatever Z the caller's point holds.
  if (rc == 0) rc = EccMpi::copy(affineQ.X, Q->X);
  if (rc == 0) rc = EccMpi::copy(affineQ.Y, Q->Y);
  if (rc == 0) rc = EccMpi::setInt(affineQ.Z, 1);
  // R = u1 G + u2 Q; normalizing gives the affine X, whose value mod n must equal r.
  if (rc == 0) rc = group->mulAdd(R, u1, group->G(), u2, affineQ);
  if (rc == 0) rc = group->normalize(R, R);
  if (rc == 0) rc = EccMpi::mod(v, R.X, n);
  if (rc != 0) return rc;
  return EccMpi::compare(v, signature->r) == 0 ? 0 : kInvalidSignature;
}

// The group is loaded before the key is decoded because decodePublicKey reads its prime. A key
// failure is still reported first, and always as 513, which hides both the load code and the key's
// own code.
int AsymmECDSA::verify(const uint8_t* key, int32_t keyLength, const uint8_t* digest,
                       const uint8_t* signature, int32_t signatureLength) {
  EccGroup group;
  EccPoint Q;
  EcdsaSignature sig;
  const int loaded = group.load(NamedCurve::secp256r1());
  // A key that cannot be read answers 513 whatever the reason, before the group's own code.
  if (decodePublicKey(group, Q, key, keyLength) != 0) return kKeyNotDecodable;
  if (loaded != 0) return loaded;
  // A negative length would wrap to a huge unsigned count, so it is refused with 230.
  if (signatureLength < 0) return kBadEncoding;
  if (int rc = decodeSignature(signature, uint64_t(signatureLength), sig)) return rc;
  return verifyDigest(&group, &Q, digest, &sig);
}
