// The exported interface, through libChronet.so alone.
#include "tsaclient/Chronet.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsChannel.h"
#include "support/OpenSslCli.h"
#include "support/WatchedFifo.h"
#include "tsaclient/LoopbackTsa.h"

namespace {

using testsupport::fromHex;
using testsupport::LoopbackHttpServer;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempFile;

const std::string kDefaultUrl = "http://tsa.norvale.com:9501/tsa";

std::string LastErrorFirstLine() {
  const std::string text = CHR_GetLastError();
  return text.substr(0, text.find('\n'));
}

// The settings lines of the last error: its first line is whatever the
// previous exchange reported, which setting the URL leaves alone.
std::string SettingsLines() {
  const std::string text = CHR_GetLastError();
  return text.substr(std::min(text.find('\n'), text.size()));
}

// Each test starts with its own settings folder, so the library reads only
// the settings the test writes.
class ChronetApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_config.isValid());
    setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
    CHR_SetConfigHASH(nullptr);
    CHR_SetConfigID(nullptr);
    CHR_SetConfigPass(nullptr);
  }
  // The library's settings file, rewritten whole with one more value.
  void writeSetting(const std::string& name, const std::string& value) {
    m_settings[name] = value;
    std::string text = "[General]\n";
    for (const auto& [key, stored] : m_settings) text += key + "=" + stored + "\n";
    const std::string dir = m_config.path().toStdString() + "/Norvale";
    runCommand("mkdir -p " + shellQuote(dir) + " && printf %s " + shellQuote(text) + " > " +
               shellQuote(dir + "/Chronet.conf"));
  }
  std::map<std::string, std::string> m_settings;
  QTemporaryDir m_config;
};

TEST(ChronetExports, ExactlyTheSeventeenFunctions) {
  const std::string symbols = runCommand(
      "nm -D --defined-only " + shellQuote(std::string(OVIDEX_BINARY_DIR) + "/bin/libChronet.so") +
      " | awk '$2 ~ /^[TtWwDdBbRrVvi]$/ {print $3}'");
  std::set<std::string> names;
  std::istringstream lines(symbols);
  for (std::string name; std::getline(lines, name);)
    if (!name.empty()) names.insert(name);
  const std::set<std::string> expected = {"CHR_GetVersion",      "CHR_GetLastError",
                                          "CHR_SetConfigHASH",   "CHR_SetConfigURL",
                                          "CHR_SetConfigID",     "CHR_SetConfigPass",
                                          "CHR_IssueTimeStamp",  "CHR_GetIssuedToken",
                                          "CHR_VerifyTimeStamp", "CHR_ParsingTimeStamp",
                                          "CHR_GetTokenCN",      "CHR_GetTokenDN",
                                          "CHR_GetTokenPolicy",  "CHR_GetTokenDigestAlgorithm",
                                          "CHR_GetTokenHashHex", "CHR_GetTokenSerialNumberHex",
                                          "CHR_GetTokenGenTime"};
  EXPECT_EQ(names, expected);
}

TEST(ChronetFresh, EverythingIsEmptyBeforeTheFirstCall) {
  EXPECT_STREQ(CHR_GetVersion(), "1.0");
  EXPECT_STREQ(CHR_GetLastError(), "\nURL=[]\nID=[]\nPASS=[]\n");
  for (const char* text :
       {CHR_GetIssuedToken(2), CHR_GetIssuedToken(1), CHR_GetTokenCN(), CHR_GetTokenDN(),
        CHR_GetTokenPolicy(), CHR_GetTokenDigestAlgorithm(), CHR_GetTokenHashHex(),
        CHR_GetTokenSerialNumberHex(), CHR_GetTokenGenTime()}) {
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
  }
  // An exchange with the empty URL fails.
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
  EXPECT_EQ(LastErrorFirstLine(), "Communication error : URL=[]");
}

