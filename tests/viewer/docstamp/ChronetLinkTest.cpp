// The document time-stamp provider over the real time-stamp library, against
// the loopback time-stamp authority; the token is checked by OpenSSL.
#include <gtest/gtest.h>

#include "support/LoopbackHttpServer.h"
#include "support/OpenSslCli.h"
#include "tsaclient/LoopbackTsa.h"
#include "viewer/docstamp/PdfSigProviderDocTS.h"

namespace {

using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::TempFile;

// The test resolves the library's calls, serves the loopback authority's answers over HTTP, has
// the provider request a token over some bytes, then has OpenSSL verify that token against those
// same bytes using the loopback root and chain.
TEST(ChronetLink, TheProviderObtainsAVerifiableTokenFromTheLibrary) {
  const ChronetCalls calls = LibraryChronet();
  // If any call is unresolved the provider cannot reach the library, so the test stops here
  // instead of failing later for an unclear reason.
  ASSERT_TRUE(calls.complete());
  testsupport::LoopbackHttpServer server;
  server.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
  CPdfSigProviderDocTS provider(calls, server.url("/tsa"), "", "");
  const std::string signedBytes = "%PDF-1.7 the signed ranges of a document";
  std::string error;
  std::string info;
  const std::vector<std::uint8_t> token =
      provider.Sign(std::vector<std::uint8_t>(signedBytes.begin(), signedBytes.end()), error, info);
  // An empty token means the request failed, and the error text the provider filled in is printed.
  ASSERT_FALSE(token.empty()) << error;
  TempFile data(signedBytes);
  TempFile tokenFile(std::string(token.begin(), token.end()));
  // stderr is merged into the captured output, so the check finds "Verification: OK" only when
  // openssl's verify succeeded.
  EXPECT_NE(runCommand("openssl ts -verify -data " + data.path() + " -in " + tokenFile.path() +
                       " -token_in -CAfile " + shellQuote(loopbacktsa::kRootCa) + " -untrusted " +
                       shellQuote(loopbacktsa::kChain) + " 2>&1")
                .find("Verification: OK"),
            std::string::npos);
  // The info text must carry the name the loopback authority answers with.
  EXPECT_NE(info.find("Ovidex Test TSA"), std::string::npos) << info;
}

}  // namespace
