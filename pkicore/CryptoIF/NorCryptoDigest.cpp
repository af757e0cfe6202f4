/*
 * Implements the engine's digest entry and its result names. Fixed-length hashes are looked up by
 * engine id in kDigestIds, the two SHAKE ids squeeze as many bytes as the caller's capacity, and
 * unknown ids give NORCRYPTO_NOT_SUPPORTED.
 */
#include "CryptoIF/NorCrypto.h"
#include "CryptoIF/NorCryptoHash.h"
#include "crypto/HashSHAKE.h"

namespace {

using norcrypto::Hash;

struct DigestId {
  int engineId;
  Hash hash;
};

constexpr DigestId kDigestIds[] = {{1200, Hash::MD5},    {1400, Hash::SHA1},
                                   {1500, Hash::SHA256}, {1700, Hash::SHA384},
                                   {1600, Hash::SHA512}, {1800, Hash::HAS160}};

constexpr int kShake128 = 180128;
constexpr int kShake256 = 180256;

void shake(uint32_t rate, uint8_t* out, int capacity, const uint8_t* data, int dataLength) {
  HashSHAKE state;
  // The sponge needs this order: absorb all input, finalize once, then squeeze; the output length
  // is whatever capacity is given.
  HashSHAKE::init(state, rate);
  HashSHAKE::absorb(state, data, size_t(dataLength));
  HashSHAKE::finalize(state);
  HashSHAKE::squeeze(state, out, size_t(capacity));
}

}  // namespace

int NORCRYPTO_DigestData(int engineId, uint8_t* out, int* length, const uint8_t* data,
                         int dataLength) {
  if (engineId == kShake128 || engineId == kShake256) {
    // Negative lengths are refused before the size_t casts, where they would wrap to huge values;
    // *length stays as the capacity.
    if (dataLength < 0 || *length < 0) return NORCRYPTO_BUFFER_TOO_SMALL;
    shake(engineId == kShake128 ? HashSHAKE::kRate128 : HashSHAKE::kRate256, out, *length, data,
          dataLength);
    return NORCRYPTO_SUCCESS;
  }
  for (const DigestId& id : kDigestIds) {
    if (id.engineId != engineId) continue;
    const int digestLength = int(norcrypto::digestLength(id.hash));
    // The capacity must hold the whole digest; a larger capacity is accepted, and *length is
    // lowered to the digest length.
    if (dataLength < 0 || *length < digestLength) return NORCRYPTO_BUFFER_TOO_SMALL;
    // A failing digest call is reported with the same buffer code.
    if (!norcrypto::digest(id.hash, data, size_t(dataLength), out))
      return NORCRYPTO_BUFFER_TOO_SMALL;
    *length = digestLength;
    return NORCRYPTO_SUCCESS;
  }
  return NORCRYPTO_NOT_SUPPORTED;
}

const char* NORCRYPTO_GetErrorName(int code) {
  switch (code) {
    case NORCRYPTO_SUCCESS:
      return "SUCCESS";
    case NORCRYPTO_NOT_SUPPORTED:
      return "Not supported algorithm";
    case NORCRYPTO_ASN1_ERROR:
      return "ASN.1 error";
    case NORCRYPTO_BUFFER_TOO_SMALL:
      return "Not enough buffer";
    case NORCRYPTO_VERIFY_FAILED:
      return "Verify operation error";
    default:
      return "";
  }
}
