#include "platform/PageWarmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

namespace platform {

namespace {

// Below this the helper costs more than it saves.
constexpr std::size_t kMinimumRange = std::size_t{16} << 20;
// The helper's step: small enough to stop soon when asked, large enough
// that the system reads ahead and maps in big batches.
constexpr std::size_t kStep = std::size_t{16} << 20;

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The whole pages the range lies on: the system maps and advises in pages.
struct Pages {
  std::uint8_t* start;
  std::size_t length;
};

Pages PagesOf(std::span<const std::uint8_t> range) {
  const auto first = reinterpret_cast<std::uintptr_t>(range.data());
  const std::uintptr_t start = first - first % PageSize();
  return {reinterpret_cast<std::uint8_t*>(start), first + range.size() - start};
}

void Populate(std::span<const std::uint8_t> range) {
  const Pages pages = PagesOf(range);
  // Older systems know no populating: they read ahead at least.
  if (::madvise(pages.start, pages.length, MADV_POPULATE_READ) != 0)
    ::madvise(pages.start, pages.length, MADV_WILLNEED);
}

// Reads a byte of every page of the range from this thread, never one
// outside it. Populating fills the process's page table only; under a
// hypervisor that keeps page tables of its own (shadow paging) each page's
// first read from user space still stops the processor, which doubled the
// time of hashing a cached document. The reads take those stops here, off
// the caller's thread.
void TouchPages(std::span<const std::uint8_t> range) {
  if (range.empty()) return;
  const std::size_t page = PageSize();
  const volatile std::uint8_t* bytes = range.data();
  std::uint8_t sum = bytes[0];
  const std::size_t firstBoundary = page - reinterpret_cast<std::uintptr_t>(range.data()) % page;
  for (std::size_t offset = firstBoundary; offset < range.size(); offset += page)
    sum = static_cast<std::uint8_t>(sum + bytes[offset]);
  static_cast<void>(sum);
}

}  // namespace

PageWarmer::PageWarmer(std::span<const std::uint8_t> range) {
  if (range.size() < kMinimumRange) return;
  // Advice only: a range that is not a mapping is read as it is.
  const Pages pages = PagesOf(range);
  ::madvise(pages.start, pages.length, MADV_SEQUENTIAL);
  try {
    m_thread = std::thread(&PageWarmer::Warm, this, range);
  } catch (const std::system_error&) {
    // Without the helper the caller's scan maps the pages itself.
  }
}

void PageWarmer::Warm(std::span<const std::uint8_t> range) {
  // The first step is always warmed: the caller reads it at once.
  std::size_t offset = 0;
  do {
    const std::span<const std::uint8_t> step =
        range.subspan(offset, std::min(kStep, range.size() - offset));
    Populate(step);
    TouchPages(step);
    offset += step.size();
  } while (offset < range.size() && !m_stop.load(std::memory_order_relaxed));
}

PageWarmer::~PageWarmer() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace platform
