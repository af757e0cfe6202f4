/*
 * Verifies a signature for a numeric engine identifier by looking the identifier up in constant
 * tables. Each table pairs the identifiers of one scheme (PKCS#1 v1.5 RSA, RSA-PSS, KCDSA, ECDSA
 * or ML-DSA) with its hash or parameter set. NORCRYPTO_VerifyData tries the tables in turn and
 * sends the key, signature and data to the matching scheme's helper. The RSA helpers share the key
 * decoding and hashing step. Each helper turns the library's own success value into
 * NORCRYPTO_SUCCESS and any other verification outcome into a failure code. ML-DSA has its own
 * entry point, which checks the key and signature lengths against the parameter set before
 * verifying.
 */
#include <cstring>
#include <iterator>

#include "CryptoIF/NorCrypto.h"
#include "CryptoIF/NorCryptoHash.h"
#include "crypto/AsymmECDSA.h"
#include "crypto/AsymmKCDSA.h"
#include "crypto/AsymmMLDSA.h"
#include "crypto/AsymmRSA2.h"
#include "crypto/FixedBigNum.h"

namespace {

using norcrypto::Hash;

// One ML-DSA parameter set: the engine identifier, the exact key and signature lengths it accepts,
// and the AsymmMLDSA member that verifies with it.
struct MldsaSet {
  int engineId;
  int keyLength;
  int signatureLength;
  // A pointer to an AsymmMLDSA member function, called on a local object in NORCRYPTO_VerifyMLDSA.
  int (AsymmMLDSA::*verify)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
                            const uint8_t*, size_t);
};

// Searched in order by engine identifier; each identifier appears once, so at most one set can
// match.
constexpr MldsaSet kMldsaSets[] = {{170044, 1312, 2420, &AsymmMLDSA::verify44},
                                   {170065, 1952, 3309, &AsymmMLDSA::verify65},
                                   {170087, 2592, 4627, &AsymmMLDSA::verify87}};

// Ids of the signature families and the hash each uses.
struct HashedId {
  int engineId;
  Hash hash;
};

// PKCS#1 v1.5 identifiers with their hash. The MD5 entries are kept so they can be refused with
// NOT_SUPPORTED instead of being reported as unknown.
constexpr HashedId kPkcs1Ids[] = {
    {121200, Hash::MD5},    {121201, Hash::MD5},    {121202, Hash::MD5},    {121400, Hash::SHA1},
    {121401, Hash::SHA1},   {121402, Hash::SHA1},   {121501, Hash::SHA256}, {121502, Hash::SHA256},
    {121601, Hash::SHA512}, {121602, Hash::SHA512}, {160002, Hash::SHA1},   {160003, Hash::SHA256},
    {160004, Hash::SHA512}, {160012, Hash::SHA1},   {160013, Hash::SHA256}, {160014, Hash::SHA512}};

// RSA-PSS identifiers with their hash; the salt length comes from the caller.
constexpr HashedId kPssIds[] = {
    {130001, Hash::SHA1},   {130003, Hash::SHA1},   {130023, Hash::SHA1},   {130025, Hash::SHA1},
    {130002, Hash::SHA256}, {130004, Hash::SHA256}, {130005, Hash::SHA256}, {130006, Hash::SHA256},
    {130021, Hash::SHA512}, {130022, Hash::SHA512}, {130024, Hash::SHA512}, {130026, Hash::SHA512}};

// KCDSA identifiers. Only SHA-1, SHA-256 and HAS-160 occur here, which kcdsaHashSelector relies
// on.
constexpr HashedId kKcdsaIds[] = {{150002, Hash::SHA1},   {150003, Hash::SHA1},
                                  {150004, Hash::SHA256}, {150005, Hash::SHA256},
                                  {150006, Hash::HAS160}, {150007, Hash::HAS160}};

// The ECDSA identifiers; they carry no hash because verifyEcdsa always uses SHA-256.
constexpr int kEcdsaIds[] = {160041, 160042};

// Linear search that returns the first entry with the identifier, or null. The array size N comes
// from the table reference.
template <size_t N>
const HashedId* findId(const HashedId (&table)[N], int engineId) {
  for (const HashedId& id : table)
    if (id.engineId == engineId) return &id;
  return nullptr;
}

// Moduli this short can be factored: their signatures prove nothing.
constexpr int kMinRsaModulusBits = 1024;

// Translates the hash into AsymmRSA's own selector for the PKCS#1 and PSS calls.
int rsaHashSelector(Hash hash) {
  switch (hash) {
    case Hash::MD5:
      return AsymmRSA::kMD5;
    case Hash::SHA1:
      return AsymmRSA::kSHA1;
    case Hash::SHA256:
      return AsymmRSA::kSHA256;
    case Hash::SHA512:
      return AsymmRSA::kSHA512;
    case Hash::SHA384:  // no RSA identifier signs with it
    case Hash::HAS160:
      break;
  }
  // Every hash in kPkcs1Ids and kPssIds has a case above, so the shown callers never get -1.
  return -1;
}

