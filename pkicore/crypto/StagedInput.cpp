#include "StagedInput.h"

#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVIDEX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OVIDEX_ASAN 1
#endif
#ifdef OVIDEX_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace stagedinput {

size_t CopyThroughKernel(uint8_t* to, const uint8_t* from, size_t length) {
#ifdef OVIDEX_ASAN
  // A range the sanitizer would not let the digest read is read in place,
  // so that the sanitizer reports it: the kernel's copy goes unchecked.
  if (__asan_region_is_poisoned(const_cast<uint8_t*>(from), length) != nullptr) return 0;
#endif
  // This process reading its own memory needs no permission beyond its own.
  const iovec local{to, length};
  const iovec remote{const_cast<uint8_t*>(from), length};
  ssize_t copied = -1;
  do {
    copied = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  } while (copied < 0 && errno == EINTR);
  return copied > 0 ? static_cast<size_t>(copied) : 0;
}

}  // namespace stagedinput
