// The entry of the dialogs module (libOvidexDialogs.so). The library loads
// the module from its own folder on the first dialog call, so that a caller
// that only verifies loads no GUI library.
#pragma once

#include "verifier/VerifyResult.h"

// The entry's name carries the version of what it takes: a module from
// another build, whose VerifyResult may differ, is refused, not called.
// v2: integrity 2 means "not checked", which a v1 module would show as valid.
// v3: the record carries why a signature's time-stamp gives no time.
#define OVIDEX_DIALOGS_ENTRY "OvidexDialogs_ShowResultDialog_v3"

// Runs the properties dialog for the result modally, owned by parentWindow
// (a QWidget*, may be null), in the language of the code (may be null).
// Returns 0 once the dialog is closed, -1 without a QApplication or away
// from its thread (nothing is shown then).
using OvidexDialogsEntry = int (*)(const ovidex::VerifyResult* result, const char16_t* language,
                                   void* parentWindow);