// Decodes the RSAPublicKey into `rsaKey`; 0, 8 (does not decode) or 1
// (modulus under 1024 bits).
int decodeRsaKey(AsymmRSA::Key& rsaKey, const uint8_t* key, int keyLength) {
  // The key structure is zeroed before decoding, so fields the decoder does not set hold no stack
  // garbage.
  std::memset(&rsaKey, 0, sizeof(rsaKey));
  if (AsymmRSA::decodePublicKey(&rsaKey, key, size_t(keyLength)) != 1) return NORCRYPTO_ASN1_ERROR;
  // Example: a 512-bit modulus gives NORCRYPTO_NOT_SUPPORTED even when the signature itself would
  // verify.
  if (bnNumBits(rsaKey.n) < kMinRsaModulusBits) return NORCRYPTO_NOT_SUPPORTED;
  return NORCRYPTO_SUCCESS;
}

// What both RSA schemes start with: the key decoded and the data hashed.
struct RsaInput {
  AsymmRSA::Key key;
  uint8_t digest[norcrypto::kMaxDigestSize];
};

// 0, or the entry's result for a key that does not decode (8), a modulus
// under 1024 bits (1) or a hash without its work area (12).
int prepareRsa(RsaInput& in, const uint8_t* key, int keyLength, Hash hash, const uint8_t* data,
               int dataLength) {
  if (const int rc = decodeRsaKey(in.key, key, keyLength)) return rc;
  // A failed digest means the SHA-384 or SHA-512 object could not be allocated; it is reported as
  // a verification failure.
  if (!norcrypto::digest(hash, data, size_t(dataLength), in.digest)) return NORCRYPTO_VERIFY_FAILED;
  return NORCRYPTO_SUCCESS;
}

int verifyPkcs1(const uint8_t* key, int keyLength, Hash hash, const uint8_t* signature,
                int signatureLength, const uint8_t* data, int dataLength) {
  RsaInput in;
  if (const int rc = prepareRsa(in, key, keyLength, hash, data, dataLength)) return rc;
  AsymmRSA rsa;
  // The signature is checked against the precomputed digest, with digestLength giving how many
  // bytes of in.digest are valid.
  const int rc = rsa.verifyPKCS1(in.key, rsaHashSelector(hash), in.digest,
                                 norcrypto::digestLength(hash), signature, size_t(signatureLength));
  // AsymmRSA reports success as 1; any other value, including errors, becomes VERIFY_FAILED.
  return rc == 1 ? NORCRYPTO_SUCCESS : NORCRYPTO_VERIFY_FAILED;
}

int verifyPss(const uint8_t* key, int keyLength, Hash hash, int saltLength,
              const uint8_t* signature, int signatureLength, const uint8_t* data, int dataLength) {
  RsaInput in;
  if (const int rc = prepareRsa(in, key, keyLength, hash, data, dataLength)) return rc;
  AsymmRSA2 rsa;
  const int rc =
      rsa.verifyPSS(in.key, rsaHashSelector(hash), in.digest, norcrypto::digestLength(hash),
                    size_t(saltLength), signature, size_t(signatureLength));
  return rc == 1 ? NORCRYPTO_SUCCESS : NORCRYPTO_VERIFY_FAILED;
}

// Anything other than SHA-1 or SHA-256 becomes HAS-160, which matches the remaining hash in
// kKcdsaIds.
int kcdsaHashSelector(Hash hash) {
  switch (hash) {
    case Hash::SHA1:
      return AsymmKCDSA::kSHA1;
    case Hash::SHA256:
      return AsymmKCDSA::kSHA256;
    default:
      return AsymmKCDSA::kHAS160;
  }
}

// KCDSA over the signed data: H = h(z || M) from the key and the data, then
// the verification of (r, s) for H.
int verifyKcdsa(const uint8_t* key, int keyLength, Hash hash, const uint8_t* signature,
                int signatureLength, const uint8_t* data, int dataLength) {
  const int selector = kcdsaHashSelector(hash);
  AsymmKCDSA::Key kcdsaKey;
  std::memset(&kcdsaKey, 0, sizeof(kcdsaKey));
  if (AsymmKCDSA::decodePublicKey(&kcdsaKey, key, size_t(keyLength)) != 1)
    return NORCRYPTO_ASN1_ERROR;
  FixedBigNum r, s;
  std::memset(&r, 0, sizeof(r));
  std::memset(&s, 0, sizeof(s));
  // The expected size of r and s follows the selected hash's digest length, so the same signature
  // bytes can decode under one selector and not under another.
  if (AsymmKCDSA::decodeSignature(r, s, signature, size_t(signatureLength),
                                  AsymmKCDSA::digestLength(selector)) != 1)
    return NORCRYPTO_ASN1_ERROR;
  AsymmKCDSA kcdsa;
  uint8_t H[norcrypto::kMaxDigestSize];
  // hashMessage returns the length it wrote into H, or a negative value on failure; that length is
  // then passed to verify.
  const int hLength = kcdsa.hashMessage(kcdsaKey, selector, data, size_t(dataLength), H);
  if (hLength < 0) return NORCRYPTO_VERIFY_FAILED;
  return kcdsa.verify(kcdsaKey, selector, H, size_t(hLength), r, s) == 1 ? NORCRYPTO_SUCCESS
                                                                         : NORCRYPTO_VERIFY_FAILED;
}

