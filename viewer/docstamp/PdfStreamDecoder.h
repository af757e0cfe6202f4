// Decodes the stream data the time-stamp writer must read (cross-reference
// streams and object streams): no filter, or Flate with or without a PNG
// predictor. Anything else is refused with a reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/docstamp/PdfSyntax.h"

namespace pdfstream {

// Decoded data grow to at most this many bytes (64 MiB); more is refused.
inline constexpr std::size_t kMaxDecodedSize = 64u << 20;

// raw: the bytes between "stream" and "endstream"; dict: the stream's
// dictionary. On failure returns nullopt and sets reason.
std::optional<std::string> DecodeStream(std::string_view raw,
                                        const std::vector<pdfsyntax::DictEntry>& dict,
                                        std::string& reason);

}  // namespace pdfstream
