#include "verifier/ResultStore.h"

namespace ovidex {

VerifyCode VerifyResultStore::Store(std::int32_t index, const VerifyResult& result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  VerifyResult& record = m_results[index];
  CopyVerifyResult(record, result);
  return record.code;
}

std::optional<std::u16string> VerifyResultStore::Reason(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_results.find(index);
  if (it == m_results.end()) return std::nullopt;
  return it->second.reason;
}

std::optional<VerifyResult> VerifyResultStore::Find(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_results.find(index);
  if (it == m_results.end()) return std::nullopt;
  return it->second;
}

VerifyResultStore& VerifyResultStore::Instance() {
  static VerifyResultStore store;
  return store;
}

}  // namespace ovidex
