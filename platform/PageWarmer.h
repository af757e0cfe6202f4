// Has the system map the pages of a large range of a file mapping ahead of a
// caller that reads it once from its start (the document time-stamp hashes
// the whole document): the range is advised sequential, so that pages not
// yet cached are read ahead in large steps, and its pages are mapped by the
// system in one call on a helper thread (MADV_POPULATE_READ), in place of a
// fault for every few pages the caller's scan touches. The caller meanwhile
// does other work (the copy of the document), or reads behind the helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>

namespace platform {

class PageWarmer {
 public:
  // Starts the helper for range (none for a small range); range must stay
  // mapped until the warmer is destroyed.
  explicit PageWarmer(std::span<const std::uint8_t> range);
  // Waits for the helper.
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

 private:
  std::thread m_thread;
};

}  // namespace platform