TEST_F(ChronetApi, TheUrlRuleKeepsOnlyAllowedHostsAsWritten) {
  writeSetting("AllowedNames", "example.org");
  struct Case {
    const char* url;
    const char* kept;  // null: the default URL
  } cases[] = {
      {"HTTP://TSA.EXAMPLE.ORG:8080/TSA", "HTTP://TSA.EXAMPLE.ORG:8080/TSA"},
      {"https://example.org/tsa?policy=1", "https://example.org/tsa?policy=1"},
      {"http://localhost:9999/tsa", "http://localhost:9999/tsa"},
      {"http://127.0.0.1/tsa", "http://127.0.0.1/tsa"},
      {"https://evil.example/?//localhost", nullptr},
      {"http://example.org.evil.example/", nullptr},
      {"http://badexample.org/", nullptr},
      {"ftp://example.org/", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    CHR_SetConfigURL(c.url);
    const std::string expected = c.kept ? c.kept : kDefaultUrl;
    EXPECT_EQ(SettingsLines(), "\nURL=[" + expected + "]\nID=[]\nPASS=[]\n")
        << (c.url ? c.url : "(null)");
  }
  // The default URL itself comes from the settings too.
  writeSetting("DefaultURL", "https://tsa.example.org/ts");
  CHR_SetConfigURL("http://elsewhere.example/");
  EXPECT_EQ(SettingsLines(), "\nURL=[https://tsa.example.org/ts]\nID=[]\nPASS=[]\n");
}

TEST_F(ChronetApi, TheComposedErrorNeverShowsThePassword) {
  CHR_SetConfigURL("http://127.0.0.1:1/tsa");
  CHR_SetConfigID("user");
  CHR_SetConfigPass("s3cret");
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
  EXPECT_STREQ(CHR_GetLastError(),
               "Communication error : URL=[http://127.0.0.1:1/tsa]\n"
               "URL=[http://127.0.0.1:1/tsa]\nID=[user]\nPASS=[***]\n");
  CHR_SetConfigPass(nullptr);
  EXPECT_EQ(std::string(CHR_GetLastError()).find("PASS=[]\n"),
            std::string(CHR_GetLastError()).size() - 8);
}

TEST_F(ChronetApi, InputsThatAreMissingOrOfNoTypeFailBeforeAnyExchange) {
  CHR_SetConfigURL("http://127.0.0.1:1/tsa");
  const char bytes[] = {1, 2, 3};
  struct Case {
    int type;
    const void* data;
    int length;
    int code;
  } cases[] = {
      {1, "", 5, 100},      {1, nullptr, 5, 100}, {2, bytes, 0, 100},   {2, bytes, -1, 100},
      {2, nullptr, 3, 100}, {3, "", 0, 101},      {3, "abc", 0, 101},   {3, "!!!!", 0, 101},
      {3, nullptr, 0, 101}, {4, "", 0, 102},      {4, "a", 0, 102},     {4, nullptr, 0, 102},
      {5, "data", 4, 103},  {0, "data", 4, 103},  {-1, "data", 4, 103},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CHR_IssueTimeStamp(c.type, c.data, c.length), c.code) << c.type;
    EXPECT_EQ(LastErrorFirstLine(), "") << c.type;
  }
  // The data is decoded first, then the token; type 1 is no token type.
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "data", 0, 1, "token", 0), 103);
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "", 0, 9, "token", 0), 100);
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "data", 0, 2, bytes, 0), 100);
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "data", 0, 3, "***", 0), 101);
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "data", 0, 4, "0", 0), 102);
  EXPECT_EQ(CHR_ParsingTimeStamp(1, "token", 0), 103);
  EXPECT_EQ(CHR_ParsingTimeStamp(2, nullptr, 4), 100);
  EXPECT_EQ(CHR_ParsingTimeStamp(2, bytes, 3), 301);
  EXPECT_NE(LastErrorFirstLine(), "");
}

// A token from the loopback authority, for each input type and both hashes,
// verified by OpenSSL; its fields against `openssl ts -reply -text`.
class ChronetEndToEnd : public ChronetApi {
 protected:
  void SetUp() override {
    ChronetApi::SetUp();
    m_server.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
    CHR_SetConfigURL(m_server.url("/tsa").c_str());
  }
  // `openssl ts -verify` of the issued token over the data.
  static std::string VerifyIssued(const std::string& data) {
    TempFile dataFile(data);
    TempFile token(fromHex(CHR_GetIssuedToken(2)));
    return runCommand("openssl ts -verify -data " + dataFile.path() + " -in " + token.path() +
                      " -token_in -CAfile " + shellQuote(loopbacktsa::kRootCa) + " -untrusted " +
                      shellQuote(loopbacktsa::kChain) + " 2>&1");
  }
  static std::string TokenText() {
    TempFile token(fromHex(CHR_GetIssuedToken(2)));
    return runCommand("openssl ts -reply -in " + token.path() +
                      " -token_in -token_out -text 2>/dev/null");
  }
  static std::string TextField(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {};
    const std::size_t start = at + label.size();
    return text.substr(start, text.find('\n', start) - start);
  }
  // "Dec  3 13:08:30.12 2026 GMT" (OpenSSL's text) as "20261203130830.12".
  static std::string GenTimeOf(const std::string& openSslTime) {
    std::istringstream words(openSslTime);
    std::string month, day, time, year;
    words >> month >> day >> time >> year;
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char text[32];
    std::snprintf(text, sizeof text, "%s%02zu%02d", year.c_str(), months.find(month) / 3 + 1,
                  std::stoi(day));
    std::string digits = time;
    digits.erase(std::remove(digits.begin(), digits.end(), ':'), digits.end());
    return text + digits;
  }
  LoopbackHttpServer m_server;
};

