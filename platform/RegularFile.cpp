#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

bool ReadRegularFile(const std::string& path, std::size_t minBytes, std::size_t maxBytes,
                     std::string& bytes) {
  bytes.clear();
  // Anything but a regular file is refused before it is opened: opening a
  // FIFO for reading may wait for a writer, or let a waiting one go on.
  struct stat named {};
  if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  // O_NONBLOCK and the check below: a FIFO put in its place meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat file {};
  bool ok = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size >= 0 &&
            static_cast<std::uint64_t>(file.st_size) >= minBytes &&
            static_cast<std::uint64_t>(file.st_size) <= maxBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(file.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ok = done == bytes.size();  // a file cut short while read is not taken
  }
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace platform
