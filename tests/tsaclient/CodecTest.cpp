/*
 * Checks BString's hex and Base64 decoders, CryptoBase64IF's encoder and BString::format against
 * fixed vectors and OpenSSL output. Each failing decode must report it through a status or return
 * code, and must leave its output either empty or untouched.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "pkicore/X680/X680TestUtil.h"
#include "tsaclient/CryptoBase64IF.h"

using testsupport::runCommand;
using testsupport::TempFile;
using x680test::bs;
using x680test::str;

TEST(FromHex, DecodesEvenRunsOfHexDigitsInEitherCase) {
  struct Case {
    const char* text;
    const char* bytes;
    // The byte count is given separately because the expected bytes may hold NUL: "00" decodes to
    // one zero byte, which strlen would count as zero.
    int length;
  };
  const Case cases[] = {{"0A1b", "\x0A\x1B", 2}, {"00", "\x00", 1}, {"fFa0", "\xFF\xA0", 2}};
  for (const Case& c : cases) {
    BString text = bs(c.text);
    const BString bytes = text.fromHex();
    EXPECT_EQ(text.m_nStatus, 0) << c.text;
    EXPECT_EQ(str(bytes), std::string(c.bytes, static_cast<std::size_t>(c.length))) << c.text;
  }
}

TEST(FromHex, RefusesShortOddAndNonHexTexts) {
  // Odd lengths and stray characters would otherwise turn into other bytes.
  for (const char* text : {"", "A", "0A1", "zz", "0 A1", "0A\n", "0x0A", "g0"}) {
    BString source = bs(text);
    const BString bytes = source.fromHex();
    EXPECT_EQ(source.m_nStatus, BString::kStatusNotHex) << text;
    EXPECT_EQ(bytes.m_nLength, 0) << text;
  }
}

TEST(Format, FitsExactlyHintPlus1023Characters) {
  constexpr int kHint = 100;
  BString s;
  // With a hint of 100, 1123 characters is the longest result format accepts.
  const std::string fits(kHint + 1023, 'x');
  ASSERT_EQ(s.format(kHint, "%s", fits.c_str()), 0);
  EXPECT_EQ(str(s), fits);

  // One character more, 1124, is refused with kStatusTooLong, and the string keeps its earlier
  // contents.
  const std::string tooLong(kHint + 1024, 'y');
  EXPECT_EQ(s.format(kHint, "%s", tooLong.c_str()), BString::kStatusTooLong);
  EXPECT_EQ(str(s), fits);  // unchanged

  EXPECT_EQ(s.format(0, "[%s]-%d", "a", 7), 0);
  EXPECT_EQ(str(s), "[a]-7");
}

// The library's encoder for every size, the CLI (`openssl base64 -A`) for
// each padding case and the largest size.
std::string opensslBase64(const std::string& input, bool cli) {
  if (cli) {
    TempFile file(input);
    return runCommand("openssl base64 -A -in " + file.path());
  }
  // The buffer holds four characters per started group of three input bytes, plus the NUL that
  // EVP_EncodeBlock appends. For example, 4 input bytes need 4*2+1 = 9. The resize then drops the
  // NUL using the returned length.
  std::string text(4 * ((input.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(input.data()),
                                     static_cast<int>(input.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

TEST(Base64, MatchesOpensslForEverySizeUpTo300) {
  std::string data;
  // Because 37 is odd, this pattern goes through all 256 byte values in the first 256 positions.
  for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
  for (std::size_t size = 0; size <= data.size(); ++size) {
    const std::string input = data.substr(0, size);
    // The CLI runs only for sizes 0 to 4, which cover every remainder mod 3, and for the two
    // largest sizes. All other sizes use the library call.
    const bool cli = size <= 4 || size == 299 || size == 300;
    const std::string expected = opensslBase64(input, cli);
    BString encoded;
    CryptoBase64IF base64;
    ASSERT_EQ(base64.encode(bs(input), encoded), 0);
    ASSERT_EQ(str(encoded), expected) << size;

    BString decoded;
    ASSERT_EQ(encoded.fromBase64(decoded), 0) << size;
    ASSERT_EQ(str(decoded), input) << size;
  }
}

TEST(Base64, SmallVectors) {
  CryptoBase64IF base64;
  for (const auto& [plain, text] :
       {std::pair<const char*, const char*>{"abc", "YWJj"}, {"a", "YQ=="}, {"ab", "YWI="}}) {
    BString out;
    ASSERT_EQ(base64.encode(bs(plain), out), 0);
    EXPECT_EQ(str(out), text);
    BString back;
    ASSERT_EQ(bs(text).fromBase64(back), 0);
    EXPECT_EQ(str(back), plain);
  }
}

TEST(Base64, RefusesTextsOutsideTheStrictForm) {
  for (const char* text :
       {"YWJjZ", "YW\nJj", "YQ=a", "Y===", "====", "YW=j", "YWJj YWJj", "YW-_", "YWJj\n"}) {
    BString out = bs("kept");
    // A refused text must leave the earlier output in place rather than clear it.
    EXPECT_EQ(bs(text).fromBase64(out), 1) << text;
    EXPECT_EQ(str(out), "kept") << text;
  }
  BString out = bs("old");
  // An empty text is valid and clears the output to length zero.
  EXPECT_EQ(bs("").fromBase64(out), 0);
  EXPECT_EQ(out.m_nLength, 0);
}