TEST_F(ChronetEndToEnd, IssuedTokensVerifyWithOpenSsl) {
  const std::string data = "The signed bytes of a document.";
  const std::string base64 = runCommand("printf %s " + shellQuote(data) + " | openssl base64 -A");
  const std::string hex = testsupport::toHex(data);
  struct Case {
    int type;
    const void* input;
    int length;
    const char* hash;
    const char* algorithm;
  } cases[] = {
      {1, data.c_str(), 0, "SHA256", "SHA256"},
      {2, data.data(), static_cast<int>(data.size()), "SHA512", "SHA512"},
      {3, base64.c_str(), 0, "sha512", "SHA256"},
      {4, hex.c_str(), 0, "SHA-512", "SHA256"},
  };
  for (const Case& c : cases) {
    CHR_SetConfigHASH(c.hash);
    ASSERT_EQ(CHR_IssueTimeStamp(c.type, c.input, c.length), 0)
        << c.type << ": " << CHR_GetLastError();
    EXPECT_NE(VerifyIssued(data).find("Verification: OK"), std::string::npos) << c.type;
    EXPECT_STREQ(CHR_GetTokenDigestAlgorithm(), c.algorithm);
    const std::string text = TokenText();
    EXPECT_EQ(std::string(CHR_GetTokenPolicy()), TextField(text, "Policy OID: "));
    EXPECT_STREQ(CHR_GetTokenPolicy(), "1.2.410.200004.5.4.1.1");
    std::string serial = TextField(text, "Serial number: 0x");
    for (char& ch : serial) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (serial.size() % 2) serial = "0" + serial;
    EXPECT_EQ(std::string(CHR_GetTokenSerialNumberHex()), serial);
    EXPECT_STREQ(CHR_GetTokenCN(), "Ovidex Test TSA");
    EXPECT_NE(std::string(CHR_GetTokenDN()).find("cn=Ovidex Test TSA"), std::string::npos)
        << CHR_GetTokenDN();
    EXPECT_EQ(std::string(CHR_GetTokenGenTime()), GenTimeOf(TextField(text, "Time stamp: ")));
    EXPECT_STREQ(
        CHR_GetTokenHashHex(),
        testsupport::toHex(runCommand("printf %s " + shellQuote(data) + " | openssl dgst -" +
                                      (std::string(c.algorithm) == "SHA512" ? "sha512" : "sha256") +
                                      " -binary"))
            .c_str());
    // Any other form is the token's Base64.
    EXPECT_EQ(
        fromHex(CHR_GetIssuedToken(2)),
        runCommand("printf %s " + shellQuote(CHR_GetIssuedToken(1)) + " | openssl base64 -d -A"));
    const std::string head = m_server.requestHeads().back();
    EXPECT_EQ(LoopbackHttpServer::HeaderValue(head, "Authorization"), "");
  }
}

TEST_F(ChronetEndToEnd, EachOperationStartsFromEmptyResults) {
  ASSERT_EQ(CHR_IssueTimeStamp(1, "data", 0), 0) << CHR_GetLastError();
  const std::string token = CHR_GetIssuedToken(2);
  ASSERT_FALSE(token.empty());

  // Checking the token against data: fields, but no issued token.
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "data", 0, 4, token.c_str(), 0), 0) << CHR_GetLastError();
  EXPECT_STREQ(CHR_GetIssuedToken(2), "");
  EXPECT_STREQ(CHR_GetTokenCN(), "Ovidex Test TSA");

  // Other data: the imprint differs.
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "other", 0, 4, token.c_str(), 0), 300);
  EXPECT_NE(LastErrorFirstLine(), "");
  for (const char* field :
       {CHR_GetTokenCN(), CHR_GetTokenDN(), CHR_GetTokenPolicy(), CHR_GetTokenDigestAlgorithm(),
        CHR_GetTokenHashHex(), CHR_GetTokenSerialNumberHex(), CHR_GetTokenGenTime()})
    EXPECT_STREQ(field, "");

  // Decoding alone, as raw bytes.
  const std::string der = fromHex(token);
  EXPECT_EQ(CHR_ParsingTimeStamp(2, der.data(), static_cast<int>(der.size())), 0);
  EXPECT_EQ(LastErrorFirstLine(), "");
  EXPECT_STREQ(CHR_GetTokenDigestAlgorithm(), "SHA256");

  // A failed issue empties what the last success left.
  CHR_SetConfigURL("http://127.0.0.1:1/tsa");
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
  EXPECT_STREQ(CHR_GetTokenCN(), "");
  EXPECT_STREQ(CHR_GetIssuedToken(2), "");
}

