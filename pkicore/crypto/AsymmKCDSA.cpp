/*
 * Verifies KCDSA signatures. decodePublicKey and decodeSignature fill big numbers from DER,
 * hashMessage builds H from the key's z and the message, and verify recomputes W' from y, g, r and
 * s and compares its digest with r. The instance owns one object per hash. They are allocated with
 * nothrow, so a missing one makes digest fail, and with it hashMessage or verify, which return -1.
 */
#include "AsymmKCDSA.h"

#include <new>

#include "DerReader.h"
#include "HashHAS160.h"
#include "HashPieces.h"
#include "HashSHA1.h"
#include "HashSHA256.h"

namespace {

// z is y mod 2^l for the hash's block of l = 512 bits.
constexpr size_t kZOctets = 64;
// The capacity of p in octets, at four octets per word; keyIsSound refuses larger primes, and
// wOctets is sized by this value.
constexpr size_t kMaxPOctets = FixedBigNum::kMaxModulusWords * 4;

// 1 < v < p.
bool isGroupElement(const FixedBigNum& v, const FixedBigNum& p) {
  FixedBigNum one;
  bnSetWord(one, 1);
  return bnCompareMagnitude(v, one) > 0 && bnCompareMagnitude(v, p) < 0;
}

bool keyIsSound(const AsymmKCDSA::Key& key) {
  using Key = AsymmKCDSA::Key;
  const FixedBigNum& p = key.slot[Key::kP];
  const int pBits = bnNumBits(p);
  return pBits > 0 && pBits <= int(kMaxPOctets * 8) && bnIsOdd(p) && !bnIsZero(key.slot[Key::kQ]) &&
         isGroupElement(key.slot[Key::kG], p) && isGroupElement(key.slot[Key::kY], p);
}

}  // namespace

AsymmKCDSA::AsymmKCDSA()
    : m_pHAS160(new (std::nothrow) HashHAS160),
      m_pSHA1(new (std::nothrow) HashSHA1),
      m_pSHA256(new (std::nothrow) HashSHA256) {}

AsymmKCDSA::~AsymmKCDSA() {
  delete m_pHAS160;
  delete m_pSHA1;
  delete m_pSHA256;
}

size_t AsymmKCDSA::digestLength(int hashSelector) {
  // Every selector other than kSHA256, HAS-160 included, gets the SHA-1 digest length.
  return hashSelector == kSHA256 ? HashSHA256::kDigestSize : HashSHA1::kDigestSize;
}

int AsymmKCDSA::decodePublicKey(Key* key, const uint8_t* encoding, size_t max) {
  if (key == nullptr) return -1;
  // The encoding order p, q, g, unused, y fills slots 2, 3, 4, 0, 1.
  const DerField fields[] = {
      {DerField::Integer, &key->slot[Key::kP]}, {DerField::Integer, &key->slot[Key::kQ]},
      {DerField::Integer, &key->slot[Key::kG]}, {DerField::Integer, &key->slot[Key::kUnused]},
      {DerField::Integer, &key->slot[Key::kY]},
  };
  return derReadSequence(encoding, max, fields, 5, false);
}

int AsymmKCDSA::decodeSignature(FixedBigNum& r, FixedBigNum& s, const uint8_t* encoding, size_t max,
                                size_t rLength) {
  const DerField fields[] = {{DerField::BitString, &r, rLength}, {DerField::Integer, &s, 0}};
  return derReadSequence(encoding, max, fields, 2, true);
}

bool AsymmKCDSA::digest(int hashSelector, const HashPiece* pieces, int count, uint8_t* out) {
  if (hashSelector == kSHA1) return hashPieces(m_pSHA1, pieces, count, out);
  if (hashSelector == kSHA256) return hashPieces(m_pSHA256, pieces, count, out);
  return hashPieces(m_pHAS160, pieces, count, out);
}

int AsymmKCDSA::hashMessage(const Key& key, int hashSelector, const uint8_t* message, size_t length,
                            uint8_t* H) {
  // y mod 2^512: the low 64 octets of y, zero-padded on the left.
  FixedBigNum z = key.slot[Key::kY];
  // Truncating to kZOctets / 4 = 16 words keeps y mod 2^512; zero top words are then dropped so
  // the number stays normalized.
  if (z.top > int(kZOctets / 4)) z.top = int(kZOctets / 4);
  while (z.top > 0 && z.words[z.top - 1] == 0) --z.top;
  uint8_t zOctets[kZOctets];
  bnToOctets(z, zOctets, kZOctets);
  const HashPiece pieces[] = {{zOctets, kZOctets}, {message, length}};
  if (!digest(hashSelector, pieces, 2, H)) return -1;
  return int(digestLength(hashSelector));
}

int AsymmKCDSA::verify(const Key& key, int hashSelector, const uint8_t* H, size_t hLength,
                       const FixedBigNum& r, const FixedBigNum& s) {
  const FixedBigNum& p = key.slot[Key::kP];
  const FixedBigNum& q = key.slot[Key::kQ];
  if (!keyIsSound(key)) return -1;
  // s must be 1..q-1, and r may have at most 8 * digestLength bits, for example 256 bits with
  // SHA-256.
  if (bnIsZero(s) || bnCompareMagnitude(s, q) >= 0) return -1;
  const size_t rOctets = digestLength(hashSelector);
  if (size_t(bnNumBits(r)) > 8 * rOctets) return -1;

  FixedBigNum hn, x, e, t1, t2, product, w;
  if (bnFromOctets(hn, H, hLength) != 1) return -1;
  // E = (r xor H) mod q; bnNonNegMod keeps E in 0..q-1.
  bnXor(x, r, hn);
  bnNonNegMod(e, x, q);
  // W' = y^s * g^E is formed as a full product and reduced mod p once, just below.
  if (bnModExp(t1, key.slot[Key::kY], s, p) != 1 || bnModExp(t2, key.slot[Key::kG], e, p) != 1 ||
      bnMul(product, t1, t2) != 1) {
    return -1;
  }
  bnDivMod(nullptr, &w, product, p);

  // W' is written in p's octet length with leading zeros kept before it is hashed, for example 256
  // octets for a 2048-bit p.
  const size_t pOctets = size_t(bnNumBits(p) + 7) / 8;
  uint8_t wOctets[kMaxPOctets], rPrime[HashSHA256::kDigestSize];
  bnToOctets(w, wOctets, pOctets);
  const HashPiece pieces[] = {{wOctets, pOctets}};
  if (!digest(hashSelector, pieces, 1, rPrime)) return -1;
  FixedBigNum rPrimeNum;
  // Only the first rOctets of the digest become r', which is compared by magnitude with r.
  bnFromOctets(rPrimeNum, rPrime, rOctets);
  return bnCompareMagnitude(rPrimeNum, r) == 0 ? 1 : -1;
}
