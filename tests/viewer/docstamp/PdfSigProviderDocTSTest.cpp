// The document time-stamp provider over a fake time-stamp library: what it
// configures, the token it decodes, and errors that never show the account.
#include <gtest/gtest.h>

#include "viewer/docstamp/PdfSigProviderDocTS.h"

namespace {

// The fake library's state: what the provider set and what it answers.
struct FakeLibrary {
  std::vector<std::string> calls;
  int issueResult = 0;
  const char* lastError = nullptr;
  // The mixed-case hex text "3a0B" is expected to decode to the bytes 0x3a and 0x0b, so decoding
  // accepts either letter case.
  const char* token = "3a0B";
  std::vector<std::uint8_t> issuedData;
};
// This is global because the library calls are captureless lambdas that cannot hold a pointer;
// SetUp resets it before each test.
FakeLibrary fake;

// Each setter and the issue call append a tagged entry, so tests can compare the exact order in
// which the provider drove the library.
ChronetCalls FakeCalls() {
  ChronetCalls c;
  c.setConfigHash = [](const char* v) { fake.calls.push_back(std::string("HASH=") + v); };
  c.setConfigUrl = [](const char* v) { fake.calls.push_back(std::string("URL=") + v); };
  c.setConfigId = [](const char* v) { fake.calls.push_back(std::string("ID=") + v); };
  c.setConfigPass = [](const char* v) { fake.calls.push_back(std::string("PASS=") + v); };
  c.issueTimeStamp = [](int type, const void* data, int length) {
    fake.calls.push_back("ISSUE type " + std::to_string(type));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    fake.issuedData.assign(bytes, bytes + length);
    return fake.issueResult;
  };
  c.getLastError = [] { return fake.lastError; };
  // Any form but 2 yields text that cannot decode, so a successful decode proves the provider
  // asked for form 2.
  c.getIssuedToken = [](int form) { return form == 2 ? fake.token : "wrong form"; };
  c.getTokenCn = [] { return "Test TSA"; };
  c.getTokenDn = [] { return "CN=Test TSA,C=KR"; };
  c.getTokenDigestAlgorithm = [] { return "SHA256"; };
  // A null generation time appears as an empty "Time: " line in the info text.
  c.getTokenGenTime = [] { return static_cast<const char*>(nullptr); };
  return c;
}

class PdfSigProviderDocTSTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = FakeLibrary(); }
  std::vector<std::uint8_t> Sign(const std::string& id = "kelmora3846",
                                 const std::string& password = "s3cret",
                                 const std::string& url = "https://tsa.example/tsa") {
    // A fresh provider is built per call, so no state from an earlier signing carries over inside
    // it.
    CPdfSigProviderDocTS provider(FakeCalls(), url, id, password);
    return provider.Sign({1, 2, 3}, m_error, m_info);
  }
  std::string m_error, m_info;
};

TEST_F(PdfSigProviderDocTSTest, IssuesAndDecodesTheToken) {
  EXPECT_EQ(Sign(), (std::vector<std::uint8_t>{0x3a, 0x0b}));
  EXPECT_EQ(m_info,
            "CN: Test TSA\nDN: CN=Test TSA,C=KR\nAlgorithm: SHA256\nTime: \nToken size: 2 bytes");
  EXPECT_EQ(fake.issuedData, (std::vector<std::uint8_t>{1, 2, 3}));
  // The final "PASS=" shows the password is cleared in the library once the token has been issued.
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"HASH=SHA256", "URL=https://tsa.example/tsa",
                                      "ID=kelmora3846", "PASS=s3cret", "ISSUE type 2", "PASS="}));
}

// An empty id or password is still passed on as an empty value rather than skipped, so an earlier
// account's value is overwritten.
TEST_F(PdfSigProviderDocTSTest, EmptyAccountValuesClearTheLibrarys) {
  Sign("", "only-password");
  EXPECT_EQ(fake.calls[2], "ID=");
  EXPECT_EQ(fake.calls[3], "PASS=only-password");
  fake.calls.clear();
  Sign("", "");
  EXPECT_EQ(fake.calls[2], "ID=");
  EXPECT_EQ(fake.calls[3], "PASS=");
}

TEST_F(PdfSigProviderDocTSTest, LibraryErrorsWithoutTheAccount) {
  struct Case {
    const char* lastError;
    const char* shown;
  } cases[] = {
      {"connect failed\nURL=[https://tsa.example/tsa]\nID=[kelmora3846]\nPASS=[s3cret]\n",
       "connect failed\nURL=[https://tsa.example/tsa]\n"},
      {"bad response\nURL=[u]\nPASS=[s3cret]\nID=[kelmora3846]\n", "bad response\nURL=[u]\n"},
      {"plain message", "plain message"},
      {nullptr, "Unknown TSA error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fake = FakeLibrary();
    // Any nonzero issue result makes Sign return nothing and report lastError with its ID= and
    // PASS= lines removed, in either order; a null message becomes "Unknown TSA error".
    fake.issueResult = 200;
    fake.lastError = c.lastError;
    EXPECT_TRUE(Sign().empty());
    EXPECT_EQ(m_error, c.shown);
    // The password is cleared last on failure too.
    EXPECT_EQ(fake.calls.back(), "PASS=");
  }
}

TEST_F(PdfSigProviderDocTSTest, TokenTextsThatAreRefused) {
  struct Case {
    const char* token;
    const char* error;
  } cases[] = {
      {nullptr, "No token received from TSA"},
      {"", "No token received from TSA"},
      {"30a", "TSA token hex string has odd length"},
      {"3g", "TSA token hex string holds a character that is not a hex digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // fake is not reset here, so only the token differs between cases; each bad token text gives
    // its own error and an empty result.
    fake.token = c.token;
    EXPECT_TRUE(Sign().empty());
    EXPECT_EQ(m_error, c.error);
  }
}

TEST_F(PdfSigProviderDocTSTest, NothingToAskFor) {
  CPdfSigProviderDocTS noUrl(FakeCalls(), "", "id", "pw");
  EXPECT_TRUE(noUrl.Sign({1}, m_error, m_info).empty());
  EXPECT_EQ(m_error, "TSA URL is not set");
  CPdfSigProviderDocTS provider(FakeCalls(), "u", "id", "pw");
  EXPECT_TRUE(provider.Sign({}, m_error, m_info).empty());
  EXPECT_EQ(m_error, "rawData is empty");
  // A default ChronetCalls has no functions set, which the provider reports as the library being
  // unavailable.
  CPdfSigProviderDocTS noLibrary(ChronetCalls{}, "u", "id", "pw");
  EXPECT_TRUE(noLibrary.Sign({1}, m_error, m_info).empty());
  EXPECT_EQ(m_error, "The time-stamp library is not available");
  // None of the three refusals reached the library, since the shared fake recorded no call.
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