TEST_F(ChronetEndToEnd, CredentialsGoAsBasicAndAuthorityErrorsAre200) {
  CHR_SetConfigID("user");
  CHR_SetConfigPass("secret");
  ASSERT_EQ(CHR_IssueTimeStamp(1, "data", 0), 0) << CHR_GetLastError();
  EXPECT_EQ(LoopbackHttpServer::HeaderValue(m_server.requestHeads().back(), "Authorization"),
            "Basic dXNlcjpzZWNyZXQ=");
  m_server.set("/tsa", LoopbackHttpServer::Response(401, "who?"));
  m_server.setHandler("/tsa", nullptr);
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
  EXPECT_EQ(LastErrorFirstLine(), "Communication error : URL=[" + m_server.url("/tsa") + "]");
  // An answer that is not a time-stamp response, or a good one with a byte after it.
  m_server.set("/tsa", LoopbackHttpServer::Response(200, ""));
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 301);
  m_server.setHandler("/tsa", [](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response response = loopbacktsa::AnswerAsTsa(request);
    response.body += '\0';
    return response;
  });
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 301);
  EXPECT_NE(LastErrorFirstLine().find("Bytes follow the TimeStampResp."), std::string::npos)
      << CHR_GetLastError();
  EXPECT_STREQ(CHR_GetIssuedToken(2), "");
}

// The URL rule may put the default authority in place of the caller's URL;
// the account the caller set for its own authority never goes there, and
// never in the clear to another host than the loopback host.
TEST_F(ChronetApi, CredentialsGoOnlyToTheUrlTheCallerSet) {
  LoopbackHttpServer defaultTsa;
  defaultTsa.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  const std::string defaultUrl = defaultTsa.url("/tsa");
  writeSetting("DefaultURL", defaultUrl);
  CHR_SetConfigURL("https://tsa.elsewhere.example/tsa");
  CHR_SetConfigID("user");
  CHR_SetConfigPass("secret");
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 201);
  EXPECT_EQ(LastErrorFirstLine(),
            "Credentials not sent : URL=[" + defaultUrl + "] is not the URL that was set");
  EXPECT_TRUE(defaultTsa.requestHeads().empty());

  // A caller without credentials is still served by the default authority.
  CHR_SetConfigPass(nullptr);
  ASSERT_EQ(CHR_IssueTimeStamp(1, "data", 0), 0) << CHR_GetLastError();
  ASSERT_EQ(defaultTsa.requestHeads().size(), 1u);
  EXPECT_EQ(LoopbackHttpServer::HeaderValue(defaultTsa.requestHeads()[0], "Authorization"), "");

  // An allowed host over plain http: credentials would be readable on the way.
  writeSetting("AllowedNames", "127.0.0.2");
  CHR_SetConfigURL("http://127.0.0.2:1/tsa");
  CHR_SetConfigPass("secret");
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 202);
  EXPECT_EQ(LastErrorFirstLine(),
            "Credentials not sent : URL=[http://127.0.0.2:1/tsa] is plain HTTP");
  EXPECT_STREQ(CHR_GetIssuedToken(2), "");
}

// Credentials written into the URL count as the caller's account: such a URL
// is refused, and neither its host nor the default authority hears anything,
// whether the host is remote over plain http, allowed, or the loopback host;
// no message shows them.
TEST_F(ChronetApi, CredentialsInTheUrlAreNeverSent) {
  LoopbackHttpServer defaultTsa;
  defaultTsa.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  LoopbackHttpServer named;
  named.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  writeSetting("DefaultURL", defaultTsa.url("/tsa"));
  writeSetting("AllowedNames", "creds.example");
  const std::string loopback = named.url("/tsa");
  const std::vector<std::string> urls = {
      "http://user:pass@tsa.creds.example/tsa", "https://user:pass@creds.example/",
      "http://user@tsa.creds.example/tsa", "http://user:pass@" + loopback.substr(7)};
  for (const std::string& url : urls) {
    CHR_SetConfigURL(url.c_str());
    EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 201) << url;
    EXPECT_EQ(SettingsLines().find("pass"), std::string::npos) << CHR_GetLastError();
  }
  // A DefaultURL setting with an account in it is not used either, and is
  // shown without the account.
  const std::string hostAndPath = loopback.substr(7);
  writeSetting("DefaultURL", "https://user:pass@" + hostAndPath);
  CHR_SetConfigURL("https://elsewhere.example/tsa");
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
  EXPECT_EQ(LastErrorFirstLine(), "Communication error : URL=[https://" + hostAndPath + "]");
  EXPECT_EQ(std::string(CHR_GetLastError()).find("pass"), std::string::npos) << CHR_GetLastError();
  EXPECT_TRUE(defaultTsa.requestHeads().empty());
  EXPECT_TRUE(named.requestHeads().empty());
}

