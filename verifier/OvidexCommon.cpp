// The library's exported entry points.
#include "verifier/OvidexCommon.h"

#include <algorithm>

#include "verifier/CertificateStores.h"
#include "verifier/CrlStore.h"
#include "verifier/ResultDialog.h"
#include "verifier/ResultStore.h"
#include "verifier/TrustedStore.h"
#include "verifier/VerifyPipeline.h"

namespace {

// Verifies into a fresh record and stores it whole under the request's index.
std::int32_t VerifyAndStore(const VerifyRequest& request, ovidex::VerifyResult& result) {
  ovidex::CrlStore crlStore;  // the CRLs this signature carries, for this call only
  ovidex::VerifySignatureRequest(crlStore, result, request);
  // The returned value is the stored record's code: 0 when valid and trusted, 1 when it does not
  // hold, -1 when it cannot be judged.
  return static_cast<std::int32_t>(
      ovidex::VerifyResultStore::Instance().Store(request.index, result));
}

}  // namespace

extern "C" OVIDEX_COMMON_API int32_t Ovidex_VerifySignature(const VerifyRequest* request) {
  if (!request) return -1;
  // Each call starts from a default-constructed result, so nothing carries over between calls.
  ovidex::VerifyResult result;
  return VerifyAndStore(*request, result);
}

extern "C" OVIDEX_COMMON_API void Ovidex_VerifySignatureDialog(const VerifyRequest* request) {
  if (!request) return;
  ovidex::VerifyResult result;
  // The result is stored before the dialog is tried, so it can be read by index even if the dialog
  // cannot be shown.
  VerifyAndStore(*request, result);
  ovidex::ShowResultDialog(result, request->language, request->parentWindow);
}

extern "C" OVIDEX_COMMON_API int32_t Ovidex_VerifySignatureGetReason(int32_t index,
                                                                     char16_t* buffer,
                                                                     int32_t capacity) {
  const std::optional<std::u16string> reason = ovidex::VerifyResultStore::Instance().Reason(index);
  if (!reason) return 0;
  // Clamped to INT32_MAX so the length fits the int32 return value.
  const auto length = static_cast<int32_t>(std::min<size_t>(reason->size(), INT32_MAX));
  // A null buffer only asks for the length, so the caller can size a buffer.
  if (!buffer) return length;
  if (capacity <= 0) return 0;
  // One slot is kept for the NUL. A reason of 10 characters with capacity 4 copies 3 and writes
  // NUL at [3]; with capacity 1 only the NUL is written.
  const int32_t copied = std::min(length, capacity - 1);
  std::copy_n(reason->data(), copied, buffer);
  buffer[copied] = u'\0';
  return copied;
}

extern "C" OVIDEX_COMMON_API void Ovidex_RefreshTrustedStore(void) {
  // Reloads the private trusted store first, then the system bundle.
  ovidex::RefreshTrustedStore(ovidex::GetTrustedStore());
  ovidex::RefreshSystemBundle();
}
