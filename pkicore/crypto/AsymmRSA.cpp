/*
 * Verifies RSA signatures with PKCS #1 v1.5 padding. decodePublicKey reads n and e and checks them
 * through modulusOctets. publicOperation repeats that check, requires s < n and raises s to e
 * modulo n into a buffer exactly as long as n. verifyPKCS1 builds the whole expected block and
 * compares every octet, while publicDecrypt parses the padding and hands back the octets after it.
 */
#include "AsymmRSA.h"

#include <cstring>

#include "DerReader.h"

namespace {

// The stack buffers below are sized from this, and modulusOctets rejects any longer modulus, so k
// always fits them.
constexpr size_t kMaxModulusOctets = FixedBigNum::kMaxModulusWords * 4;
// Both the parsed block and the built block need at least eight FF octets of padding.
constexpr size_t kMinPadding = 8;

// DER DigestInfo up to the digest (RFC 8017, section 9.2, note 1), by selector.
constexpr uint8_t kMD5Prefix[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                  0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr uint8_t kSHA1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                   0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t kSHA256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr uint8_t kSHA512Prefix[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

struct Prefix {
  const uint8_t* octets;
  size_t length;
};

// An unknown selector gives a null prefix, which verifyPKCS1 rejects.
Prefix digestInfoPrefix(int hashSelector) {
  switch (hashSelector) {
    case AsymmRSA::kMD5:
      return {kMD5Prefix, sizeof kMD5Prefix};
    case AsymmRSA::kSHA1:
      return {kSHA1Prefix, sizeof kSHA1Prefix};
    case AsymmRSA::kSHA256:
      return {kSHA256Prefix, sizeof kSHA256Prefix};
    case AsymmRSA::kSHA512:
      return {kSHA512Prefix, sizeof kSHA512Prefix};
    default:
      return {nullptr, 0};
  }
}

}  // namespace

size_t AsymmRSA::digestSize(int hashSelector) {
  switch (hashSelector) {
    case kMD5:
      return 16;
    case kSHA1:
      return 20;
    case kSHA256:
      return 32;
    case kSHA512:
      return 64;
    default:
      return 0;
  }
}

size_t AsymmRSA::modulusOctets(const Key& key) {
  // e = 1 would make every block its own signature; an even n is no RSA modulus.
  FixedBigNum three;
  bnSetWord(three, 3);
  // Rounds the bit count up to whole octets: a 2047-bit n gives 256.
  const size_t k = size_t(bnNumBits(key.n) + 7) / 8;
  if (k == 0 || k > kMaxModulusOctets || !bnIsOdd(key.n) || !bnIsOdd(key.e) ||
      bnCompareMagnitude(key.e, three) < 0 || key.n.sign != 0 || key.e.sign != 0) {
    return 0;
  }
  return k;
}

int AsymmRSA::decodePublicKey(Key* key, const uint8_t* encoding, size_t max) {
  if (key == nullptr) return -1;
  const DerField fields[] = {{DerField::Integer, &key->n}, {DerField::Integer, &key->e}};
  if (derReadSequence(encoding, max, fields, 2, false) != 1) return -1;
  // A key that parses but fails the modulus or exponent checks also returns -1.
  return modulusOctets(*key) != 0 ? 1 : -1;
}

bool AsymmRSA::publicOperation(const Key& key, const uint8_t* signature, size_t signatureLength,
                               uint8_t* em, size_t emLength) {
  const size_t k = modulusOctets(key);
  // The length must equal k exactly, so a signature with its leading zero octets dropped is
  // refused.
  if (k == 0 || signatureLength != k) return false;
  FixedBigNum s, m;
  if (bnFromOctets(s, signature, signatureLength) != 1) return false;
  // s and s + n would otherwise both verify.
  if (bnCompareMagnitude(s, key.n) >= 0) return false;
  // Any result other than 1 from the modular exponentiation or the conversions counts as failure.
  if (bnModExp(m, s, key.e, key.n) != 1) return false;
  return bnToOctets(m, em, emLength) == 1;
}

int AsymmRSA::publicDecrypt(const Key& key, uint8_t* out, const uint8_t* signature,
                            size_t signatureLength) {
  uint8_t em[kMaxModulusOctets];
  // k is taken from the signature length, which publicOperation accepts only when it equals the
  // modulus length.
  const size_t k = signatureLength;
  if (!publicOperation(key, signature, signatureLength, em, k)) return -1;
  if (k < 3 || em[0] != 0x00 || em[1] != 0x01) return -1;
  size_t pos = 2;
  while (pos < k && em[pos] == 0xFF) ++pos;
  if (pos == k || em[pos] != 0x00 || pos - 2 < kMinPadding) return -1;
  // For example, k = 256 with the 00 separator at 220 leaves 35 payload octets.
  const size_t payload = k - pos - 1;
  // The cap bounds the copy, so out needs room for kMaxPayload octets.
  if (payload > kMaxPayload) return -1;
  std::memcpy(out, em + pos + 1, payload);
  return int(payload);
}

int AsymmRSA::verifyPKCS1(const Key& key, int hashSelector, const uint8_t* digest,
                          size_t digestLength, const uint8_t* signature, size_t signatureLength) {
  const Prefix prefix = digestInfoPrefix(hashSelector);
  const size_t k = modulusOctets(key);
  if (prefix.octets == nullptr || digestLength != digestSize(hashSelector) || k == 0) return -1;
  const size_t tLength = prefix.length + digestLength;
  // The 3 covers the leading 00, the 01 and the 00 separator.
  if (k < tLength + 3 + kMinPadding) return -1;

  uint8_t expected[kMaxModulusOctets], em[kMaxModulusOctets];
  expected[0] = 0x00;
  expected[1] = 0x01;
  // This writes k - tLength - 3 FF octets; for k = 256 with SHA-256 (19 + 32 = 51) that is 202.
  std::memset(expected + 2, 0xFF, k - tLength - 3);
  expected[k - tLength - 1] = 0x00;
  std::memcpy(expected + k - tLength, prefix.octets, prefix.length);
  std::memcpy(expected + k - digestLength, digest, digestLength);

  if (!publicOperation(key, signature, signatureLength, em, k)) return -1;
  uint8_t difference = 0;
  // OR-ing the differences of all k octets, rather than returning at the first mismatch, makes the
  // work independent of where the blocks differ.
  for (size_t i = 0; i < k; ++i) difference |= uint8_t(em[i] ^ expected[i]);
  return difference == 0 ? 1 : -1;
}
