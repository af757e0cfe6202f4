// The time-stamp writer reads whatever file the user opened: loading it and
// building the update must stay inside the bytes, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/docstamp/PdfFileReader.h"
#include "viewer/docstamp/PdfSigner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CPdfFileReader reader;
  reader.m_signTime = 1;
  reader.m_reservedSize = 64;  // the placeholder's size does not change the paths taken
  if (!reader.LoadData(std::vector<std::uint8_t>(data, data + size))) return 0;
  std::vector<std::uint8_t> out;
  std::uint32_t contentsOffset = 0;
  std::uint32_t byteRangeOffset = 0;
  std::string error;
  if (reader.BuildIncrementalUpdate(out, contentsOffset, byteRangeOffset, error))
    (void)pdfsigner::PatchByteRange(out, contentsOffset, byteRangeOffset, reader.m_reservedSize,
                                    error);
  return 0;
}
