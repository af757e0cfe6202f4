// The form-field reader reads whatever document the user opened: its walk of
// the field tree, its reading of the page tree from the raw bytes and its
// rebuild of a lost cross-reference must stay inside them, whatever they
// hold.
#include <cstddef>
#include <cstdint>

#include "viewer/document/XrefRebuild.h"
#include "viewer/qpdfside/FieldTreeModule.h"

namespace {

void Ignore(void*, const OvidexSigField*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ovidex_read_signature_fields(data, size, "", -1, &Ignore, nullptr, nullptr, nullptr);
  // The rebuild on its own too: the reader reaches it only where qpdf gives up.
  RebuiltXrefTail(data, size);
  return 0;
}
