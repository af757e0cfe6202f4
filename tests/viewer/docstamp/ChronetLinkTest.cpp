// The document time-stamp provider over the real time-stamp library, against
// the loopback time-stamp authority; the token is checked by OpenSSL.
#include <gtest/gtest.h>

#include "support/DocTimestampSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/OpenSslCli.h"
#include "tsaclient/LoopbackTsa.h"
#include "viewer/docstamp/PdfSigProviderDocTS.h"

namespace {

using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempFile;

TEST(ChronetLink, TheProviderObtainsAVerifiableTokenFromTheLibrary) {
  const ChronetCalls calls = LibraryChronet();
  ASSERT_TRUE(calls.complete());
  testsupport::LoopbackHttpServer server;
  server.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  CPdfSigProviderDocTS provider(calls, server.url("/tsa"), "", "");
  const std::string signedBytes = "%PDF-1.7 the signed ranges of a document";
  std::string error;
  std::string info;
  const std::vector<std::uint8_t> token =
      provider.Sign(std::vector<std::uint8_t>(signedBytes.begin(), signedBytes.end()), error, info);
  ASSERT_FALSE(token.empty()) << error;
  TempFile data(signedBytes);
  TempFile tokenFile(std::string(token.begin(), token.end()));
  EXPECT_NE(runCommand("openssl ts -verify -data " + data.path() + " -in " + tokenFile.path() +
                       " -token_in -CAfile " + shellQuote(loopbacktsa::kRootCa) + " -untrusted " +
                       shellQuote(loopbacktsa::kChain) + " 2>&1")
                .find("Verification: OK"),
            std::string::npos);
  EXPECT_NE(info.find("Ovidex Test TSA"), std::string::npos) << info;
}

// The library puts its default authority in place of a URL it does not
// accept. The account set for the user's own authority never goes there:
// the stamp fails and the default authority (here on loopback) hears
// nothing. Without an account the default serves, and the user is told the
// URL that was used.
TEST(ChronetLink, TheAccountGoesOnlyToTheUrlTheUserChose) {
  testsupport::LoopbackHttpServer defaultTsa;
  defaultTsa.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  dtstest::TempDir dir;
  const dtstest::ScopedEnv settings("XDG_CONFIG_HOME", dir.path());
  const std::string defaultUrl = defaultTsa.url("/tsa");
  std::filesystem::create_directories(dir.file("Norvale"));
  dir.write("Norvale/Chronet.conf", "[General]\nDefaultURL=" + defaultUrl + "\n");
  const std::string chosen = "https://tsa.elsewhere.example/KairoTSA/tsa/rsa";
  const std::vector<std::uint8_t> data = {'%', 'P', 'D', 'F'};
  std::string error, info;

  CPdfSigProviderDocTS withAccount(LibraryChronet(), chosen, "kelmora3846", "s3cret");
  EXPECT_TRUE(withAccount.Sign(data, error, info).empty());
  EXPECT_EQ(error, "Credentials not sent : URL=[" + defaultUrl +
                       "] is not the URL that was set\nURL=[" + defaultUrl + "]\n");
  EXPECT_TRUE(defaultTsa.requestHeads().empty());

  CPdfSigProviderDocTS withoutAccount(LibraryChronet(), chosen, "", "");
  ASSERT_FALSE(withoutAccount.Sign(data, error, info).empty()) << error;
  EXPECT_NE(info.find("\nURL: " + defaultUrl), std::string::npos) << info;
  ASSERT_EQ(defaultTsa.requestHeads().size(), 1u);
  EXPECT_EQ(
      testsupport::LoopbackHttpServer::HeaderValue(defaultTsa.requestHeads()[0], "Authorization"),
      "");
}

}  // namespace
