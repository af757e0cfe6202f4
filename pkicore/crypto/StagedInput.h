// Hands a large range of this process's memory to a digest in steps that the
// kernel copies into one small buffer, which stays in the cache and in the
// page tables, instead of the digest loading every page of the range itself.
//
// A range of hundreds of megabytes is usually a file just mapped (the
// document time-stamp hashes a whole document): each of its pages is then
// loaded for the first time by the digest. Under a hypervisor that keeps
// shadow page tables, every such first load from user space stops the
// processor, which tripled the CPU time of hashing a cached document and
// grew further while other threads kept the processors busy. The kernel
// reads the pages through its own mapping of them, as read() does from a
// file: the digest's cost is then the floor's (`openssl dgst`), whatever the
// machine. The bytes are the range's as the caller sees them (a private
// mapping's changes included); where the kernel cannot copy them (no such
// call, a sandbox that forbids it, a page that is not there) the rest is
// read in place, as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace stagedinput {

// Smaller ranges are read in place: their pages are mostly in use already,
// and the copy would only add to the work.
constexpr size_t kMinimumRange = size_t{8} << 20;
// The step: small enough to stay in the processor's cache, large enough
// that the calls cost nothing next to the digest.
constexpr size_t kStep = size_t{256} << 10;

// Copies up to `length` bytes at `from` into `to` through the kernel. The
// bytes copied; 0 when the kernel copied none.
size_t CopyThroughKernel(uint8_t* to, const uint8_t* from, size_t length);

// Calls consume(bytes, count) for the range, in order, in pieces.
template <class Consume>
void Feed(const uint8_t* data, size_t length, Consume&& consume) {
  std::unique_ptr<uint8_t[]> buffer;
  if (length >= kMinimumRange) buffer.reset(new (std::nothrow) uint8_t[kStep]);
  size_t done = 0;
  while (buffer && done < length) {
    const size_t want = length - done < kStep ? length - done : kStep;
    const size_t got = CopyThroughKernel(buffer.get(), data + done, want);
    if (got == 0) break;
    consume(static_cast<const uint8_t*>(buffer.get()), got);
    done += got;
  }
  if (done < length) consume(data + done, length - done);
}

}  // namespace stagedinput
