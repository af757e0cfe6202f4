// SHAKE128/256: both sponges against OpenSSL's XOF and against each other.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "CryptoTestSupport.h"
#include "crypto/AsymmMLDSA_fips202.h"
#include "crypto/HashSHAKE.h"

using cryptotest::Bytes;
using cryptotest::toHex;

namespace {

// Reference output through OpenSSL's one-shot XOF. With outLen 0 the final call is skipped and an
// empty vector comes back, which is also what ourShake gives for zero.
Bytes opensslShake(const EVP_MD* md, const Bytes& in, size_t outLen) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  Bytes out(outLen);
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  EVP_DigestUpdate(ctx.get(), in.data(), in.size());
  if (outLen > 0) EVP_DigestFinalXOF(ctx.get(), out.data(), outLen);
  return out;
}

// Runs our sponge in its required order (init, absorb, finalize, squeeze) with one absorb and one
// squeeze. The piecewise test uses this output as the whole stream to compare against.
Bytes ourShake(uint32_t rate, const Bytes& in, size_t outLen) {
  HashSHAKE state;
  HashSHAKE::init(state, rate);
  HashSHAKE::absorb(state, in.data(), in.size());
  HashSHAKE::finalize(state);
  Bytes out(outLen);
  HashSHAKE::squeeze(state, out.data(), outLen);
  return out;
}

// Pairs our rate constant with OpenSSL's digest getter. md is a function, called at each use.
struct Variant {
  const char* name;
  uint32_t rate;
  const EVP_MD* (*md)();
};
const Variant kVariants[] = {{"SHAKE128", HashSHAKE::kRate128, EVP_shake128},
                             {"SHAKE256", HashSHAKE::kRate256, EVP_shake256}};

// Lengths straddle the rate r. Input r−1 leaves one byte of the block for padding, r fills it
// exactly, and r+1 spills into a second block. Outputs r−1, r and r+1 cross the point where a
// second permutation is needed, and 1000 spans several blocks.
TEST(Shake, MatchesOpenSslAroundTheRate) {
  // A fixed seed makes a failing input repeat from run to run.
  std::mt19937 rng(1);
  for (const auto& v : kVariants) {
    const size_t r = v.rate;
    for (size_t inLen : {size_t(0), r - 1, r, r + 1}) {
      const Bytes in = cryptotest::randomBytes(rng, inLen);
      for (size_t outLen : {size_t(0), size_t(1), r - 1, r, r + 1, size_t(1000)}) {
        EXPECT_EQ(toHex(ourShake(v.rate, in, outLen)), toHex(opensslShake(v.md(), in, outLen)))
            << v.name << " in " << inLen << " out " << outLen;
      }
    }
  }
}

// Input is absorbed in random pieces of 0 to 299 bytes, so zero-length absorbs are exercised too.
// Output is squeezed in 10, 20 (discarded), 0 and 670 bytes, which adds up to the 700 of the
// one-shot stream.
TEST(Shake, PiecesOfInputAndOutputGiveOneStream) {
  std::mt19937 rng(2);
  for (const auto& v : kVariants) {
    const Bytes in = cryptotest::randomBytes(rng, 1000);
    const Bytes whole = ourShake(v.rate, in, 700);

    HashSHAKE state;
    HashSHAKE::init(state, v.rate);
    for (size_t pos = 0; pos < in.size();) {
      const size_t n = std::min(in.size() - pos, size_t(rng() % 300));
      HashSHAKE::absorb(state, in.data() + pos, n);
      pos += n;
    }
    HashSHAKE::finalize(state);
    Bytes out(700);
    // Bytes 10 to 29 of out are never written, so only bytes 0 to 9 and 30 to 699 are compared.
    HashSHAKE::squeeze(state, out.data(), 10);
    HashSHAKE::squeeze(state, nullptr, 20);  // skipped, but the stream advances
    HashSHAKE::squeeze(state, out.data() + 30, 0);
    HashSHAKE::squeeze(state, out.data() + 30, 670);
    EXPECT_EQ(toHex(out.data(), 10), toHex(whole.data(), 10)) << v.name;
    EXPECT_EQ(toHex(out.data() + 30, 670), toHex(whole.data() + 30, 670)) << v.name;
  }
}

// Checks the ML-DSA code's own sponge against HashSHAKE. Lengths 135, 136 and 137 straddle a
// 136-byte boundary, and two longer inputs span several blocks.
TEST(Shake, BothSpongesAgree) {
  std::mt19937 rng(3);
  AsymmMLDSA_fips202 fips202;
  for (size_t len :
       {size_t(0), size_t(1), size_t(135), size_t(136), size_t(137), size_t(1312), size_t(2592)}) {
    const Bytes in = cryptotest::randomBytes(rng, len);
    uint8_t out[64];
    fips202.shake256(out, in.data(), in.size());
    EXPECT_EQ(toHex(out, 64), toHex(ourShake(HashSHAKE::kRate256, in, 64))) << len;

    // The incremental stream, absorbed in two uneven pieces, squeezed by blocks.
    for (size_t rate : {AsymmMLDSA_fips202::kRate128, AsymmMLDSA_fips202::kRate256}) {
      AsymmMLDSA_fips202::Stream stream;
      fips202.streamInit(stream, rate);
      // Splits at len/3. For len 137 that is 45 bytes then 92; for len 0 it is two empty absorbs.
      fips202.streamAbsorb(stream, in.data(), len / 3);
      fips202.streamAbsorb(stream, in.data() + len / 3, len - len / 3);
      fips202.streamFinalize(stream);
      Bytes blocks(3 * rate);
      // squeezeBlocks writes whole blocks only: 3 blocks of rate bytes from stream.lanes. blocks
      // is sized to match and compared with our output of the same length.
      fips202.squeezeBlocks(blocks.data(), 3, stream.lanes, rate);
      EXPECT_EQ(toHex(blocks), toHex(ourShake(uint32_t(rate), in, blocks.size())))
          << len << " at rate " << rate;
    }
  }
}

}  // namespace
