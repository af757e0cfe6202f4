// Where the viewer calls the signature verification library. The worker goes
// through a VerifierCalls record, so tests can put a fake behind the same C
// interface; by default it holds the library's own functions.
#pragma once

#include <cstdint>
#include <string>

#include "verifier/OvidexCommon.h"

struct VerifierCalls {
  // Verifies one signature and stores its result under request->index;
  // returns 0 valid, 1 invalid, anything else undetermined.
  std::int32_t (*verify)(const VerifyRequest* request) = nullptr;
  // Copies the reason stored for index; returns the characters copied.
  std::int32_t (*getReason)(std::int32_t index, char16_t* buffer, std::int32_t capacity) = nullptr;
  // Verifies again and shows the library's modal properties dialog; returns
  // when the user closes it. GUI thread only.
  void (*dialog)(const VerifyRequest* request) = nullptr;
};

// The library's functions (bound by name when the program loads).
VerifierCalls LibraryVerifier();

// Verifies and reads the reason of that same verification: no other caller
// of this function can verify in between and replace the stored reason.
// reason is left empty for code 0 and when the library has none.
// Shows the properties dialog. The lock VerifyWithReason takes is not held:
// the worker keeps verifying while the dialog is open.
void ShowVerifyDialog(const VerifierCalls& calls, const VerifyRequest& request);

// Verifies without reading the reason, outside the lock VerifyWithReason
// takes (which a worker may hold while it waits on the network): for a
// verification whose stored result the properties dialog reads itself.
int VerifyOnly(const VerifierCalls& calls, const VerifyRequest& request);

int VerifyWithReason(const VerifierCalls& calls, const VerifyRequest& request,
                     std::u16string& reason);
