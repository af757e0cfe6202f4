// Process-wide map from signature index to the last result verified for it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "verifier/VerifyResult.h"

namespace ovidex {

class VerifyResultStore {
 public:
  // Replaces the record of the index as a whole; returns its code.
  VerifyCode Store(std::int32_t index, const VerifyResult& result);

  // The stored reason of the index, without inserting a record.
  std::optional<std::u16string> Reason(std::int32_t index) const;

  // A copy of the stored record, when there is one.
  std::optional<VerifyResult> Find(std::int32_t index) const;

  static VerifyResultStore& Instance();

 private:
  mutable std::mutex m_mutex;
  // A record is some kilobytes; a document of many fields that were never
  // signed gives each the same one, so equal records are kept once.
  std::map<std::int32_t, std::shared_ptr<const VerifyResult>> m_results;
  std::shared_ptr<const VerifyResult> m_lastStored;
};

}  // namespace ovidex
