// Showing a verification result in the "Signature Properties" dialog.
#pragma once

#include "verifier/VerifyResult.h"

namespace ovidex {

// Runs the properties dialog for the result modally, owned by parentWindow (a
// QWidget*, may be null), in the language of the code (may be null). Does
// nothing without a QApplication or away from its thread.
void ShowResultDialog(const VerifyResult& result, const char16_t* language, void* parentWindow);

}  // namespace ovidex
