#include "tsaclient/TsaHttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "pkicore/X680/X680TestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsChannel.h"
#include "support/OpenSslCli.h"
#include "tsaclient/LoopbackTsa.h"

namespace {

using testsupport::LoopbackHttpServer;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempFile;
using Response = LoopbackHttpServer::Response;

using loopbacktsa::AnswerAsTsa;
using loopbacktsa::kRootCa;
using x680test::bs;
using x680test::str;

std::string MakeQuery(const std::string& data) {
  TempFile file(data);
  return runCommand("openssl ts -query -data " + file.path() + " -sha256 -cert -out /dev/stdout");
}

TsaHttpOptions QuickOptions() {
  TsaHttpOptions options;
  options.connectMs = 300;
  options.answerMs = 1000;
  options.totalMs = 10000;
  return options;
}

// `openssl ts -verify` of a response against its query, the test root trusted.
std::string VerifyReply(const std::string& query, const std::string& reply) {
  TempFile queryFile(query);
  TempFile replyFile(reply);
  return runCommand("openssl ts -verify -queryfile " + queryFile.path() + " -in " +
                    replyFile.path() + " -CAfile " + shellQuote(kRootCa) + " -untrusted " +
                    shellQuote(loopbacktsa::kChain) + " 2>&1");
}

class TsaHttpClientTest : public ::testing::Test {
 protected:
  LoopbackHttpServer m_server;
};

TEST_F(TsaHttpClientTest, BringsBackTheAuthoritysResponse) {
  m_server.setHandler("/tsa", AnswerAsTsa);
  const std::string query = MakeQuery("document bytes");
  TsaHttpClient client;
  ASSERT_EQ(client.post(m_server.url("/tsa").c_str(), "", "", bs(query)), 0) << client.error();
  EXPECT_EQ(client.statusCode(), 200);
  EXPECT_EQ(client.error(), "");
  EXPECT_NE(VerifyReply(query, str(client.response())).find("Verification: OK"), std::string::npos);
}

TEST_F(TsaHttpClientTest, SendsTheHeaderTextAndBasicOnlyWithBothCredentials) {
  m_server.set("/tsa", Response(200, "reply"));
  struct Case {
    const char* id;
    const char* password;
    const char* authorization;  // empty: no Authorization line
  } cases[] = {
      {"user", "secret", "Basic dXNlcjpzZWNyZXQ="},
      {"a:b", "p\xC3\xA4ss", "Basic YTpiOnDDpHNz"},
      {"user", "", ""},
      {"", "secret", ""},
      {nullptr, "secret", ""},
      {"user", nullptr, ""},
  };
  for (const Case& c : cases) {
    TsaHttpClient client;
    ASSERT_EQ(
        client.post(m_server.url("/tsa").c_str(), c.id, c.password, bs("\x30\x03\x02\x01\x01")), 0);
    const std::string head = m_server.requestHeads().back();
    EXPECT_EQ(head.rfind("POST /tsa HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_EQ(LoopbackHttpServer::HeaderValue(head, "Content-Type"), "application/timestamp-query");
    EXPECT_EQ(LoopbackHttpServer::HeaderValue(head, "User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
    EXPECT_EQ(LoopbackHttpServer::HeaderValue(head, "Content-Length"), "5");
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    EXPECT_EQ(LoopbackHttpServer::HeaderValue(head, "Authorization"), c.authorization)
        << (c.id ? c.id : "(null)") << " / " << (c.password ? c.password : "(null)");
    EXPECT_EQ(head.find("Authorization") != std::string::npos, *c.authorization != '\0');
  }
}

TEST_F(TsaHttpClientTest, AnswersOtherThan200EndWithTheirStatus) {
  m_server.set("/elsewhere", Response(200, "should not be fetched"));
  struct Case {
    Response response;
    const char* text;
  } cases[] = {
      {Response(401, "denied", "WWW-Authenticate: Basic realm=\"tsa\"\r\n"),
       "서버와의 통신오류:HTTP RESPONSE ERROR:401"},
      {Response(407, "proxy", "Proxy-Authenticate: Basic realm=\"p\"\r\n"),
       "서버와의 통신오류:HTTP RESPONSE ERROR:407"},
      {Response(500, "broken"), "서버와의 통신오류:HTTP RESPONSE ERROR:500"},
      {Response(302, "", "Location: " + m_server.url("/elsewhere") + "\r\n"),
       "서버와의 통신오류:HTTP RESPONSE ERROR:302"},
      {Response(204, ""), "서버와의 통신오류:HTTP RESPONSE ERROR:204"},
  };
  for (const Case& c : cases) {
    m_server.set("/tsa", c.response);
    TsaHttpClient client(QuickOptions());
    EXPECT_EQ(client.post(m_server.url("/tsa").c_str(), "user", "secret", bs("req")), 6) << c.text;
    EXPECT_EQ(client.error(), c.text);
    EXPECT_EQ(client.response().m_nLength, 0);
  }
  EXPECT_EQ(m_server.hits("/elsewhere"), 0);
}

// libcurl refuses a status line below 100 ("HTTP/1.1 099"): the status is unreadable.
TEST_F(TsaHttpClientTest, AStatusBelow100IsAnUnreadableAnswer) {
  m_server.set("/tsa", Response(99, "odd"));
  TsaHttpClient client(QuickOptions());
  EXPECT_EQ(client.post(m_server.url("/tsa").c_str(), "", "", bs("req")), 5);
  EXPECT_EQ(client.error(), "서버와의 통신 오류-데이터 수신오류");
}

TEST_F(TsaHttpClientTest, BodiesAreDeliveredWholeUpToTheCap) {
  const std::string mebibyte(1 << 20, 'x');
  const std::string overCap((4 << 20) + 1, 'y');
  struct Case {
    const char* name;
    Response response;
    int code;
    std::string body;
    const char* text;
  } cases[] = {
      {"empty 200", Response(200, ""), 0, "", ""},
      {"1 MiB, no length", Response(200, mebibyte, "", true), 0, mebibyte, ""},
      {"cap + 1, announced", Response(200, overCap), 7, "",
       "서버와의 통신오류:HTTP Length Error(4194305)"},
      {"cap + 1, unannounced", Response(200, overCap, "", true), 7, "",
       "서버와의 통신오류:HTTP Length Error(4194305)"},
      {"broken off mid-body", Response(200, "short", "Content-Length: 1000\r\n", true), 5, "",
       "서버와의 통신 오류-데이터 수신오류"},
  };
  // Every case answers at once, so roomy limits cost nothing; they keep a
  // loaded machine (sanitizers, parallel tests) from turning a slow 4 MiB
  // transfer into a time-out.
  TsaHttpOptions roomy = QuickOptions();
  roomy.connectMs = 5000;
  roomy.answerMs = 10000;
  roomy.totalMs = 30000;
  for (const Case& c : cases) {
    m_server.set("/tsa", c.response);
    TsaHttpClient client(roomy);
    EXPECT_EQ(client.post(m_server.url("/tsa").c_str(), "", "", bs("req")), c.code) << c.name;
    EXPECT_EQ(client.error(), c.text) << c.name;
    EXPECT_TRUE(str(client.response()) == c.body) << c.name;
  }
}

TEST_F(TsaHttpClientTest, AServerThatNeverAnswersEndsWith999) {
  m_server.set("/tsa", Response::Stall());
  TsaHttpClient client(QuickOptions());
  EXPECT_EQ(client.post(m_server.url("/tsa").c_str(), "", "", bs("req")), 999);
  EXPECT_EQ(client.error(),
            "서버 연결 오류입니다2.(127.0.0.1:" + std::to_string(m_server.port()) + ")");
}

TEST_F(TsaHttpClientTest, AStallMidBodyIsABrokenAnswer) {
  m_server.set("/tsa", Response::Trickle(std::string(64, 'z'), 8, 2000));
  TsaHttpClient client(QuickOptions());
  EXPECT_EQ(client.post(m_server.url("/tsa").c_str(), "", "", bs("req")), 5);
  EXPECT_EQ(client.error(), "서버와의 통신 오류-데이터 수신오류");
}

// A port with nothing listening, and one whose accept queue is full.
TEST(TsaHttpClientConnect, ConnectionsThatFailOrHangEndWith999) {
  const int closed = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int closedPort = ntohs(address.sin_port);
  close(closed);
  TsaHttpClient refused(QuickOptions());
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/tsa";
  EXPECT_EQ(refused.post(refusedUrl.c_str(), "", "", bs("req")), 999);
  EXPECT_EQ(refused.error(),
            "서버 연결 오류입니다1(THREAD EXIT).(127.0.0.1:" + std::to_string(closedPort) + ")");

  // Backlog 0 never accepted: once one connection waits, new SYNs are dropped.
  const int full = socket(AF_INET, SOCK_STREAM, 0);
  address.sin_port = 0;
  ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(full, 0), 0);
  ASSERT_EQ(getsockname(full, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  const int fullPort = ntohs(address.sin_port);
  TsaHttpClient hanging(QuickOptions());
  const std::string hangingUrl = "http://127.0.0.1:" + std::to_string(fullPort) + "/tsa";
  EXPECT_EQ(hanging.post(hangingUrl.c_str(), "", "", bs("req")), 999);
  EXPECT_EQ(hanging.error(), "서버 연결 오류입니다.9(127.0.0.1:" + std::to_string(fullPort) + ")");
  for (int filler : fillers) close(filler);
  close(full);
}

TEST(TsaHttpClientUrl, AnUnusableUrlEndsWith1) {
  for (const char* url : {"", "ftp://127.0.0.1/tsa", "not a url", "http://"}) {
    TsaHttpClient client;
    EXPECT_EQ(client.post(url, "", "", bs("req")), 1) << url;
    EXPECT_EQ(client.error(), std::string("정상적인 주소가 아닙니다.\r\n\r\n[") + url + "]");
  }
  // An account in the URL, which the URL rule refuses, is not repeated.
  TsaHttpClient withAccount;
  EXPECT_EQ(withAccount.post("http://user:pa/ss@127.0.0.1:1/tsa", "", "", bs("req")), 1);
  EXPECT_EQ(withAccount.error(), "정상적인 주소가 아닙니다.\r\n\r\n[http://127.0.0.1:1/tsa]");
  TsaHttpClient client;
  EXPECT_EQ(client.post(nullptr, "", "", bs("req")), 1);
}

// Basic credentials are readable on the wire over plain http: they go that
// way only to the loopback host (the test server's 127.0.0.1 above).
TEST(TsaHttpClientUrl, CredentialsGoOverPlainHttpOnlyToTheLoopbackHost) {
  TsaHttpClient client;
  EXPECT_EQ(client.post("http://127.0.0.2:1/tsa", "user", "secret", bs("req")), 2);
  EXPECT_EQ(client.error(), "Credentials are not sent over plain HTTP.(127.0.0.2:1)");
  // Without both credentials the same URL is tried: nobody listens there.
  EXPECT_EQ(client.post("http://127.0.0.2:1/tsa", "user", "", bs("req")), 999);
}

// HTTPS peers are verified: against the CA file when one is set, else the
// system bundle, and always for the URL's host name.
TEST(TsaHttpClientTls, OnlyATrustedServerForTheUrlsNameIsAnswered) {
  struct Case {
    const char* name;
    const char* server;  // certificate files in the tsaserver fixtures
    const char* host;
    bool caFile;
    int code;
  } cases[] = {
      {"trusted, by address", "localhost", "127.0.0.1", true, 0},
      {"trusted, by name", "localhost", "localhost", true, 0},
      {"not in the system bundle", "localhost", "127.0.0.1", false, 999},
      {"self-signed", "untrusted", "127.0.0.1", true, 999},
      {"other name", "wrongname", "127.0.0.1", true, 999},
  };
  for (const Case& c : cases) {
    const std::string server = c.server;
    LoopbackHttpServer tls(testsupport::TlsChannelFactory(loopbacktsa::ServerChain(server),
                                                          loopbacktsa::ServerKey(server)));
    tls.setHandler("/tsa", AnswerAsTsa);
    TsaHttpOptions options;  // the authority runs openssl: the usual limits
    if (c.caFile) options.caFile = kRootCa;
    const std::string query = MakeQuery(c.name);
    TsaHttpClient client(options);
    const std::string url = tls.url("/tsa", "https", c.host);
    EXPECT_EQ(client.post(url.c_str(), "", "", bs(query)), c.code)
        << c.name << ": " << client.error();
    if (c.code == 0 && client.statusCode() == 200) {
      EXPECT_NE(VerifyReply(query, str(client.response())).find("Verification: OK"),
                std::string::npos);
    } else if (c.code != 0) {
      EXPECT_EQ(client.error(), "서버 연결 오류입니다1(THREAD EXIT).(" + std::string(c.host) + ":" +
                                    std::to_string(tls.port()) + ")")
          << c.name;
      EXPECT_EQ(tls.hits("/tsa"), 0) << c.name;
    }
  }
}

}  // namespace
