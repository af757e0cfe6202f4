// Reading a whole small file without ever blocking on it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Reads the regular file at path whole when its size is minBytes to
// maxBytes. Anything else (a FIFO, a device, a folder) is refused without
// waiting and without being opened.
bool ReadRegularFile(const std::string& path, std::size_t minBytes, std::size_t maxBytes,
                     std::string& bytes);

}  // namespace platform
