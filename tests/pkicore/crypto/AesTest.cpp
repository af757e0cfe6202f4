// AES against FIPS 197 (appendices B and C) and OpenSSL EVP AES-ECB.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <random>

#include "CryptoTestSupport.h"
#include "crypto/CipherAES.h"

using cryptotest::Bytes;
using cryptotest::fromHex;
using cryptotest::toHex;

namespace {

// Encrypts one block through CipherAES's static setKey and encryptBlock. EXPECT_EQ is used because
// gtest's ASSERT macros need a function returning void.
Bytes encrypt(const Bytes& key, const Bytes& in) {
  CipherAES cipher;
  EXPECT_EQ(CipherAES::setKey(cipher, key.data(), key.size()), 0);
  Bytes out(16);
  CipherAES::encryptBlock(cipher, in.data(), out.data());
  return out;
}

// Reference encryption with OpenSSL EVP in ECB mode with padding off, so one 16-octet update
// yields exactly one block. Any key length other than 16 or 24 selects AES-256.
Bytes opensslEncrypt(const Bytes& key, const Bytes& in) {
  const EVP_CIPHER* kind = key.size() == 16   ? EVP_aes_128_ecb()
                           : key.size() == 24 ? EVP_aes_192_ecb()
                                              : EVP_aes_256_ecb();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_EncryptInit_ex(ctx.get(), kind, nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(16);
  int len = 0;
  EVP_EncryptUpdate(ctx.get(), out.data(), &len, in.data(), 16);
  return out;
}

struct KnownAnswer {
  const char* key;
  const char* plaintext;
  const char* ciphertext;
};

// FIPS 197 Appendix B (the cipher example) and Appendix C.1 to C.3.
const KnownAnswer kFips197[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(CipherAES, Fips197KnownAnswers) {
  for (const auto& v : kFips197) {
    SCOPED_TRACE(v.key);
    const Bytes key = fromHex(v.key);
    EXPECT_EQ(toHex(encrypt(key, fromHex(v.plaintext))), v.ciphertext);

    CipherAES cipher;
    ASSERT_EQ(CipherAES::setKey(cipher, key.data(), key.size()), 0);
    // The round count follows key length: 16, 24 and 32 octets give 10, 12 and 14 rounds.
    EXPECT_EQ(cipher.rounds, int(key.size() / 4 + 6));
    Bytes block = fromHex(v.plaintext);
    // In-place encryption, with input and output in the same buffer, must give the same
    // ciphertext.
    CipherAES::encryptBlock(cipher, block.data(), block.data());
    EXPECT_EQ(toHex(block), v.ciphertext) << "output block equal to the input block";
  }
}

TEST(CipherAES, KeyLengthOtherThan16_24_32IsRefusedAndLeavesTheCipher) {
  const Bytes key = fromHex(kFips197[1].key);
  CipherAES cipher;
  ASSERT_EQ(CipherAES::setKey(cipher, key.data(), key.size()), 0);
  CipherAES before;
  // A byte copy of the keyed cipher lets the test show that each refused setKey changes nothing.
  std::memcpy(&before, &cipher, sizeof(cipher));
  for (size_t len : {0, 15, 17, 20, 31, 33}) {
    // The buffer is one octet longer than len, so it is never empty, even for length 0.
    Bytes other(len + 1, 0x5a);
    EXPECT_EQ(CipherAES::setKey(cipher, other.data(), len), 225) << len;
  }
  EXPECT_EQ(std::memcmp(&before, &cipher, sizeof(cipher)), 0);
}

TEST(CipherAES, MatchesOpenSslOverRandomKeysAndBlocks) {
  // A fixed seed makes the 600 random comparisons identical on every run.
  std::mt19937 rng(197);
  for (size_t keyLen : {16, 24, 32}) {
    for (int i = 0; i < 200; ++i) {
      const Bytes key = cryptotest::randomBytes(rng, keyLen);
      const Bytes block = cryptotest::randomBytes(rng, 16);
      ASSERT_EQ(toHex(encrypt(key, block)), toHex(opensslEncrypt(key, block)))
          << "key " << toHex(key) << " block " << toHex(block);
    }
  }
}

}  // namespace
