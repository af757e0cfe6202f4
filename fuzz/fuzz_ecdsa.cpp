// Fuzz target for ECDSA P-256 verification: key, signature and DER decoding
// from arbitrary bytes. Input: one byte choosing the key form (low bit: 91 or
// 69 bytes), the key, a 32-byte digest (each cut short when the input ends),
// then the signature with its real length. Every input must verify or fail
// with a code; keys and signatures sit in buffers of exactly their length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/AsymmECDSA.h"
#include "crypto/NamedCurve.h"

namespace {

// Takes up to `want` bytes from the front of the input into a buffer of their own.
std::vector<uint8_t> take(const uint8_t*& data, size_t& size, size_t want) {
  const size_t got = want < size ? want : size;
  std::vector<uint8_t> out(data, data + got);
  data += got;
  size -= got;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t keyForm = (data[0] & 1) ? AsymmECDSA::kShortKeyLength : AsymmECDSA::kSpkiKeyLength;
  ++data;
  --size;
  const std::vector<uint8_t> key = take(data, size, keyForm);
  uint8_t digest[AsymmECDSA::kDigestSize] = {};
  const std::vector<uint8_t> digestBytes = take(data, size, sizeof digest);
  if (!digestBytes.empty()) std::memcpy(digest, digestBytes.data(), digestBytes.size());
  const std::vector<uint8_t> signature(data, data + size);

  EcdsaSignature decoded;
  const int decodedRc = AsymmECDSA::decodeSignature(signature.data(), signature.size(), decoded);
  if (decodedRc != 0 && (!decoded.r.isZero() || !decoded.s.isZero())) std::abort();

  EccGroup group;
  if (group.load(NamedCurve::secp256r1()) != 0) return 0;
  EccPoint Q;
  AsymmECDSA::decodePublicKey(group, Q, key.data(), int32_t(key.size()));

  const int rc = AsymmECDSA::verify(key.data(), int32_t(key.size()), digest, signature.data(),
                                    int32_t(signature.size()));
  if (rc == 0 && decodedRc != 0) std::abort();  // accepted what the decoder refused
  return 0;
}
