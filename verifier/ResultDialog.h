// Showing a verification result in the "Signature Properties" dialog, which
// lives in the dialogs module beside the library.
#pragma once

#include "verifier/VerifyResult.h"

namespace ovidex {

// Runs the properties dialog for the result modally, owned by parentWindow (a
// QWidget*, may be null), in the language of the code (may be null). Does
// nothing in a process without Qt's widgets, without a QApplication or away
// from its thread. When the module cannot be loaded, says so on stderr.
void ShowResultDialog(const VerifyResult& result, const char16_t* language, void* parentWindow);

}  // namespace ovidex