// The key and signature go to AsymmECDSA::verify in their given form; only the data is hashed
// here.
int verifyEcdsa(const uint8_t* key, int keyLength, const uint8_t* signature, int signatureLength,
                const uint8_t* data, int dataLength) {
  uint8_t digest[AsymmECDSA::kDigestSize];
  if (!norcrypto::digest(Hash::SHA256, data, size_t(dataLength), digest))
    return NORCRYPTO_VERIFY_FAILED;
  // Unlike the RSA and KCDSA calls, AsymmECDSA::verify reports success as 0.
  return AsymmECDSA::verify(key, keyLength, digest, signature, signatureLength) == 0
             ? NORCRYPTO_SUCCESS
             : NORCRYPTO_VERIFY_FAILED;
}

}  // namespace

// Example: 170065 with a 1952-byte key and a 3309-byte signature goes to verify65; the same
// identifier with a 1312-byte key returns BAD_KEY_LENGTH before any cryptography runs.
int NORCRYPTO_VerifyMLDSA(int engineId, const uint8_t* key, int keyLength, const uint8_t* data,
                          int dataLength, const uint8_t* signature, int signatureLength) {
  for (const MldsaSet& set : kMldsaSets) {
    if (set.engineId != engineId) continue;
    if (keyLength != set.keyLength) return NORCRYPTO_MLDSA_BAD_KEY_LENGTH;
    if (signatureLength != set.signatureLength) return NORCRYPTO_MLDSA_BAD_SIGNATURE_LENGTH;
    // Checked only after both lengths match, so a negative data length is reported as a
    // verification failure, not as a length error.
    if (dataLength < 0) return NORCRYPTO_MLDSA_VERIFY_FAILED;
    // The same two-byte buffer is passed as the context argument on every ML-DSA call.
    static constexpr uint8_t kPureEmptyContext[2] = {0x00, 0x00};
    AsymmMLDSA mldsa;
    const int rc = (mldsa.*set.verify)(signature, size_t(signatureLength), data, size_t(dataLength),
                                       kPureEmptyContext, key, size_t(keyLength));
    // The ML-DSA verifiers report success as 0.
    return rc == 0 ? NORCRYPTO_SUCCESS : NORCRYPTO_MLDSA_VERIFY_FAILED;
  }
  // The identifier is in no ML-DSA set.
  return NORCRYPTO_NOT_SUPPORTED;
}

int NORCRYPTO_VerifyData(const uint8_t* key, int keyLength, int engineId, const uint8_t* signature,
                         int signatureLength, const uint8_t* data, int dataLength,
                         int pssSaltLength) {
  // Negative lengths are refused before any table lookup, so the size_t conversions in the helpers
  // never see a negative value.
  if (keyLength < 0 || signatureLength < 0 || dataLength < 0) return NORCRYPTO_ASN1_ERROR;
  if (const HashedId* id = findId(kPkcs1Ids, engineId)) {
    // MD5 signatures can be forged.
    if (id->hash == Hash::MD5) return NORCRYPTO_NOT_SUPPORTED;
    return verifyPkcs1(key, keyLength, id->hash, signature, signatureLength, data, dataLength);
  }
  if (const HashedId* id = findId(kPssIds, engineId)) {
    // A negative salt length selects NORCRYPTO_PSS_DEFAULT_SALT; for example -1 becomes the
    // default and 32 stays 32.
    const int salt = pssSaltLength < 0 ? NORCRYPTO_PSS_DEFAULT_SALT : pssSaltLength;
    return verifyPss(key, keyLength, id->hash, salt, signature, signatureLength, data, dataLength);
  }
  if (const HashedId* id = findId(kKcdsaIds, engineId))
    return verifyKcdsa(key, keyLength, id->hash, signature, signatureLength, data, dataLength);
  // The tables hold disjoint identifiers, so the order of these lookups does not change which
  // scheme is chosen.
  for (int ecdsaId : kEcdsaIds)
    if (ecdsaId == engineId)
      return verifyEcdsa(key, keyLength, signature, signatureLength, data, dataLength);
  // An identifier in none of the tables is unsupported.
  return NORCRYPTO_NOT_SUPPORTED;
}
