// The form-field reader reads whatever document the user opened: its walk of
// the field tree and its reading of the page tree from the raw bytes must
// stay inside them, whatever they hold.
#include <cstddef>
#include <cstdint>

#include "viewer/document/FieldTreeModule.h"

namespace {

void Ignore(void*, const OvidexSigField*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ovidex_read_signature_fields(data, size, "", -1, &Ignore, nullptr, nullptr, nullptr);
  return 0;
}
