// Turning a caller's input into bytes by its input type.
#pragma once

#include "X680/BString.h"

// The data bytes of an input. Text and raw bytes (types 1 and 2) are read
// where the caller holds them, never copied: data may be a whole document.
// Base64 and hex (types 3 and 4) are decoded into `decoded`.
struct InputBytes {
  const char* data = nullptr;
  int length = 0;
  BString decoded;
};

// Input types 1 (text), 2 (bytes by length), 3 (Base64 text), 4 (hex text).
// Returns 0 with the bytes, or 100 (type 1 or 2 missing or empty), 101 (type
// 3 not Base64 or empty), 102 (type 4 not hex or empty) or 103 (another type).
// The bytes stay valid while the caller's input and `bytes` do.
int DecodeInput(int type, const void* data, int length, InputBytes& bytes);

// The same for a token, which comes only as types 2, 3 and 4 (else 103).
int DecodeTokenInput(int type, const void* data, int length, InputBytes& bytes);