// What libcurl's own URL parser reads of a URL: the oracle for where an
// account ends. parsed is false when it refuses the text.
struct CurlReading {
  bool parsed = false;
  std::string user, password, host, port, path, query;
};

CurlReading ReadWithCurl(const std::string& url) {
  CurlReading reading;
  CURLU* handle = curl_url();
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    reading.parsed = true;
    const auto part = [handle](CURLUPart which) {
      char* text = nullptr;
      std::string value;
      if (curl_url_get(handle, which, &text, 0) == CURLUE_OK && text != nullptr) value = text;
      curl_free(text);
      return value;
    };
    reading.user = part(CURLUPART_USER);
    reading.password = part(CURLUPART_PASSWORD);
    reading.host = part(CURLUPART_HOST);
    reading.port = part(CURLUPART_PORT);
    reading.path = part(CURLUPART_PATH);
    reading.query = part(CURLUPART_QUERY);
  }
  curl_url_cleanup(handle);
  return reading;
}

// An account written into the DefaultURL setting never shows, however it is
// written: a password holding '/', '?', '#', '@' or ':' as it is (which
// libcurl refuses, so nothing is sent), percent-encoded, before an IPv6
// host, or a user name alone. Both lines of the error, the message's URL
// and the URL line, show the host, port and path without it. Where libcurl
// reads the URL, the account ends where it reads the host (the last '@'
// before it); a URL without an account, '@' in its path or query
// included, is shown as it stands. A URL that libcurl reads with the
// account in its path (a user name holding '/', a password whose first
// digits it reads as a port) is refused before any lookup and shown from its
// last '@'. The authorities refuse (HTTP 403) or are absent (nobody listens
// at [::1]).
TEST_F(ChronetApi, DefaultUrlAccountsNeverShow) {
  LoopbackHttpServer refusing;
  refusing.set("/tsa", LoopbackHttpServer::Response(403, "no"));
  refusing.set("/Pw9@v2", LoopbackHttpServer::Response(403, "no"));
  const std::string host = "127.0.0.1:" + std::to_string(refusing.port());
  const std::string absent = "[::1]:" + std::to_string(refusing.port());
  struct Case {
    std::string url;
    std::string secret;  // empty: the URL holds none
    std::string shown;
    bool inPath = false;  // libcurl reads the account in the path
  };
  const std::vector<Case> cases = {
      {"http://user:pa/ss@" + host + "/tsa", "pa/ss", "http://" + host + "/tsa"},
      {"http://user:pa?ss@" + host + "/tsa", "pa?ss", "http://" + host + "/tsa"},
      {"http://user:pa#ss@" + host + "/tsa", "pa#ss", "http://" + host + "/tsa"},
      {"http://user:p@ss@" + host + "/tsa", "p@ss", "http://" + host + "/tsa"},
      {"http://user:p/a@s#s@" + host + "/tsa", "p/a@s#s", "http://" + host + "/tsa"},
      {"http://user:pa:ss@" + host + "/tsa", "pa:ss", "http://" + host + "/tsa"},
      {"http://user:pa%2Fss%40x@" + host + "/tsa", "pa%2Fss%40x", "http://" + host + "/tsa"},
      {"http://user:pw@" + host + "/tsa?x=a@b", "pw@", "http://" + host + "/tsa?x=a@b"},
      {"https://us%3Aer:s3cr3t@" + absent + "/tsa", "s3cr3t", "https://" + absent + "/tsa"},
      {"http://user:pw/x@" + absent + "/tsa", "pw/x", "http://" + absent + "/tsa"},
      {"http://:pa/ss@" + absent + "/tsa", "pa/ss", "http://" + absent + "/tsa"},
      {"http://user@" + host + "/tsa", "user@", "http://" + host + "/tsa"},
      {"http://" + host + "/tsa", "", "http://" + host + "/tsa"},
      // A port and a path holding '@' read as a password read as a port.
      {"http://" + host + "/Pw9@v2", "Pw9", "http://v2", true},
      {"http://" + absent + "/tsa", "", "http://" + absent + "/tsa"},
      {"https://ac/ct:xq7Secret4@" + host + "/tsa", "xq7Secret4", "https://" + host + "/tsa", true},
      {"http://Uk7acct:12/Zq9secret@tsa.example/tsa", "Zq9secret", "http://tsa.example/tsa", true},
      {"http://" + host + "/Zq9secret@tsa.example/tsa", "Zq9secret", "http://tsa.example/tsa",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    writeSetting("DefaultURL", c.url);
    CHR_SetConfigURL("https://elsewhere.example/tsa");
    const std::size_t heard = refusing.requestHeads().size();
    EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
    const std::string text = CHR_GetLastError();
    EXPECT_EQ(LastErrorFirstLine(), "Communication error : URL=[" + c.shown + "]");
    EXPECT_EQ(SettingsLines(), "\nURL=[" + c.shown + "]\nID=[]\nPASS=[]\n");
    if (!c.secret.empty()) {
      EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
      // An account is never sent, to the host libcurl reads or any other.
      EXPECT_EQ(refusing.requestHeads().size(), heard);
    }
    // The oracle: libcurl reads the shown URL without an account, and where
    // it reads the setting at all, at the same host, port, path and query.
    const CurlReading shown = ReadWithCurl(c.shown);
    ASSERT_TRUE(shown.parsed);
    EXPECT_EQ(shown.user + shown.password, "");
    const CurlReading setting = ReadWithCurl(c.url);
    if (c.inPath) {
      // libcurl would send the secret in the path, to the account's host.
      EXPECT_TRUE(setting.parsed);
      EXPECT_NE(setting.path.find(c.secret), std::string::npos) << setting.path;
      EXPECT_NE(setting.host + ":" + setting.port, shown.host + ":" + shown.port);
      continue;
    }
    if (!setting.parsed) continue;
    EXPECT_EQ(setting.user.empty() && setting.password.empty(), c.secret.empty());
    EXPECT_EQ(setting.host, shown.host);
    EXPECT_EQ(setting.port, shown.port);
    EXPECT_EQ(setting.path, shown.path);
    EXPECT_EQ(setting.query, shown.query);
  }
}

// Tokens the caller already holds: decoded alone, or checked against data.
TEST_F(ChronetApi, HeldTokensNameTheirDigestAlgorithm) {
  const std::string data = "held data";
  const std::string sha1 = loopbacktsa::MakeToken(data, "sha1");
  const int sha1Length = static_cast<int>(sha1.size());
  EXPECT_EQ(CHR_ParsingTimeStamp(2, sha1.data(), sha1Length), 0) << CHR_GetLastError();
  EXPECT_STREQ(CHR_GetTokenDigestAlgorithm(), "SHA1");
  EXPECT_STREQ(CHR_GetTokenSerialNumberHex(), "0badc0df");  // the serial file plus one
  EXPECT_EQ(CHR_VerifyTimeStamp(1, data.c_str(), 0, 2, sha1.data(), sha1Length), 0);
  EXPECT_EQ(CHR_VerifyTimeStamp(1, "other data", 0, 2, sha1.data(), sha1Length), 300);
  EXPECT_STREQ(CHR_GetTokenDigestAlgorithm(), "");

  // Other algorithms keep their OID; an MD5 imprint is decoded but never trusted.
  const std::string md5 = loopbacktsa::MakeToken(data, "md5");
  const int md5Length = static_cast<int>(md5.size());
  EXPECT_EQ(CHR_ParsingTimeStamp(2, md5.data(), md5Length), 0) << CHR_GetLastError();
  EXPECT_STREQ(CHR_GetTokenDigestAlgorithm(), "1 2 840 113549 2 5");
  EXPECT_EQ(CHR_VerifyTimeStamp(1, data.c_str(), 0, 2, md5.data(), md5Length), 301);
  EXPECT_STREQ(CHR_GetTokenDigestAlgorithm(), "");
}

// The authority's certificate bound by an ESS v2 certificate ID of SHA-256,
// SHA-384 or SHA-512, and a SHA-384 imprint (tokens that `openssl ts -verify`
// accepts).
TEST_F(ChronetApi, EssV2BindingsAndImprintsOfEachDigestAreAccepted) {
  const std::string dir = loopbacktsa::kFixtures + "/timestamps/";
  const std::string data = testsupport::readFile(dir + "doc.bin");
  const int dataLength = static_cast<int>(data.size());
  for (const char* name : {"ess-sha256", "ess-sha384", "ess-sha512", "sha384"}) {
    SCOPED_TRACE(name);
    const std::string token = testsupport::readFile(dir + name + ".tst");
    const int tokenLength = static_cast<int>(token.size());
    EXPECT_EQ(CHR_ParsingTimeStamp(2, token.data(), tokenLength), 0) << CHR_GetLastError();
    EXPECT_STREQ(CHR_GetTokenCN(), "Ovidex Test TSA");
    EXPECT_EQ(CHR_VerifyTimeStamp(2, data.data(), dataLength, 2, token.data(), tokenLength), 0)
        << CHR_GetLastError();
    EXPECT_EQ(CHR_VerifyTimeStamp(2, "other", 5, 2, token.data(), tokenLength), 300);
  }
}

TEST_F(ChronetApi, HttpsAuthoritiesAreTrustedThroughTheCaFileSetting) {
  LoopbackHttpServer tls(testsupport::TlsChannelFactory(loopbacktsa::ServerChain("localhost"),
                                                        loopbacktsa::ServerKey("localhost")));
  tls.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  CHR_SetConfigURL(tls.url("/tsa", "https", "localhost").c_str());
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);  // the system bundle knows no test root
  writeSetting("CAFile", loopbacktsa::kRootCa);
  EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 0) << CHR_GetLastError();
  EXPECT_STREQ(CHR_GetTokenCN(), "Ovidex Test TSA");
}

