// RSASSA-PSS verification with MGF1 (RFC 8017), over the RSA operation of
// AsymmRSA. The object owns the digest objects it hashes with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AsymmRSA.h"
#include "HashPieces.h"

class HashSHA256;
class HashSHA1;
class HashMD5;
struct HashSHA512;

class AsymmRSA2 : public AsymmRSA {
 public:
  AsymmRSA2();
  ~AsymmRSA2() override;
  AsymmRSA2(const AsymmRSA2&) = delete;
  AsymmRSA2& operator=(const AsymmRSA2&) = delete;

  // Verifies `signature` over mHash (hLen octets, made with the selected
  // hash, which MGF1 uses too) with a salt of saltLength octets and trailer
  // 0xBC. Returns 1 when valid; -1 for a signature not as long as n, a hash
  // or hLen the selector does not name, or emLen < hLen + saltLength + 2; -2
  // when no work buffer can be had; -5 for every other failure.
  int verifyPSS(const Key& key, int hashSelector, const uint8_t* mHash, size_t hLen,
                size_t saltLength, const uint8_t* signature, size_t signatureLength);

  // Writes maskLength octets of MGF1(seed) with the selected hash; nothing
  // for an unknown selector.
  void mgf1(int hashSelector, uint8_t* mask, size_t maskLength, const uint8_t* seed,
            size_t seedLength);

 private:
  // Digest of the pieces, one after another; false for an unknown selector
  // or a missing digest object.
  bool hash(int hashSelector, const HashPiece* pieces, int count, uint8_t* out);

  HashSHA256* m_pSHA256;
  HashSHA1* m_pSHA1;
  HashMD5* m_pMD5;
  HashSHA512* m_pSHA512;
};
