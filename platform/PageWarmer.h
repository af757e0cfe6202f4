// Has the system map the pages of a large range of a file mapping ahead of a
// caller that reads it once from its start (the document time-stamp hashes
// the whole document): the range is advised sequential, so that pages not
// yet cached are read ahead in large steps, and a helper thread maps them
// and reads a byte of each, step by step ahead of the caller, in place of a
// fault for every few pages the caller's scan touches. The caller meanwhile
// does other work (the copy of the document), or reads behind the helper.
#pragma once

#include <atomic>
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
  // Stops the helper once it has warmed the step it is in, and waits for it.
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

 private:
  void Warm(std::span<const std::uint8_t> range);

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace platform
