// A byte string as the engine takes it: a string without data is an empty
// buffer, never a null pointer.
#pragma once

#include <cstdint>

#include "X680/BString.h"

namespace norcrypto {

inline const uint8_t* bytes(const BString& s) {
  static const uint8_t kEmpty[1] = {0};
  return s.m_pData != nullptr ? reinterpret_cast<const uint8_t*>(s.m_pData) : kEmpty;
}

}  // namespace norcrypto
