// The page warmer reads ahead of a caller: it never reads outside the
// range it is given, though the system maps whole pages (the bytes around
// the range share its first and last pages and are poisoned for
// AddressSanitizer), and changes nothing in it.
#include "platform/PageWarmer.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

TEST(PageWarmer, ReadsOnlyItsRangeWhereverItStartsAndEnds) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Just large enough to be warmed, and warmed whole even by a warmer that
  // goes at once.
  constexpr std::size_t kSize = std::size_t{16} << 20;
  std::vector<std::uint8_t> buffer(kSize + 4 * page);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> before = buffer;
  // Neither end on a page boundary.
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::size_t start = 2 * page - address % page + 100;
  ASAN_POISON_MEMORY_REGION(buffer.data(), start);
  ASAN_POISON_MEMORY_REGION(buffer.data() + start + kSize, buffer.size() - start - kSize);
  { platform::PageWarmer warmer(std::span<const std::uint8_t>(buffer.data() + start, kSize)); }
  ASAN_UNPOISON_MEMORY_REGION(buffer.data(), buffer.size());
  EXPECT_EQ(buffer, before);
}

}  // namespace
