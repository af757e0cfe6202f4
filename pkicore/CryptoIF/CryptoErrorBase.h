// Error base of the crypto interface classes: an error code that stays 0 (the
// interfaces report through their return values) and the text of the last
// failure in the PKI core's line format.
#pragma once

#include "X680/BString.h"

class CryptoErrorBase {
 public:
  CryptoErrorBase() = default;
  CryptoErrorBase(const CryptoErrorBase&) = delete;
  CryptoErrorBase& operator=(const CryptoErrorBase&) = delete;
  virtual ~CryptoErrorBase() = default;

  // Replaces the error text by one line and the message; m_nErrorCode is left alone.
  void setError(const char* file, int line, const char* className, const char* methodName,
                const char* label, int code, const char* message);
  // Records that `algorithmCode` has no engine id, as error 1.
  void setUnsupportedAlgID(const char* file, int line, const char* className,
                           const char* methodName, int algorithmCode);

  int m_nErrorCode = 0;
  BString m_bstrErrorText;
};
