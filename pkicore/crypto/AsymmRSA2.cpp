/*
 * Verifies RSASSA-PSS signatures: verifyPSS runs the base class's public RSA operation to recover
 * the encoded message EM, unmasks its data block with mgf1, checks the padding, and then rebuilds
 * H' from the message hash and the recovered salt. Both mgf1 and the final check hash through
 * hash(), which picks one of the four digest objects that the constructor creates and the
 * destructor deletes.
 */
#include "AsymmRSA2.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "HashMD5.h"
#include "HashPieces.h"
#include "HashSHA1.h"
#include "HashSHA256.h"
#include "HashSHA512.h"

// With nothrow new, a digest object that cannot be allocated leaves its pointer null instead of
// throwing.
AsymmRSA2::AsymmRSA2()
    : m_pSHA256(new (std::nothrow) HashSHA256),
      m_pSHA1(new (std::nothrow) HashSHA1),
      m_pMD5(new (std::nothrow) HashMD5),
      m_pSHA512(new (std::nothrow) HashSHA512) {}

AsymmRSA2::~AsymmRSA2() {
  delete m_pSHA512;
  delete m_pMD5;
  delete m_pSHA1;
  delete m_pSHA256;
}

bool AsymmRSA2::hash(int hashSelector, const HashPiece* pieces, int count, uint8_t* out) {
  switch (hashSelector) {
    case kMD5:
      return hashPieces(m_pMD5, pieces, count, out);
    case kSHA1:
      return hashPieces(m_pSHA1, pieces, count, out);
    case kSHA256:
      return hashPieces(m_pSHA256, pieces, count, out);
    case kSHA512:
      return hashPieces(m_pSHA512, pieces, count, out);
    default:
      return false;
  }
}

void AsymmRSA2::mgf1(int hashSelector, uint8_t* mask, size_t maskLength, const uint8_t* seed,
                     size_t seedLength) {
  // A zero size means the selector is unknown, and then nothing is written. The 64-octet block
  // holds the largest digest, SHA-512. Each block hashes seed || counter, with the counter as four
  // big-endian octets. For example, a SHA-256 mask of 70 octets takes 32, 32 and 6 octets from
  // counters 0, 1 and 2.
  const size_t blockSize = digestSize(hashSelector);
  if (blockSize == 0) return;
  uint8_t block[64];
  for (uint32_t counter = 0; maskLength > 0; ++counter) {
    const uint8_t counterOctets[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16),
                                      uint8_t(counter >> 8), uint8_t(counter)};
    const HashPiece pieces[] = {{seed, seedLength}, {counterOctets, 4}};
    // On a hash failure the rest of the mask stays as it was; verifyPSS zero-fills its buffer
    // first.
    if (!hash(hashSelector, pieces, 2, block)) return;
    const size_t take = std::min(blockSize, maskLength);
    std::memcpy(mask, block, take);
    mask += take;
    maskLength -= take;
  }
}

int AsymmRSA2::verifyPSS(const Key& key, int hashSelector, const uint8_t* mHash, size_t hLen,
                         size_t saltLength, const uint8_t* signature, size_t signatureLength) {
  const size_t k = modulusOctets(key);
  if (k == 0 || signatureLength != k) return -1;
  if (hLen == 0 || hLen != digestSize(hashSelector)) return -1;
  const int modBits = bnNumBits(key.n);
  // emBits is one bit fewer than the modulus. For a 2048-bit n, emBits is 2047 and emLen is 256.
  const int emBits = modBits - 1;
  const size_t emLen = size_t(emBits + 7) / 8;
  if (saltLength > emLen || emLen < hLen + saltLength + 2) return -1;

  // EM, then dbMask, then M'.
  const size_t dbLen = emLen - hLen - 1;
  const size_t mPrimeLen = 8 + hLen + saltLength;
  // One zero-filled block holds EM, DB and M' back to back, so a single ownership covers all
  // three.
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[emLen + dbLen + mPrimeLen]());
  if (!work) return -2;
  uint8_t* em = work.get();
  uint8_t* db = em + emLen;
  uint8_t* mPrime = db + dbLen;

  if (!publicOperation(key, signature, signatureLength, em, emLen)) return -5;
  if (em[emLen - 1] != 0xBC) return -5;
  const uint8_t* maskedDb = em;
  const uint8_t* h = em + dbLen;
  // clearBits is the number of high bits of EM's first octet that must be zero. For emBits 2047
  // and emLen 256 it is 1, so topMask is 0x7F.
  const int clearBits = int(8 * emLen) - emBits;
  const uint8_t topMask = uint8_t(0xFF >> clearBits);
  if ((maskedDb[0] & ~topMask) != 0) return -5;

  mgf1(hashSelector, db, dbLen, h, hLen);
  for (size_t i = 0; i < dbLen; ++i) db[i] ^= maskedDb[i];
  db[0] &= topMask;
  // zeros is the length of the padding string. With emLen 256 and hLen 32 and saltLength 32, dbLen
  // is 223, DB[190] must be 0x01, and the salt fills DB[191..222].
  const size_t zeros = emLen - hLen - saltLength - 2;
  for (size_t i = 0; i < zeros; ++i) {
    if (db[i] != 0) return -5;
  }
  if (db[zeros] != 0x01) return -5;
  const uint8_t* salt = db + zeros + 1;

  // M' is eight zero octets, then mHash, then the salt.
  std::memset(mPrime, 0, 8);
  std::memcpy(mPrime + 8, mHash, hLen);
  std::memcpy(mPrime + 8 + hLen, salt, saltLength);
  uint8_t hPrime[64];
  const HashPiece pieces[] = {{mPrime, mPrimeLen}};
  if (!hash(hashSelector, pieces, 1, hPrime)) return -5;
  return std::memcmp(h, hPrime, hLen) == 0 ? 1 : -5;
}
