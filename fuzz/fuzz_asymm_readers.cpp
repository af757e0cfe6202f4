// Fuzz target for the DER readers of RSA and KCDSA keys and signatures, the
// RSA public-key operation and KCDSA verification. Input: one byte choosing
// the path, then
//   0: two bytes (big-endian) giving the RSAPublicKey's length, the key, and
//      the rest as a signature for publicDecrypt and PKCS #1 v1.5 verification;
//   1: two bytes giving the KCDSA key's length, the key, one byte choosing
//      the hash, and the rest as the signature; what decodes is verified
//      (p of at most 2048 bits, q of at most 512).
// Each reader gets the real length of what it reads.
#include <cstddef>
#include <cstdint>

#include "crypto/AsymmKCDSA.h"
#include "crypto/AsymmRSA.h"

namespace {

// Splits off the part whose length the first two bytes give.
bool takeLengthPrefixed(const uint8_t*& data, size_t& size, const uint8_t*& part,
                        size_t& partLength) {
  if (size < 2) return false;
  partLength = size_t(data[0]) << 8 | data[1];
  data += 2;
  size -= 2;
  if (partLength > size) partLength = size;
  part = data;
  data += partLength;
  size -= partLength;
  return true;
}

void runRsa(const uint8_t* data, size_t size) {
  const uint8_t* der = nullptr;
  size_t derLength = 0;
  if (!takeLengthPrefixed(data, size, der, derLength)) return;
  AsymmRSA::Key key{};
  if (AsymmRSA::decodePublicKey(&key, der, derLength) != 1) return;
  AsymmRSA rsa;
  uint8_t out[AsymmRSA::kMaxPayload];
  rsa.publicDecrypt(key, out, data, size);
  const uint8_t digest[32] = {};
  rsa.verifyPKCS1(key, AsymmRSA::kSHA256, digest, sizeof digest, data, size);
}

void runKcdsa(const uint8_t* data, size_t size) {
  const uint8_t* der = nullptr;
  size_t derLength = 0;
  if (!takeLengthPrefixed(data, size, der, derLength) || size < 1) return;
  const int selector = data[0] % 3;
  ++data;
  --size;
  AsymmKCDSA::Key key{};
  const bool keyRead = AsymmKCDSA::decodePublicKey(&key, der, derLength) == 1;
  FixedBigNum r{}, s{};
  const bool signatureRead =
      AsymmKCDSA::decodeSignature(r, s, data, size, AsymmKCDSA::digestLength(selector)) == 1;
  if (!keyRead || !signatureRead || bnNumBits(key.slot[AsymmKCDSA::Key::kP]) > 2048 ||
      bnNumBits(key.slot[AsymmKCDSA::Key::kQ]) > 512) {
    return;
  }
  AsymmKCDSA kcdsa;
  static const uint8_t kMessage[] = "fuzz";
  uint8_t h[32];
  const int hLength = kcdsa.hashMessage(key, selector, kMessage, sizeof kMessage - 1, h);
  if (hLength > 0) kcdsa.verify(key, selector, h, size_t(hLength), r, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int choice = data[0] % 2;
  if (choice == 0) {
    runRsa(data + 1, size - 1);
  } else {
    runKcdsa(data + 1, size - 1);
  }
  return 0;
}
