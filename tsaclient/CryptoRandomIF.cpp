/*
 * Fills a 16-byte nonce from RandSha1 through a heap buffer one byte larger, copies the bytes into
 * output and then wipes the buffer. Either failure records code 3 through setError and leaves
 * output empty.
 */
#include "tsaclient/CryptoRandomIF.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "tsaclient/RandSha1.h"

namespace {
const char kClassName[] = "CryptoRandomIF";
}  // namespace

int CryptoRandomIF::GenerateRandom(BString& output) {
  output.setString(nullptr);
  std::unique_ptr<std::uint8_t[]> random(new (std::nothrow) std::uint8_t[kRandomSize + 1]);
  if (!random) {
    setError(__FILE__, __LINE__, kClassName, "GenerateRandom", "ucRandom", 3,
             "The ucRandom's memory allocation is failed.");
    return 3;
  }
  RandSha1 generator;
  if (generator.generate(random.get()) != 0) {
    setError(__FILE__, __LINE__, kClassName, "GenerateRandom", "ucRandom", 3,
             "The system's random source is not available.");
    return 3;
  }
  output.assign(reinterpret_cast<const char*>(random.get()), kRandomSize);
  explicit_bzero(random.get(), kRandomSize + 1);
  return 0;
}
