#include "viewer/document/VerifierCalls.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kReasonCapacity = 256;

// The library keeps one result per index; a code and the reason read after
// it belong together only while nobody verifies the same index in between.
std::mutex& VerifyPairLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

VerifierCalls LibraryVerifier() {
  VerifierCalls calls;
  calls.verify = &Ovidex_VerifySignature;
  calls.getReason = &Ovidex_VerifySignatureGetReason;
  calls.dialog = &Ovidex_VerifySignatureDialog;
  return calls;
}

void ShowVerifyDialog(const VerifierCalls& calls, const VerifyRequest& request) {
  if (calls.dialog != nullptr) calls.dialog(&request);
}

int VerifyOnly(const VerifierCalls& calls, const VerifyRequest& request) {
  return calls.verify != nullptr ? calls.verify(&request) : -1;
}

int VerifyWithReason(const VerifierCalls& calls, const VerifyRequest& request,
                     std::u16string& reason) {
  reason.clear();
  if (calls.verify == nullptr) return -1;
  const std::lock_guard<std::mutex> hold(VerifyPairLock());
  const int code = calls.verify(&request);
  if (code != 0 && calls.getReason != nullptr) {
    char16_t buffer[kReasonCapacity] = {};
    const std::int32_t copied = calls.getReason(request.index, buffer, kReasonCapacity);
    if (copied > 0)
      reason.assign(buffer, static_cast<std::size_t>(std::min(copied, kReasonCapacity - 1)));
  }
  return code;
}
