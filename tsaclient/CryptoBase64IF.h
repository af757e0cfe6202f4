// CryptoBase64IF: Base64 text (RFC 4648 section 4, '=' padding, no line
// breaks) of a byte string.
#pragma once

#include "X680/BString.h"

class CryptoBase64IF {
 public:
  CryptoBase64IF() = default;
  CryptoBase64IF(const CryptoBase64IF&) = delete;
  CryptoBase64IF& operator=(const CryptoBase64IF&) = delete;
  virtual ~CryptoBase64IF() = default;

  // output = Base64 text of input (empty for empty input). Returns 0, or 1
  // with output unchanged when the work buffer cannot be allocated.
  int encode(const BString& input, BString& output);
};
