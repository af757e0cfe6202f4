// Fuzz target for ML-DSA verification: public-key, signature and hint
// decoding from arbitrary bytes. Input: one byte choosing the parameter set,
// then the public key, then the signature (each cut short when the input
// ends), then the message. Every input must verify or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/AsymmMLDSA.h"

namespace {

// Takes up to `want` bytes from the front of the input.
const uint8_t* take(const uint8_t*& data, size_t& size, size_t want, size_t& got) {
  got = want < size ? want : size;
  const uint8_t* p = data;
  data += got;
  size -= got;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const mldsa::Params* sets[] = {&mldsa::kMLDSA44, &mldsa::kMLDSA65, &mldsa::kMLDSA87};
  const int choice = data[0] % 3;
  const mldsa::Params& p = *sets[choice];
  ++data;
  --size;
  size_t pkLen = 0, sigLen = 0;
  const uint8_t* pk = take(data, size, p.publicKeyBytes, pkLen);
  const uint8_t* sig = take(data, size, p.signatureBytes, sigLen);
  const uint8_t prefix[2] = {0, 0};

  AsymmMLDSA verifier;
  int result = -1;
  switch (choice) {
    case 0:
      result = verifier.verify44(sig, sigLen, data, size, prefix, pk, pkLen);
      break;
    case 1:
      result = verifier.verify65(sig, sigLen, data, size, prefix, pk, pkLen);
      break;
    default:
      result = verifier.verify87(sig, sigLen, data, size, prefix, pk, pkLen);
      break;
  }
  if (result != 0 && result != -1) std::abort();
  return 0;
}
