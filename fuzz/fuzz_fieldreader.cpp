// The form-field reader and the page copier read whatever document the user
// opened: the reader's walk of the field tree, its reading of the page tree
// from the raw bytes, its rebuild of a lost cross-reference and the
// copier's excerpts of single pages must stay inside them, whatever they
// hold.
#include <cstddef>
#include <cstdint>

#include "viewer/document/PageExcerpt.h"
#include "viewer/document/XrefRebuild.h"
#include "viewer/qpdfside/FieldTreeModule.h"

namespace {

void Ignore(void*, const OvidexSigField*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ovidex_read_signature_fields(data, size, "", -1, &Ignore, nullptr, nullptr, nullptr);
  // The rebuild on its own too: the reader reaches it only where qpdf gives up.
  RebuiltXrefTail(data, size);
  // The excerpts of the first pages, as many as a small tree may say it has.
  for (int pages = 1; pages <= 3; ++pages) {
    CPageExcerpts excerpts(data, size);
    for (int index = 0; index < pages; ++index) excerpts.Tail(index, pages);
  }
  return 0;
}