// What `openssl s_client` says of a refused channel: the verify error's
// text ("unable to get local issuer certificate"), else the reason of its
// first OpenSSL error ("error:<code>:<library>:<function>:<reason>:...");
// empty when it was not refused.
std::string OracleRefusal(const std::string& output) {
  const std::size_t verify = output.find("verify error:num=");
  if (verify != std::string::npos) {
    const std::size_t text = output.find(':', verify + 17) + 1;
    return output.substr(text, output.find('\n', text) - text);
  }
  std::size_t field = output.find("error:");
  for (int skip = 0; skip < 4 && field != std::string::npos; ++skip)
    field = output.find(':', field) + 1;
  if (field == std::string::npos || field == 0) return {};
  return output.substr(field, output.find(':', field) - field);
}

// The trust of an https authority: the system's roots as OpenSSL's default
// paths name them (SSL_CERT_FILE, SSL_CERT_DIR), as the verifier trusts
// them, plus the CAFile setting. Entries of the hashed folder that are no
// regular file (a FIFO at the root's hash name) are passed over unopened,
// and a link to the root after them counts. The request keeps the system's
// minimum TLS version. Each case beside `openssl s_client
// -verify_return_error` under the same variables and CA file (given the
// folder as it reads without the FIFO); a refusal names the oracle's reason,
// and never the account's password.
TEST_F(ChronetApi, HttpsAuthoritiesAreTrustedAsTheSystemRootsAndTheCaFileSay) {
  using testsupport::TlsVersions;
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string hashed = base + "/hashed";
  runCommand("mkdir " + shellQuote(hashed) + " && cp " + shellQuote(loopbacktsa::kRootCa) + " " +
             shellQuote(hashed) + "/root.pem && openssl rehash " + shellQuote(hashed));
  const std::string hash =
      runCommand("openssl x509 -noout -subject_hash -in " + shellQuote(loopbacktsa::kRootCa))
          .substr(0, 8);
  const std::string fifoAlone = base + "/fifo-alone";
  const std::string fifoThenLink = base + "/fifo-then-link";
  const std::string empty = base + "/empty";
  runCommand("mkdir " + shellQuote(fifoAlone) + " " + shellQuote(fifoThenLink) + " " +
             shellQuote(empty) + " && ln -s " + shellQuote(hashed + "/root.pem") + " " +
             shellQuote(fifoThenLink + "/" + hash + ".1"));
  testsupport::WatchedFifo fifos[] = {testsupport::WatchedFifo(fifoAlone + "/" + hash + ".0"),
                                      testsupport::WatchedFifo(fifoThenLink + "/" + hash + ".0")};
  const std::string none = base + "/none.pem";
  struct Case {
    const char* what;
    std::string file;    // SSL_CERT_FILE; empty: unset
    std::string folder;  // SSL_CERT_DIR; empty: unset
    std::string caFile;
    bool trusted;
    std::string folderAsRead = {};  // the oracle's SSL_CERT_DIR; empty: the folder
    TlsVersions versions = TlsVersions::System;
  };
  const Case cases[] = {
      {"the system's own roots", "", "", "", false},
      {"SSL_CERT_FILE", loopbacktsa::kRootCa, "", "", true},
      {"SSL_CERT_DIR", none, hashed, "", true},
      {"CAFile", "", "", loopbacktsa::kRootCa, true},
      {"CAFile besides other system roots", none, "", loopbacktsa::kRootCa, true},
      {"SSL_CERT_DIR with a FIFO at the root's name", none, fifoAlone, "", false, empty},
      {"SSL_CERT_DIR with a FIFO, then a link to the root", none, fifoThenLink, "", true, hashed},
      {"an authority speaking only TLS 1.0", loopbacktsa::kRootCa, "", "", false, "",
       TlsVersions::OnlyTls10},
  };
  LoopbackHttpServer tls(testsupport::TlsChannelFactory(loopbacktsa::ServerChain("localhost"),
                                                        loopbacktsa::ServerKey("localhost")));
  LoopbackHttpServer tls10(testsupport::TlsChannelFactory(loopbacktsa::ServerChain("localhost"),
                                                          loopbacktsa::ServerKey("localhost"),
                                                          TlsVersions::OnlyTls10));
  CHR_SetConfigID("user");
  CHR_SetConfigPass("s3cret-pass");
  const std::string credentials = runCommand("printf %s user:s3cret-pass | openssl base64 -A");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer& server = c.versions == TlsVersions::OnlyTls10 ? tls10 : tls;
    server.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
    const std::string url = server.url("/tsa", "https", "localhost");
    CHR_SetConfigURL(url.c_str());
    const auto setOrUnset = [](const char* name, const std::string& value) {
      value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1);
    };
    setOrUnset("SSL_CERT_FILE", c.file);
    setOrUnset("SSL_CERT_DIR", c.folderAsRead.empty() ? c.folder : c.folderAsRead);
    writeSetting("CAFile", c.caFile);
    const std::string caOption = c.caFile.empty() ? "" : " -CAfile " + shellQuote(c.caFile);
    const testsupport::CommandResult oracle = testsupport::runUnchecked(
        "openssl s_client -connect 127.0.0.1:" + std::to_string(server.port()) + caOption +
        " -verify_return_error -verify_hostname localhost < /dev/null 2>&1");
    EXPECT_EQ(oracle.exitCode == 0, c.trusted) << "the oracle disagrees with the expectation";
    setOrUnset("SSL_CERT_DIR", c.folder);
    const int hits = server.hits("/tsa");
    if (c.trusted) {
      EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 0) << CHR_GetLastError();
      EXPECT_STREQ(CHR_GetTokenCN(), "Ovidex Test TSA");
      EXPECT_EQ(server.hits("/tsa"), hits + 1);
    } else {
      EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
      const std::string reason = OracleRefusal(oracle.output);
      ASSERT_FALSE(reason.empty()) << oracle.output;
      const std::string prefix = "Communication error : URL=[" + url + "] ";
      EXPECT_EQ(LastErrorFirstLine().substr(0, prefix.size()), prefix);
      EXPECT_NE(LastErrorFirstLine().find(reason, prefix.size()), std::string::npos)
          << "the oracle's reason: " << reason;
      const std::string text = CHR_GetLastError();
      EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
      EXPECT_EQ(text.find(credentials), std::string::npos) << text;
      EXPECT_EQ(server.hits("/tsa"), hits);
    }
  }
  for (testsupport::WatchedFifo& fifo : fifos) EXPECT_FALSE(fifo.Opened()) << "a FIFO was opened";
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
}

