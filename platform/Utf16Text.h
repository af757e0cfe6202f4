// Conversions between UTF-8 and the UTF-16 texts of the exported interfaces.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Malformed sequences, surrogates and code points past U+10FFFF become
// U+FFFD, one for each byte that starts no valid sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);

// A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
