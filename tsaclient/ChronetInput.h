// Turning a caller's input into bytes by its input type.
#pragma once

#include "X680/BString.h"

// Input types 1 (text), 2 (bytes by length), 3 (Base64 text), 4 (hex text).
// Returns 0 with the bytes, or 100 (type 1 or 2 missing or empty), 101 (type
// 3 not Base64 or empty), 102 (type 4 not hex or empty) or 103 (another type).
int DecodeInput(int type, const void* data, int length, BString& bytes);

// The same for a token, which comes only as types 2, 3 and 4 (else 103).
int DecodeTokenInput(int type, const void* data, int length, BString& bytes);
