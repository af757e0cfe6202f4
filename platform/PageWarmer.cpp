#include "platform/PageWarmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <system_error>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

namespace platform {

namespace {

// Below this the helper costs more than it saves.
constexpr std::size_t kMinimumRange = std::size_t{16} << 20;

void Populate(void* start, std::size_t length) {
  // Older systems know no populating: they read ahead at least.
  if (::madvise(start, length, MADV_POPULATE_READ) != 0) ::madvise(start, length, MADV_WILLNEED);
}

}  // namespace

PageWarmer::PageWarmer(std::span<const std::uint8_t> range) {
  if (range.size() < kMinimumRange) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(range.data());
  void* start = reinterpret_cast<void*>(first & ~(page - 1));
  const std::size_t length = first + range.size() - (first & ~(page - 1));
  // Advice only: a range that is not a mapping is read as it is.
  ::madvise(start, length, MADV_SEQUENTIAL);
  try {
    m_thread = std::thread(Populate, start, length);
  } catch (const std::system_error&) {
    // Without the helper the caller's scan maps the pages itself.
  }
}

PageWarmer::~PageWarmer() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace platform
