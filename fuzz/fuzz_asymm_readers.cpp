// Fuzz target for the DER readers of RSA and KCDSA keys and signatures and
// the RSA public-key operation. Input: one byte choosing the reader, then
//   0: two bytes (big-endian) giving the RSAPublicKey's length, the key, and
//      the rest as a signature for publicDecrypt and PKCS #1 v1.5 verification;
//   1: a KCDSA public key;  2: a KCDSA signature.
// Each reader gets the real length of what it reads.
#include <cstddef>
#include <cstdint>

#include "crypto/AsymmKCDSA.h"
#include "crypto/AsymmRSA.h"

namespace {

void runRsa(const uint8_t* data, size_t size) {
  if (size < 2) return;
  size_t keyLength = size_t(data[0]) << 8 | data[1];
  data += 2;
  size -= 2;
  if (keyLength > size) keyLength = size;
  AsymmRSA::Key key{};
  if (AsymmRSA::decodePublicKey(&key, data, keyLength) != 1) return;
  const uint8_t* signature = data + keyLength;
  const size_t signatureLength = size - keyLength;
  AsymmRSA rsa;
  uint8_t out[AsymmRSA::kMaxPayload];
  rsa.publicDecrypt(key, out, signature, signatureLength);
  const uint8_t digest[32] = {};
  rsa.verifyPKCS1(key, AsymmRSA::kSHA256, digest, sizeof digest, signature, signatureLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int choice = data[0] % 3;
  ++data;
  --size;
  if (choice == 0) {
    runRsa(data, size);
  } else if (choice == 1) {
    AsymmKCDSA::Key key{};
    AsymmKCDSA::decodePublicKey(&key, data, size);
  } else {
    FixedBigNum r{}, s{};
    AsymmKCDSA::decodeSignature(r, s, data, size);
  }
  return 0;
}
