/*
 * Checks that CryptoRandomIF gives 16-byte nonces that differ across calls and forked processes,
 * and that it fails when the system random source is unavailable. It also checks how RandSha1
 * fills its pool and wraps the position.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "crypto/RandAES.h"
#include "pkicore/X680/X680TestUtil.h"
#include "tsaclient/CryptoRandomIF.h"
#include "tsaclient/RandSha1.h"

using x680test::masked;
using x680test::str;

TEST(Random, SixteenBytesDistinctAcrossCallsAndProcesses) {
  constexpr int kProcesses = 8;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Each child draws one nonce, writes it to the pipe and exits 1 if either step fails. A 16-byte
  // write is below PIPE_BUF, so chunks from different children cannot interleave.
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CryptoRandomIF random;
      BString nonce;
      const bool ok = random.GenerateRandom(nonce) == 0 && nonce.m_nLength == 16;
      const ssize_t written = ok ? ::write(fds[1], nonce.m_pData, 16) : 0;
      ::_exit(written == 16 ? 0 : 1);
    }
  }
  ::close(fds[1]);
  std::set<std::string> nonces;
  // The parent's write end is closed first, so the read loop ends at end of file once every child
  // has exited.
  char buffer[16];
  while (::read(fds[0], buffer, sizeof buffer) == sizeof buffer) nonces.emplace(buffer, 16);
  ::close(fds[0]);
  for (int i = 0; i < kProcesses; ++i) {
    int status = 0;
    ::wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < 8; ++i) {
    CryptoRandomIF random;
    BString nonce;
    ASSERT_EQ(random.GenerateRandom(nonce), 0);
    ASSERT_EQ(nonce.m_nLength, 16);
    nonces.insert(str(nonce));
  }
  // Eight child nonces plus eight in-process ones must all differ, giving 16 entries.
  EXPECT_EQ(nonces.size(), 2u * kProcesses);
}

TEST(Random, NoSystemRandomnessIsAnError) {
  // The failing source is swapped back before any check, so later tests get the real source again.
  const RandAES::SystemSource previous =
      RandAES::setSystemSource([](uint8_t*, size_t) { return false; });
  CryptoRandomIF random;
  BString nonce;
  nonce.setString("old");
  const int result = random.GenerateRandom(nonce);
  RandAES::setSystemSource(previous);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(nonce.m_nLength, 0);
  EXPECT_EQ(masked(random.m_bstrErrorText),
            "[CryptoRandomIF.cpp:#]CryptoRandomIF::GenerateRandom-ucRandom(3),"
            "The system's random source is not available.");
}

TEST(Random, PoolPositionWrapsAt1023) {
  RandSha1::PoolState state;
  std::uint8_t data[1100] = {1, 2, 3, 4};
  RandSha1::add(state, data, 92);
  RandSha1::add(state, data, 4);
  EXPECT_EQ(state.position, 96);
  EXPECT_EQ(state.filled, 96);
  // filled stops at 1023 while position wraps: (96 + 1000) % 1023 = 73.
  RandSha1::add(state, data, 1000);
  EXPECT_EQ(state.filled, 1023);
  EXPECT_EQ(state.position, (96 + 1000) % 1023);
  // Every chunk's digest is mixed into the pool.
  int touched = 0;
  for (std::uint8_t byte : state.pool) touched += byte != 0;
  EXPECT_GT(touched, 1000);
}
