// A build without widgets has no dialogs: the result is only stored.
#include "verifier/ResultDialog.h"

namespace ovidex {

void ShowResultDialog(const VerifyResult& /*result*/, const char16_t* /*language*/,
                      void* /*parentWindow*/) {}

}  // namespace ovidex
