/*
 * Verifies signatures through the engine. VerifyData maps the PKI code to an engine id, sends the
 * three ML-DSA ids in kMldsaFailures to verifyMldsa, and sends all other ids to
 * NORCRYPTO_VerifyData. For the non-ML-DSA ids the engine's own code is returned, and
 * recordEngineFailure writes the lengths, plus the hex bytes for small inputs, into the error
 * text. Every ML-DSA failure collapses to one result per id.
 */
#include "CryptoIF/CryptoSignIF.h"

#include <utility>

#include "CryptoIF/NorCrypto.h"
#include "CryptoIF/NorCryptoBytes.h"

namespace {

constexpr const char* kClass = "CryptoSignIF";
constexpr int kNoEngineId = 1;
// Below this sum of key, signature and data lengths the failure text carries their bytes.
constexpr int kHexInputLimit = 900;

struct MldsaFailure {
  int engineId;
  const char* label;
  int result;
};

// Each ML-DSA engine id paired with the label and result reported for any failure of that id.
constexpr MldsaFailure kMldsaFailures[] = {
    {170087, "NORCRYPTO_SignData(MLDSA_MakeSignature87)", 15},
    {170065, "NORCRYPTO_SignData(MLDSA_MakeSignature65)", 16},
    {170044, "NORCRYPTO_SignData(MLDSA_MakeSignature44)", 17}};

const MldsaFailure* mldsaSet(int engineId) {
  for (const MldsaFailure& set : kMldsaFailures)
    if (set.engineId == engineId) return &set;
  return nullptr;
}

// True for the engine ids that refusalReason treats as RSA signatures.
bool isRsaSignatureId(int id) {
  return (id >= 121200 && id <= 121602) || (id >= 130001 && id <= 130006) ||
         (id >= 130021 && id <= 130026) || (id >= 160002 && id <= 160004) ||
         (id >= 160012 && id <= 160014);
}

// Why the engine refuses an RSA id it knows: MD5 signatures and small moduli
// can be forged. Null for any other refusal.
const char* refusalReason(int engineId, int result) {
  if (result != NORCRYPTO_NOT_SUPPORTED || !isRsaSignatureId(engineId)) return nullptr;
  // Among the RSA ids, this first range gets the MD5 text, and every other refused RSA id gets the
  // key-size text.
  if (engineId >= 121200 && engineId <= 121202) return "MD5 signatures are not supported.";
  return "RSA keys under 1024 bits are not supported.";
}

BString hexOf(const BString& s) { return BString(s).toHex(); }

}  // namespace

int CryptoSignIF::VerifyData(int algorithmCode, const BString& publicKey, const BString& data,
                             const BString& signature, int pssSaltLength) {
  const int engineId = toEngineAlgID(algorithmCode);
  if (engineId == -1) {
    setUnsupportedAlgID(__FILE__, __LINE__, kClass, "VerifyData", algorithmCode);
    return kNoEngineId;
  }
  if (const MldsaFailure* set = mldsaSet(engineId)) {
    return verifyMldsa(engineId, set->label, set->result, publicKey, data, signature);
  }
  // norcrypto::bytes turns a BString without data into an empty buffer; pssSaltLength is used only
  // on this path.
  const int rc = NORCRYPTO_VerifyData(norcrypto::bytes(publicKey), publicKey.m_nLength, engineId,
                                      norcrypto::bytes(signature), signature.m_nLength,
                                      norcrypto::bytes(data), data.m_nLength, pssSaltLength);
  if (rc != NORCRYPTO_SUCCESS) recordEngineFailure(engineId, rc, publicKey, data, signature);
  // rc is returned unchanged, so the caller sees the engine codes 0, 1, 8 or 12.
  return rc;
}

int CryptoSignIF::verifyMldsa(int engineId, const char* failureLabel, int failureResult,
                              const BString& publicKey, const BString& data,
                              const BString& signature) {
  const int rc = NORCRYPTO_VerifyMLDSA(engineId, norcrypto::bytes(publicKey), publicKey.m_nLength,
                                       norcrypto::bytes(data), data.m_nLength,
                                       norcrypto::bytes(signature), signature.m_nLength);
  if (rc == NORCRYPTO_SUCCESS) return 0;
  // Every engine code (1, 63, 66 or 67) becomes the id's single result. NORCRYPTO_GetErrorName has
  // no text for 63, 66 or 67, so those leave the message empty.
  setError(__FILE__, __LINE__, kClass, "SignData", failureLabel, failureResult,
           NORCRYPTO_GetErrorName(rc));
  return failureResult;
}

void CryptoSignIF::recordEngineFailure(int engineId, int result, const BString& publicKey,
                                       const BString& data, const BString& signature) {
  BString message;
  // Example: a 270-byte key, a 256-byte signature and 300 bytes of data sum to 826, which is under
  // 900, so their hex is included; a total of 900 gives the lengths only.
  if (publicKey.m_nLength + signature.m_nLength + data.m_nLength < kHexInputLimit) {
    message.printf("INPUT_INFO:nAlgId=[%d] KeySize=[%d][%s] SigLen=[%d][%s] InputLen=[%d][%s]",
                   engineId, publicKey.m_nLength, hexOf(publicKey).getString(), signature.m_nLength,
                   hexOf(signature).getString(), data.m_nLength, hexOf(data).getString());
  } else {
    message.printf("INPUT_INFO:nAlgId=[%d] KeySize=[%d] SigLen=[%d] InputLen=[%d]", engineId,
                   publicKey.m_nLength, signature.m_nLength, data.m_nLength);
  }
  if (const char* reason = refusalReason(engineId, result)) {
    BString withReason;
    // The reason comes first, separated by a comma from the input details.
    withReason.printf("%s,%s", reason, message.getString());
    message = std::move(withReason);
  }
  setError(__FILE__, __LINE__, kClass, "VerifyData", "NORCRYPTO_VerifyData", result,
           message.getString());
}
