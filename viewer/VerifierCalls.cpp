#include "viewer/VerifierCalls.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kReasonCapacity = 256;

#if !OVIDEX_HAVE_VERIFIER
// Without the library every signature stays undetermined, with a reason.
constexpr char16_t kNoLibrary[] = u"서명 검증 라이브러리가 없습니다.";

std::int32_t VerifyUnavailable(const VerifyRequest*) { return -1; }

std::int32_t ReasonUnavailable(std::int32_t, char16_t* buffer, std::int32_t capacity) {
  const auto length = static_cast<std::int32_t>(std::char_traits<char16_t>::length(kNoLibrary));
  if (buffer == nullptr) return length;
  if (capacity <= 0) return 0;
  const std::int32_t n = std::min(length, capacity - 1);
  std::char_traits<char16_t>::copy(buffer, kNoLibrary, static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}
#endif

// The library keeps one result per index; a code and the reason read after
// it belong together only while nobody verifies the same index in between.
std::mutex& VerifyPairLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

VerifierCalls LibraryVerifier() {
  VerifierCalls calls;
#if OVIDEX_HAVE_VERIFIER
  calls.verify = &Ovidex_VerifySignature;
  calls.getReason = &Ovidex_VerifySignatureGetReason;
#else
  calls.verify = &VerifyUnavailable;
  calls.getReason = &ReasonUnavailable;
#endif
  return calls;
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
