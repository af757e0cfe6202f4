// Reads one byte of every page of a large range on helper threads while the
// caller works through the range from its start. The first touch of a page
// of a fresh file mapping costs far more than reading it (the system and,
// in a virtual machine, the host build the mapping's entries page by page);
// spread over other processors, that work is done before the caller's scan
// reaches the pages, which it then reads at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace platform {

class PageWarmer {
 public:
  // Starts the helpers for range (none for a small range or a single
  // processor); range must stay mapped until the warmer is destroyed.
  explicit PageWarmer(std::span<const std::uint8_t> range);
  // Waits for the helpers.
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  std::size_t helpers() const { return m_threads.size(); }

 private:
  std::vector<std::thread> m_threads;
};

}  // namespace platform