// A CAFile that is no regular file holding a certificate fails the request
// at once with its reason, before anything is sent; a FIFO is never opened
// (it would wait for a writer). A plain http authority needs no CA file.
TEST_F(ChronetApi, CaFileThatCannotServeFailsWithItsReason) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string fifo = base + "/fifo.pem";
  testsupport::WatchedFifo watchedFifo(fifo);
  ASSERT_TRUE(watchedFifo.Made());
  const std::string text = base + "/text.pem";
  testsupport::writeFile(text, "no certificate here\n");
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "CAFile is not a regular file: [" + fifo + "]"},
      {base, "CAFile is not a regular file: [" + base + "]"},
      {base + "/missing.pem", "CAFile not found: [" + base + "/missing.pem]"},
      {text, "CAFile holds no certificate: [" + text + "]"},
  };
  LoopbackHttpServer tls(testsupport::TlsChannelFactory(loopbacktsa::ServerChain("localhost"),
                                                        loopbacktsa::ServerKey("localhost")));
  tls.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  const std::string url = tls.url("/tsa", "https", "localhost");
  for (const auto& [caFile, reason] : cases) {
    SCOPED_TRACE(caFile);
    writeSetting("CAFile", caFile);
    CHR_SetConfigURL(url.c_str());
    EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 200);
    EXPECT_EQ(LastErrorFirstLine(), "Communication error : URL=[" + url + "] " + reason);
    // Over plain http the setting is not read.
    LoopbackHttpServer plain;
    plain.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
    CHR_SetConfigURL(plain.url("/tsa").c_str());
    EXPECT_EQ(CHR_IssueTimeStamp(1, "data", 0), 0) << CHR_GetLastError();
  }
  EXPECT_EQ(tls.hits("/tsa"), 0);
  EXPECT_FALSE(watchedFifo.Opened()) << "the FIFO was opened";
}

}  // namespace
