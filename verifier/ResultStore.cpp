/*
 * Keeps, per signature index, a shared pointer to a copied result, guarded by one mutex; a result
 * equal to the last one stored reuses that record instead of copying it again.
 */
#include "verifier/ResultStore.h"

namespace ovidex {

VerifyCode VerifyResultStore::Store(std::int32_t index, const VerifyResult& result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the last stored record is compared, so identical results for indexes 0 and 1 stored one
  // after the other share one record.
  if (m_lastStored == nullptr || !(*m_lastStored == result)) {
    auto record = std::make_shared<VerifyResult>();
    CopyVerifyResult(*record, result);
    m_lastStored = std::move(record);
  }
  m_results[index] = m_lastStored;
  return m_lastStored->code;
}

std::optional<std::u16string> VerifyResultStore::Reason(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_results.find(index);
  if (it == m_results.end()) return std::nullopt;
  return it->second->reason;
}

std::optional<VerifyResult> VerifyResultStore::Find(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_results.find(index);
  if (it == m_results.end()) return std::nullopt;
  // Returns a copy, so the caller holds nothing that refers to the shared record once the lock is
  // released.
  return *it->second;
}

VerifyResultStore& VerifyResultStore::Instance() {
  // A function-local static, created once on first use, which C++ makes thread-safe.
  static VerifyResultStore store;
  return store;
}

}  // namespace ovidex
