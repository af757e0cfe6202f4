// Digests against published examples, OpenSSL EVP and librhash (HAS-160).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <rhash.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "CryptoIF/NorCryptoHash.h"
#include "CryptoTestSupport.h"
#include "crypto/CpuFeatures.h"
#include "crypto/HashHAS160.h"
#include "crypto/HashMD5.h"
#include "crypto/HashSHA1.h"
#include "crypto/HashSHA256.h"
#include "crypto/HashSHA512.h"
#include "crypto/Sha1Compress.h"
#include "crypto/Sha256Compress.h"
#include "crypto/Sha256State.h"
#include "crypto/StagedInput.h"

using cryptotest::Bytes;
using cryptotest::toHex;

namespace {

// Feeds the pieces to one of our digests and returns the digest.
using Pieces = std::vector<std::pair<const uint8_t*, size_t>>;

// Runs init, then one update per piece in order (empty pieces included), then finish into an
// N-byte buffer, N being the digest size in bytes. Two calls with the same bytes differ only in
// how they are split.
template <class Hash, size_t N>
Bytes classDigest(const Pieces& pieces) {
  Hash hash;
  typename Hash::Context ctx;
  hash.init(ctx);
  for (auto [p, n] : pieces) hash.update(ctx, p, n);
  Bytes out(N);
  hash.finish(ctx, out.data());
  return out;
}

// SHA-512, or SHA-384: the same context from its own initial values, its
// digest cut to 48 bytes.
template <void (*Init)(HashSHA512&), size_t N>
Bytes sha512FamilyDigest(const Pieces& pieces) {
  // finish writes kDigestSize bytes whatever the variant, so out is sized for that and then cut to
  // N by resize; for SHA-512 the resize changes nothing.
  auto ctx = std::make_unique<HashSHA512>();
  Init(*ctx);
  for (auto [p, n] : pieces) HashSHA512::update(*ctx, p, n);
  Bytes out(HashSHA512::kDigestSize);
  HashSHA512::finish(*ctx, out.data());
  out.resize(N);
  return out;
}

// Same init, update and finish order as classDigest, through the free-function Sha256State
// interface; 32 bytes is the SHA-256 digest size.
Bytes sha256StateDigest(const Pieces& pieces) {
  auto state = std::make_unique<Sha256State>();
  sha256Init(*state);
  for (auto [p, n] : pieces) sha256Update(*state, p, n);
  Bytes out(32);
  sha256Final(*state, out.data());
  return out;
}

// An incremental oracle: OpenSSL EVP, or librhash for HAS-160.
struct Oracle {
  // Calls go init, any number of update, then final; the tests reuse one oracle for many messages
  // by calling init again.
  std::function<void()> init;
  std::function<void(const uint8_t*, size_t)> update;
  // Returns only the digest's own bytes.
  std::function<Bytes()> final;
};

// Each of the three lambdas captures the shared_ptr, so the EVP context lives as long as any of
// them and is freed by EVP_MD_CTX_free with the last copy. init re-initialises that same context
// for each new message.
std::shared_ptr<Oracle> evpOracle(const EVP_MD* md) {
  auto o = std::make_shared<Oracle>();
  std::shared_ptr<EVP_MD_CTX> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  o->init = [ctx, md] { EVP_DigestInit_ex(ctx.get(), md, nullptr); };
  o->update = [ctx](const uint8_t* p, size_t n) { EVP_DigestUpdate(ctx.get(), p, n); };
  o->final = [ctx] {
    // Sized for the largest EVP digest, then cut to the length EVP_DigestFinal_ex reports, for
    // example 16 for MD5.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
    out.resize(len);
    return out;
  };
  return o;
}

// ctx is a shared slot for the current rhash handle and starts null. init frees any handle left by
// an init with no final before making a new one. final frees the handle and nulls the slot, so
// init, update, final can repeat on one oracle.
std::shared_ptr<Oracle> has160Oracle() {
  rhash_library_init();
  auto o = std::make_shared<Oracle>();
  auto ctx = std::make_shared<rhash>(nullptr);
  o->init = [ctx] {
    if (*ctx) rhash_free(*ctx);
    *ctx = rhash_init(RHASH_HAS160);
  };
  o->update = [ctx](const uint8_t* p, size_t n) { rhash_update(*ctx, p, n); };
  o->final = [ctx] {
    // 20 bytes, the same size the algorithm table uses for HashHAS160.
    Bytes out(20);
    rhash_final(*ctx, out.data());
    rhash_free(*ctx);
    *ctx = nullptr;
    return out;
  };
  return o;
}

// name is the key algorithm() looks up and the label failures print; oracle builds a fresh
// reference for our implementation to be checked against.
struct Algorithm {
  const char* name;
  std::function<Bytes(const Pieces&)> ours;
  std::function<std::shared_ptr<Oracle>()> oracle;
};

// Built once on first call. "Sha256State" is checked against the SHA-256 oracle because it is a
// second interface to the same digest. The two SHA-512-family entries differ only in their init
// routine and kept length.
const std::vector<Algorithm>& algorithms() {
  static const std::vector<Algorithm> all = {
      {"MD5", classDigest<HashMD5, 16>, [] { return evpOracle(EVP_md5()); }},
      {"SHA-1", classDigest<HashSHA1, 20>, [] { return evpOracle(EVP_sha1()); }},
      {"SHA-256", classDigest<HashSHA256, 32>, [] { return evpOracle(EVP_sha256()); }},
      {"Sha256State", sha256StateDigest, [] { return evpOracle(EVP_sha256()); }},
      {"SHA-512", sha512FamilyDigest<HashSHA512::init, HashSHA512::kDigestSize>,
       [] { return evpOracle(EVP_sha512()); }},
      {"SHA-384", sha512FamilyDigest<HashSHA512::init384, HashSHA512::kDigestSize384>,
       [] { return evpOracle(EVP_sha384()); }},
      {"HAS-160", classDigest<HashHAS160, 20>, has160Oracle},
  };
  return all;
}

// Exact-name linear search; an unknown name throws, so a misspelt case fails loudly instead of
// hashing with a default.
const Algorithm& algorithm(const std::string& name) {
  for (const auto& a : algorithms()) {
    if (name == a.name) return a;
  }
  throw std::runtime_error("no digest " + name);
}

// The whole input as one piece: the reference that the split tests compare against.
Bytes oneShot(const Algorithm& a, const Bytes& data) {
  return a.ours({{data.data(), data.size()}});
}

// For example repeat("1234567890", 8) gives the 80-character MD5 input below.
std::string repeat(std::string_view s, size_t times) {
  std::string r;
  for (size_t i = 0; i < times; ++i) r += s;
  return r;
}

TEST(Digest, PublishedExamples) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const std::string sha1Two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string sha512Two =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
      "pqrsmnopqrstnopqrstu";
  // One million 'a' bytes, spanning many blocks.
  const std::string millionA(1000000, 'a');
  struct Case {
    const char* algorithm;
    std::string input;
    const char* digest;
  } cases[] = {
      // RFC 1321, appendix A.5
      {"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"MD5", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"MD5", alphabet, "c3fcd3d76192e4007dfb496cca67e13b"},
      {"MD5", repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180-4 examples
      {"SHA-1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"SHA-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA-1", sha1Two, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"SHA-1", millionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"SHA-256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"SHA-256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA-256", sha1Two, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"SHA-256", millionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"Sha256State", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"Sha256State", sha1Two, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"SHA-512", "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877"
       "eec2f63"
       "b931bd47417a81a538327af927da3e"},
      {"SHA-512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
       "eebbd45"
       "4d4423643ce80e2a9ac94fa54ca49f"},
      {"SHA-512", sha512Two,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b"
       "5433ac7"
       "d329eeb6dd26545e96e55b874be909"},
      {"SHA-384", "",
       "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f1489"
       "8b95b"},
      {"SHA-384", "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c"
       "825a7"},
      {"SHA-384", sha512Two,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa917"
       "46039"},
      // The examples of the HAS-160 standard
      {"HAS-160", "", "307964ef34151d37c8047adec7ab50f4ff89762d"},
      {"HAS-160", "a", "4872bcbc4cd0f0a9dc7c2f7045e5b43b6c830db8"},
      {"HAS-160", "abc", "975e810488cf2a3d49838478124afce4b1c78804"},
      {"HAS-160", "message digest", "2338dbc8638d31225f73086246ba529f96710bc6"},
      {"HAS-160", alphabet, "596185c9ab6703d0d0dbb98702bc0f5729cd1d3c"},
      {"HAS-160", millionA, "d6ad6f0608b878da9b87999c2525cc84f4c9f18d"},
  };
  // Failures print the input length rather than the input, which for millionA would be a million
  // characters.
  for (const auto& c : cases) {
    EXPECT_EQ(toHex(oneShot(algorithm(c.algorithm), cryptotest::bytesOf(c.input))), c.digest)
        << c.algorithm << " of " << c.input.size() << " bytes";
  }
}

// Random lengths around and between the padding boundaries, each split at
// random points (including empty pieces), against the oracle's one-shot digest.
TEST(Digest, MatchesOracleOverRandomLengthsAndSplits) {
  // Fixed seed, so the lengths, data and split points are the same on every run.
  std::mt19937 rng(20261213);
  // With a 64-byte block and an 8-byte length field, 55 bytes still pad into one block and 56 need
  // a second (55 + 1 + 8 = 64). With a 128-byte block and a 16-byte length field, the same edge is
  // 111/112. 63–65 and 127–129 straddle whole blocks.
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 127, 128, 129, 2000};
  // 120 more lengths, each from 0 to 2000.
  for (int i = 0; i < 120; ++i) lengths.push_back(rng() % 2001);
  for (const auto& a : algorithms()) {
    auto oracle = a.oracle();
    for (size_t len : lengths) {
      const Bytes data = cryptotest::randomBytes(rng, len);
      oracle->init();
      oracle->update(data.data(), data.size());
      // The oracle gets the data in a single update, so a mismatch points at our handling of
      // splits or padding.
      const Bytes expected = oracle->final();

      Pieces pieces;
      size_t pos = 0;
      // Piece sizes are drawn from 0 to 199 and clipped to what is left, so zero-length pieces
      // occur. For len 0 the loop adds no pieces, and ours runs only init and finish.
      while (pos < len) {
        const size_t n = std::min(len - pos, size_t(rng() % 200));
        pieces.push_back({data.data() + pos, n});
        pos += n;
      }
      // ASSERT stops at the first mismatch, so one broken algorithm does not flood the log.
      ASSERT_EQ(toHex(a.ours(pieces)), toHex(expected))
          << a.name << ", " << len << " bytes in " << pieces.size() << " pieces";
    }
  }
}

TEST(Digest, SplitsAtBlockBoundariesAndByteByByte) {
  std::mt19937 rng(7);
  // 777 is not a multiple of 64 or 128, so every split ends in a short tail piece.
  const Bytes data = cryptotest::randomBytes(rng, 777);
  for (const auto& a : algorithms()) {
    const Bytes whole = oneShot(a, data);
    // 1 feeds byte by byte. 64 and 128 match the two block sizes. 192 is three 64-byte blocks but
    // one and a half 128-byte blocks.
    for (size_t piece : {size_t(1), size_t(64), size_t(128), size_t(192)}) {
      Pieces pieces;
      for (size_t pos = 0; pos < data.size(); pos += piece) {
        // min keeps the last piece inside data; for piece 128 it is 777 − 6·128 = 9 bytes.
        pieces.push_back({data.data() + pos, std::min(piece, data.size() - pos)});
      }
      EXPECT_EQ(toHex(a.ours(pieces)), toHex(whole)) << a.name << " in pieces of " << piece;
    }
  }
}

TEST(Digest, FinishLeavesTheDigestInTheState) {
  const Bytes abc = cryptotest::bytesOf("abc");
  auto state = std::make_unique<Sha256State>();
  sha256Init(*state);
  sha256Update(*state, abc.data(), abc.size());
  // With a null output pointer, finish still leaves the digest in the first 32 bytes of the state.
  // The check reads those bytes straight from the state object, so it depends on that layout.
  sha256Final(*state, nullptr);
  EXPECT_EQ(toHex(reinterpret_cast<const uint8_t*>(state.get()), 32),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  auto ctx = std::make_unique<HashSHA512>();
  HashSHA512::init(*ctx);
  HashSHA512::update(*ctx, abc.data(), abc.size());
  // Likewise for SHA-512: the 64 raw bytes of h must equal the one-shot digest bytes.
  HashSHA512::finish(*ctx, nullptr);
  EXPECT_EQ(toHex(reinterpret_cast<const uint8_t*>(ctx->h), 64),
            toHex(oneShot(algorithm("SHA-512"), abc)));

  uint8_t out[32];
  // The one-call form; it returns 0 on success.
  ASSERT_EQ(sha256Digest(abc.data(), abc.size(), out), 0);
  EXPECT_EQ(toHex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Both compression forms of SHA-1 and SHA-256 on the same random blocks,
// when this processor has the SHA extensions.
TEST(Digest, CompressionFormsAgree) {
  // Skipped, not failed, where the accelerated routines cannot run.
  if (!cpuHasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
  std::mt19937 rng(99);
  for (int i = 0; i < 200; ++i) {
    uint32_t h1[8], h2[8], w1[64], w2[16];
    // Both forms start from identical random chaining values and message words, so their states
    // must agree after each compression.
    for (int j = 0; j < 8; ++j) h1[j] = h2[j] = rng();
    for (int j = 0; j < 16; ++j) w1[j] = w2[j] = rng();
    sha1CompressPortable(h1, w2);
    sha1CompressShaExtensions(h2, w2);
    // Only five words are compared because the SHA-1 state is 160 bits.
    ASSERT_EQ(0, std::memcmp(h1, h2, 5 * sizeof(uint32_t))) << "SHA-1 block " << i;
    sha256CompressPortable(h1, w1);
    sha256CompressShaExtensions(h2, w2);
    ASSERT_EQ(0, std::memcmp(h1, h2, sizeof h1)) << "SHA-256 block " << i;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer, detected by GCC's macro or by Clang's __has_feature.
#define OVIDEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVIDEX_UNDER_ASAN 1
#endif
#endif

// More than 2^29 bytes: the 32-bit low word of the bit count carries into the
// high word (MD5, SHA-1, SHA-256, HAS-160). The four share the counting code,
// so the unoptimised sanitizer build streams through one of them only.
TEST(DigestLongStream, CarriesIntoTheHighWordOfTheBitCount) {
  // 2^29 bytes is 2^32 bits, so past it the low 32-bit word of the bit count overflows; the extra
  // 1000 bytes carry the stream over that edge.
  const size_t total = (size_t(1) << 29) + 1000;
  std::mt19937 rng(5);
  // 1 MiB + 13 bytes is not a block multiple, so block edges fall at a different offset in each
  // piece. Every piece points into this one chunk, so memory stays near one megabyte for a stream
  // over 512 MiB.
  const Bytes chunk = cryptotest::randomBytes(rng, (1 << 20) + 13);
#ifdef OVIDEX_UNDER_ASAN
  const std::vector<const char*> names = {"SHA-256"};
#else
  const std::vector<const char*> names = {"MD5", "SHA-1", "SHA-256", "HAS-160"};
#endif
  for (const char* name : names) {
    const auto& a = algorithm(name);
    auto oracle = a.oracle();
    oracle->init();
    Pieces pieces;
    for (size_t pos = 0; pos < total; pos += chunk.size()) {
      // The last piece is clipped to end exactly at total.
      const size_t n = std::min(chunk.size(), total - pos);
      pieces.push_back({chunk.data(), n});
      oracle->update(chunk.data(), n);
    }
    // ours receives the same bytes in the same order that the oracle was fed piece by piece.
    EXPECT_EQ(toHex(a.ours(pieces)), toHex(oracle->final())) << name;
  }
}

// A range of several megabytes, read by the kernel in steps, is digested as
// the caller sees it: a private mapping of a file whose pages were partly
// written over in memory (those pages are then the process's own, no longer
// the file's), starting and ending inside a page, under every digest the
// engine offers, as OpenSSL digests the same bytes where they lie.
TEST(DigestLargeRange, IsTheCallersBytesWhereverTheyLie) {
  // kMinimumRange plus three kStep lengths plus 4099 bytes, so the range exceeds the minimum by
  // more than three whole steps.
  const size_t size = stagedinput::kMinimumRange + 3 * stagedinput::kStep + 4099;
  std::mt19937 rng(11);
  const Bytes content = cryptotest::randomBytes(rng, size);
  char path[] = "/tmp/ovidex-digest-XXXXXX";
  const int fd = ::mkstemp(path);
  // mkstemp creates and opens a unique file from the XXXXXX template. Unlinking it at once leaves
  // the descriptor, and later the mapping, holding the contents, so nothing stays in /tmp even if
  // a later assertion fails.
  ASSERT_GE(fd, 0);
  ::unlink(path);
  ASSERT_EQ(::write(fd, content.data(), size), static_cast<ssize_t>(size));
  // MAP_PRIVATE makes writes copy-on-write, so the flipped bytes below change the process's pages
  // but not the file.
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(mapped);
  // Flips one byte every kStep + 777 bytes from offset 5000, so the altered pages fall at shifting
  // offsets relative to the step.
  for (size_t at = 5000; at < size; at += stagedinput::kStep + 777) bytes[at] ^= 0x5A;
  // Starting 13 bytes in and stopping 6 before the end puts both ends of the range inside a page.
  const uint8_t* start = bytes + 13;
  const size_t length = size - 13 - 6;
  const std::pair<norcrypto::Hash, const EVP_MD*> digests[] = {
      {norcrypto::Hash::MD5, EVP_md5()},
      {norcrypto::Hash::SHA1, EVP_sha1()},
      {norcrypto::Hash::SHA256, EVP_sha256()},
      {norcrypto::Hash::SHA384, EVP_sha384()},
      {norcrypto::Hash::SHA512, EVP_sha512()}};
  for (const auto& [ours, md] : digests) {
    Bytes got(norcrypto::digestLength(ours));
    // norcrypto::digest fills digestLength(ours) bytes and returns false on failure. EVP_Digest
    // then hashes the same mapped bytes in place as the reference.
    ASSERT_TRUE(norcrypto::digest(ours, start, length, got.data()));
    Bytes expected(EVP_MAX_MD_SIZE);
    unsigned int expectedLength = 0;
    ASSERT_EQ(EVP_Digest(start, length, expected.data(), &expectedLength, md, nullptr), 1);
    expected.resize(expectedLength);
    EXPECT_EQ(toHex(got), toHex(expected)) << EVP_MD_get0_name(md);
  }
  ::munmap(mapped, size);
}

}  // namespace
