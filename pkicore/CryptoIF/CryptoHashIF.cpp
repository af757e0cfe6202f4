/*
 * Hashes through NORCRYPTO_DigestData. It maps the PKI code to an engine id, hashes into a
 * 256-byte stack buffer, and copies the used part into the caller's BString only after every step
 * has succeeded.
 */
#include "CryptoIF/CryptoHashIF.h"

#include <utility>

#include "CryptoIF/NorCrypto.h"

namespace {

constexpr const char* kClass = "CryptoHashIF";
constexpr int kNoEngineId = 1;
constexpr int kEngineFailed = 4;
constexpr int kOutputCapacity = 256;

}  // namespace

int CryptoHashIF::DigestData(int algorithmCode, const BString& data, BString& digest) {
  return DigestData(algorithmCode, data.m_pData, data.m_nLength, digest);
}

int CryptoHashIF::DigestData(int algorithmCode, const void* data, int length, BString& digest) {
  const int engineId = toEngineAlgID(algorithmCode);
  if (engineId == -1) {
    setUnsupportedAlgID(__FILE__, __LINE__, kClass, "DigestData", algorithmCode);
    return kNoEngineId;
  }
  uint8_t out[kOutputCapacity];
  // The capacity goes in and the digest length comes back; ids that fill the whole capacity return
  // all 256 bytes.
  int outLength = kOutputCapacity;
  // Null data is replaced by a one-byte buffer so the engine never receives a null pointer.
  static const uint8_t kNoBytes[1] = {0};
  const auto* bytes = data != nullptr ? static_cast<const uint8_t*>(data) : kNoBytes;
  const int rc = NORCRYPTO_DigestData(engineId, out, &outLength, bytes, length);
  if (rc != NORCRYPTO_SUCCESS) {
    setError(__FILE__, __LINE__, kClass, "DigestData", "NORCRYPTO_DigestData", kEngineFailed,
             NORCRYPTO_GetErrorName(rc));
    return kEngineFailed;
  }
  BString result;
  result.assign(reinterpret_cast<const char*>(out), outLength);
  if (result.m_nStatus != BString::kStatusOk) {
    setError(__FILE__, __LINE__, kClass, "DigestData", "digest", kEngineFailed,
             "No memory for the digest.");
    return kEngineFailed;
  }
  digest = std::move(result);
  return 0;
}
