// Counts the copies of a secret in the process's own writable memory that no
// file backs (heap, anonymous mappings, stacks), for tests that a secret is
// wiped after use. The secret is given masked (each byte XOR kMask) so that
// the test's own copy of it is never counted.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The sanitizer's allocator keeps freed blocks aside as they were, whatever
// the program asks of the C library's: counts under it say nothing.
#if defined(__SANITIZE_ADDRESS__)
#define OVIDEX_SCAN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVIDEX_SCAN_UNDER_ASAN 1
#endif
#endif

namespace testsupport {

#ifdef OVIDEX_SCAN_UNDER_ASAN
constexpr bool kFreedMemoryIsKept = true;
#else
constexpr bool kFreedMemoryIsKept = false;
#endif

constexpr std::uint8_t kMask = 0x5A;

inline std::vector<std::uint8_t> Masked(const std::string& plain) {
  std::vector<std::uint8_t> out;
  for (char c : plain) out.push_back(static_cast<std::uint8_t>(c) ^ kMask);
  return out;
}

// The masked text as UTF-16 (Latin-1 text only), masked again.
inline std::vector<std::uint8_t> MaskedUtf16(const std::vector<std::uint8_t>& masked) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t b : masked) {
    out.push_back(b);
    out.push_back(0 ^ kMask);
  }
  return out;
}

// How often the unmasked bytes of masked occur in the writable memory no
// file backs.
inline int CopiesInMemory(const std::vector<std::uint8_t>& masked) {
  if (masked.empty()) return 0;
  const std::size_t chunk = std::size_t{1} << 20;
  // The scan's own buffer lies outside the ranges it reads.
  void* raw = mmap(nullptr, chunk + masked.size(), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return -1;
  auto* buffer = static_cast<std::uint8_t*>(raw);
  const auto own = reinterpret_cast<std::uintptr_t>(raw);
  const int mem = open("/proc/self/mem", O_RDONLY);
  std::ifstream maps("/proc/self/maps");
  int copies = 0;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    if (!path.empty() && path[0] != '[') continue;  // a file's pages
    if (path == "[vvar]" || path == "[vsyscall]") continue;
    const std::uintptr_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const std::uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (begin == own) continue;
    for (std::uintptr_t at = begin; at < end; at += chunk) {
      const std::size_t want = std::min<std::uintptr_t>(chunk + masked.size() - 1, end - at);
      const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
      if (got < static_cast<ssize_t>(masked.size())) continue;
      const std::size_t last =
          std::min<std::size_t>(static_cast<std::size_t>(got) - masked.size(), chunk - 1);
      for (std::size_t i = 0; i <= last; ++i) {
        if ((buffer[i] ^ kMask) != masked[0]) continue;
        std::size_t k = 1;
        while (k < masked.size() && (buffer[i + k] ^ kMask) == masked[k]) ++k;
        if (k == masked.size()) ++copies;
      }
    }
  }
  close(mem);
  std::memset(buffer, 0, chunk + masked.size());
  munmap(raw, chunk + masked.size());
  return copies;
}

}  // namespace testsupport
