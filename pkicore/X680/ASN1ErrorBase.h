// Error base of every ASN.1 structure class. Besides the error fields it keeps
// the structure's own tagging when it is itself a tagged component, recorded
// when decoded and used again when encoded.
#pragma once

#include <cstdint>

#include "X680/BString.h"

class ASN1ErrorBase {
 public:
  ASN1ErrorBase() = default;
  ASN1ErrorBase(const ASN1ErrorBase&) = delete;
  ASN1ErrorBase& operator=(const ASN1ErrorBase&) = delete;
  virtual ~ASN1ErrorBase() = default;

  // Replaces the error text by one line and the message; m_nErrorCode is left alone.
  void setError(const char* file, int line, const char* className, const char* methodName,
                const char* memberName, int code, const char* message);

  BString m_bstrOutput;
  std::int32_t m_nOptionTagNo = 0;
  std::uint8_t m_ucTaggedType = 0;  // 0 none, 1 implicit, 2 explicit
  std::uint8_t m_ucClass = 0;       // class bits of the tag, e.g. 0x80
  std::int32_t m_nErrorCode = 0;
  BString m_bstrErrorText;
};
