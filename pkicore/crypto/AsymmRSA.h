// RSA signature verification: the public-key operation, the PKCS #1 v1.5
// block check and the DER reader of RSAPublicKey. Verification only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FixedBigNum.h"

class AsymmRSA {
 public:
  // Hash selectors shared by PKCS #1 v1.5 and PSS.
  static constexpr int kMD5 = 0;
  static constexpr int kSHA1 = 1;
  static constexpr int kSHA256 = 2;
  static constexpr int kSHA512 = 3;

  // Longest payload publicDecrypt hands back: a SHA-512 DigestInfo.
  static constexpr size_t kMaxPayload = 83;

  struct Key {
    FixedBigNum n;
    FixedBigNum e;
  };

  virtual ~AsymmRSA() = default;

  // Reads an RSAPublicKey SEQUENCE {n, e} from the `max` octets of `encoding`
  // (the key's real length). Returns 1, or -1 for a null key, a malformed
  // encoding, or a key unfit for verification: n zero, even or above 4096
  // bits; e even or below 3.
  static int decodePublicKey(Key* key, const uint8_t* encoding, size_t max);

  // The PKCS #1 v1.5 payload of `signature`: s^e mod n must be the block
  // 00 01, at least eight FF, 00, payload. Copies at most kMaxPayload octets
  // to out and returns their number, or -1 (also for a signature not exactly
  // as long as n, or s >= n).
  int publicDecrypt(const Key& key, uint8_t* out, const uint8_t* signature, size_t signatureLength);

  // RSASSA-PKCS1-v1_5 verification of a digest made with the selected hash:
  // the block 00 01 FF..FF 00 DigestInfo digest is built for the length of n
  // and compared with s^e mod n in all its octets. Returns 1 when they agree,
  // else -1.
  int verifyPKCS1(const Key& key, int hashSelector, const uint8_t* digest, size_t digestLength,
                  const uint8_t* signature, size_t signatureLength);

 protected:
  // Octets of n, or 0 for a key unfit for verification.
  static size_t modulusOctets(const Key& key);
  // em = s^e mod n in exactly emLength octets. Returns false when the
  // signature is not k octets long, s >= n, or the value needs more octets.
  static bool publicOperation(const Key& key, const uint8_t* signature, size_t signatureLength,
                              uint8_t* em, size_t emLength);
  // Digest size of a selector, 0 for an unknown one.
  static size_t digestSize(int hashSelector);
};
