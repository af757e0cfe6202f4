/*
 * Writes bytes to a path by way of a hidden, uniquely named temporary file in the same directory.
 * The bytes are written in full, flushed to disk with fsync and closed, and only then does rename
 * put the temporary file in the path's place. Any failure along the way removes the temporary file
 * and reports the system's text for the first error met.
 */
#include "viewer/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Each attempt draws a fresh random suffix; after this many name collisions creation gives up with
// EEXIST.
constexpr int kNameAttempts = 100;

std::string SystemText(int code) { return std::strerror(code); }

// A hidden name beside path that nobody uses yet, opened for writing.
int CreateTemporaryBeside(const std::filesystem::path& path, std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // sizeof counts the terminating zero, so the highest index is sizeof - 2 and picks stay among
  // the 36 letters and digits.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[pick(random)];
    name = (path.parent_path() / ("." + path.filename().string() + "." + suffix)).string();
    // O_EXCL makes the open fail on a name that exists, so no two writers share a temporary file.
    // Only EEXIST tries another name; any other error returns -1 with errno intact.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write interrupted by a signal is retried, and a partial write advances written so the loop
    // sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(std::filesystem::path(path), temporary);
  if (fd < 0) {
    error = SystemText(errno);
    return false;
  }
  // The data are flushed to disk before the rename, so the path never names a file whose bytes are
  // not yet stored.
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int code = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    error = SystemText(code);
  }
  return ok;
}
