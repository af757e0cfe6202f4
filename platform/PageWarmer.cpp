#include "platform/PageWarmer.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

// Below this the helpers cost more than they save.
constexpr std::size_t kMinimumRange = std::size_t{16} << 20;
constexpr std::size_t kMaxHelpers = 3;
// Each helper takes every helpers-th chunk, so that together they stay
// just ahead of a caller reading from the start.
constexpr std::size_t kChunk = std::size_t{2} << 20;

void TouchChunks(std::span<const std::uint8_t> range, std::size_t first, std::size_t step) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  volatile std::uint8_t sink = 0;
  for (std::size_t chunk = first * kChunk; chunk < range.size(); chunk += step * kChunk) {
    const std::size_t end = std::min(range.size(), chunk + kChunk);
    for (std::size_t at = chunk; at < end; at += page) sink = sink + range[at];
  }
}

}  // namespace

PageWarmer::PageWarmer(std::span<const std::uint8_t> range) {
  if (range.size() < kMinimumRange) return;
  const std::size_t processors = std::thread::hardware_concurrency();
  const std::size_t helpers = std::min(kMaxHelpers, processors > 1 ? processors - 1 : 0);
  try {
    for (std::size_t i = 0; i < helpers; ++i)
      m_threads.emplace_back(TouchChunks, range, i, helpers);
  } catch (const std::system_error&) {
    // Fewer helpers only make the caller's scan slower, never wrong.
  }
}

PageWarmer::~PageWarmer() {
  for (std::thread& thread : m_threads) thread.join();
}

}  // namespace platform
