// Writing a file so that readers see either the old file or the whole new
// one: the bytes go to a temporary file beside it, which replaces it only
// after every write, the flush and the close succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with error set (the system's text) when anything failed; then no
// temporary file is left and path is as it was.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);
