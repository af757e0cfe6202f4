// What the probes report of their own memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchprobe {

// A figure of a process's status (this process's by default) in KiB
// ("VmHWM", "RssAnon", ...); 0 when it cannot be read.
inline long StatusKb(const char* name, const char* statusPath = "/proc/self/status") {
  std::FILE* status = std::fopen(statusPath, "r");
  if (status == nullptr) return 0;
  char line[256];
  const std::size_t length = std::strlen(name);
  long kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      kb = std::strtol(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kb;
}

// The process's peak resident memory in KiB: VmHWM belongs to this program's
// own address space, unlike getrusage's figure, which also counts whatever
// the starting process held before exec. Pages of mapped files count too.
inline long PeakResidentKb() { return StatusKb("VmHWM"); }

}  // namespace benchprobe
