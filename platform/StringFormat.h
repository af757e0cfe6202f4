// printf-style formatting into a std::string, where the system formats its
// texts the way a CString::Format call would.
#pragma once

#include <string>

namespace platform {

// The text that printf would write for format and its arguments; empty when
// the format cannot be rendered.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
