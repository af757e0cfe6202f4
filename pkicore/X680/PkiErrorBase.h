// Error base of the processing and utility classes of the PKI core.
#pragma once

#include "X680/BString.h"

class PkiErrorBase {
 public:
  PkiErrorBase() = default;
  PkiErrorBase(const PkiErrorBase&) = delete;
  PkiErrorBase& operator=(const PkiErrorBase&) = delete;
  virtual ~PkiErrorBase() = default;

  // Replaces the error text by one line and the message; m_nErrorCode is left alone.
  void setError(const char* file, int line, const char* className, const char* methodName,
                const char* memberName, int code, const char* message);

  int m_nErrorCode = 0;
  BString m_bstrResult;
  BString m_bstrErrorText;
};
