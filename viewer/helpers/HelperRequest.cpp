/*
 * Reads the opening request that every helper receives on standard input, then maps the document
 * open at descriptor 3. ReadExactly underlies each read: it appends to whatever the string already
 * holds, and the little-endian integers are assembled from its bytes. Reads and writes retry on
 * EINTR and fail at an early end. Begin runs the steps in order: it asks to be killed with its
 * parent, reads the opening, then maps exactly the length the opening names.
 */
#include "viewer/helpers/HelperRequest.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>

namespace helperrequest {

namespace {

template <std::size_t Bytes>
bool ReadLittle(int fd, std::uint64_t& value) {
  std::string bytes;
  if (!ReadExactly(fd, Bytes, bytes)) return false;
  value = 0;
  // Byte i lands at bit 8*i, so the bytes 01 02 00 00 give 0x0201, which is 513.
  for (std::size_t i = 0; i < Bytes; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return true;
}

}  // namespace

bool ReadExactly(int fd, std::size_t size, std::string& out) {
  std::size_t done = out.size();
  out.resize(done + size);
  while (done < out.size()) {
    const ssize_t got = ::read(fd, &out[done], out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // A read of zero bytes is the end of input, so a request that ends short fails instead of
    // looping.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadU32(int fd, std::uint32_t& value) {
  std::uint64_t wide = 0;
  if (!ReadLittle<4>(fd, wide)) return false;
  value = static_cast<std::uint32_t>(wide);
  return true;
}

bool ReadU64(int fd, std::uint64_t& value) { return ReadLittle<8>(fd, value); }

bool ReadOpening(std::string& password, std::uint64_t& documentLength) {
  // The length is checked before ReadExactly resizes, so a huge length never reserves a huge
  // string.
  constexpr std::uint32_t kLongestPassword = 1 << 16;
  std::uint32_t passwordLength = 0;
  return ReadU32(STDIN_FILENO, passwordLength) && passwordLength <= kLongestPassword &&
         ReadExactly(STDIN_FILENO, passwordLength, password) &&
         ReadU64(STDIN_FILENO, documentLength);
}

const unsigned char* MapDocument(std::uint64_t length) {
  struct stat st {};
  // A length beyond the file's size is refused rather than mapped past the file's end.
  if (length == 0 || ::fstat(kDocument, &st) != 0 || !S_ISREG(st.st_mode) ||
      length > static_cast<std::uint64_t>(st.st_size))
    return nullptr;
  void* mapped =
      ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, kDocument, 0);
  return mapped != MAP_FAILED ? static_cast<const unsigned char*>(mapped) : nullptr;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void EndWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

bool InputWaiting(int fd) {
  pollfd input{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&input, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // With a zero timeout poll returns at once; a closed input also wakes it, so this counts as
  // waiting.
  return ready != 0;
}

const unsigned char* Begin(std::string& password, std::uint64_t& documentLength) {
  EndWithParent();
  // Resizing the password string can throw, and that is answered as a malformed opening.
  try {
    if (!ReadOpening(password, documentLength)) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return MapDocument(documentLength);
}

}  // namespace helperrequest
