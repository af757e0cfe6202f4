// CryptoHashIF and CryptoSignIF: results and the tails of their error texts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "../ProcessPKI/ProcessPKITestUtil.h"
#include "CryptoIF/CryptoHashIF.h"
#include "CryptoIF/CryptoSignIF.h"
#include "NobleVectors.h"

namespace {

using pkitest::bs;
using pkitest::endsWith;
using pkitest::str;

// Gives the one-shot SHA-256 reference. len is set to 32 by EVP_Digest and bounds the returned
// string.
std::string sha256(const std::string& data) {
  unsigned char out[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// A failure leaves the caller's digest as it was, and its text starts with the source-file tag and
// ends with the tail given. A success replaces the digest, empty input included, and leaves no
// text. Codes that map to an id the digest entry refuses give 4, while unmapped codes give 1.
TEST(CryptoHashIF, DigestsUnderAPkiCodeAndReportsWhyNot) {
  const struct {
    int code;
    std::string data;
    int result;
    const char* textTail;  // null: no failure text
  } cases[] = {
      {1005, "", 0, nullptr},
      {1005, "abc", 0, nullptr},
      {6005, "abc", 4, "]CryptoHashIF::DigestData-NORCRYPTO_DigestData(4),Not supported algorithm"},
      {9999, "abc", 1, "]CryptoHashIF::DigestData-The AlgID(9999) is not supported.(1)"},
      {1001, "abc", 1, "]CryptoHashIF::DigestData-The AlgID(1001) is not supported.(1)"},
      {2002, "abc", 4, "-NORCRYPTO_DigestData(4),Not supported algorithm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CryptoHashIF hash;
    BString digest = bs("untouched");
    EXPECT_EQ(hash.DigestData(c.code, bs(c.data), digest), c.result);
    // m_nErrorCode stays 0 even when DigestData fails, so callers must read the return value and
    // the text.
    EXPECT_EQ(hash.m_nErrorCode, 0);
    if (c.textTail == nullptr) {
      EXPECT_EQ(str(digest), sha256(c.data));
      EXPECT_EQ(digest.m_nStatus, 0);
      EXPECT_EQ(str(hash.m_bstrErrorText), "");
    } else {
      EXPECT_EQ(str(digest), "untouched");
      EXPECT_TRUE(endsWith(str(hash.m_bstrErrorText), c.textTail)) << str(hash.m_bstrErrorText);
      EXPECT_EQ(str(hash.m_bstrErrorText).rfind("[CryptoHashIF.cpp:", 0), 0u);
    }
  }
}

// The valid vector verifies with 0. A signature one byte short and a message with its top bit
// flipped both give the same set-specific result, 15, 16 or 17, so the two failures cannot be told
// apart by the code.
TEST(CryptoSignIF, MldsaFailuresCarryTheSetsLabelAndResult) {
  const struct {
    int code;
    int set;
    int result;
    const char* tail;
  } cases[] = {
      {6287, 87, 15, "]CryptoSignIF::SignData-NORCRYPTO_SignData(MLDSA_MakeSignature87)(15)"},
      {6265, 65, 16, "]CryptoSignIF::SignData-NORCRYPTO_SignData(MLDSA_MakeSignature65)(16)"},
      {6244, 44, 17, "]CryptoSignIF::SignData-NORCRYPTO_SignData(MLDSA_MakeSignature44)(17)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const noble::Vector v = noble::validVector(c.set);
    CryptoSignIF sign;
    EXPECT_EQ(sign.VerifyData(c.code, bs(v.publicKey), bs(v.message), bs(v.signature)), 0);
    const std::string shortSignature = v.signature.substr(0, v.signature.size() - 1);
    EXPECT_EQ(sign.VerifyData(c.code, bs(v.publicKey), bs(v.message), bs(shortSignature)),
              c.result);
    EXPECT_TRUE(endsWith(str(sign.m_bstrErrorText), c.tail)) << str(sign.m_bstrErrorText);
    std::string flipped = v.message;
    // Flipping the top bit of the last byte keeps the message length, so only the signature check
    // can reject it.
    flipped.back() ^= 0x80;
    EXPECT_EQ(sign.VerifyData(c.code, bs(v.publicKey), bs(flipped), bs(v.signature)), c.result);
  }
}

// The INPUT_INFO text gives the engine id and the three sizes. Each input is shown in hex only
// when the sizes sum to under 900. In the rows 500+256+200 and 500+200+200 get none, while 2+1+0
// shows 4b4b, 53 and an empty pair.
TEST(CryptoSignIF, EngineFailuresDescribeTheirInputUpTo900Bytes) {
  const struct {
    int code;
    int keyLen, sigLen, dataLen;
    int result;
    std::string textTail;
  } cases[] = {
      {6021, 10, 10, 10, 1, "]CryptoSignIF::VerifyData-The AlgID(6021) is not supported.(1)"},
      {6121, 500, 256, 200, 1,
       "-NORCRYPTO_VerifyData(1),INPUT_INFO:nAlgId=[130011] KeySize=[500] SigLen=[256] "
       "InputLen=[200]"},
      {6121, 500, 200, 200, 1,
       "-NORCRYPTO_VerifyData(1),INPUT_INFO:nAlgId=[130011] KeySize=[500] SigLen=[200] "
       "InputLen=[200]"},
      {6121, 2, 1, 0, 1,
       "-NORCRYPTO_VerifyData(1),INPUT_INFO:nAlgId=[130011] KeySize=[2][4b4b] SigLen=[1][53] "
       "InputLen=[0][]"},
      {6002, 2, 1, 1, 1,
       "-NORCRYPTO_VerifyData(1),MD5 signatures are not supported.,INPUT_INFO:nAlgId=[121201] "
       "KeySize=[2][4b4b] SigLen=[1][53] InputLen=[1][44]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textTail);
    CryptoSignIF sign;
    // VerifyData takes the key, then the data, then the signature, while the case rows list the
    // signature length before the data length.
    EXPECT_EQ(sign.VerifyData(c.code, bs(std::string(c.keyLen, 'K')),
                              bs(std::string(c.dataLen, 'D')), bs(std::string(c.sigLen, 'S'))),
              c.result);
    EXPECT_TRUE(endsWith(str(sign.m_bstrErrorText), c.textTail)) << str(sign.m_bstrErrorText);
  }
}

// 499+200+200 = 899 still shows the key's hex, while 500+200+200 = 900 drops it, so the bound is
// strict.
TEST(CryptoSignIF, HexInputStopsAtASumOf900) {
  for (auto [keyLen, expectHex] : {std::pair{499, true}, {500, false}}) {
    CryptoSignIF sign;
    EXPECT_EQ(sign.VerifyData(6121, bs(std::string(keyLen, 'K')), bs(std::string(200, 'D')),
                              bs(std::string(200, 'S'))),
              1);
    const std::string text = str(sign.m_bstrErrorText);
    EXPECT_EQ(text.find("KeySize=[" + std::to_string(keyLen) + "][4b4b") != std::string::npos,
              expectHex)
        << text.substr(0, 200);
  }
}

}  // namespace
