// The loopback time-stamp authority: answers a posted TimeStampReq through
// `openssl ts -reply` with the test TSA, plus the oracle checks around it.
#pragma once

#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/OpenSslCli.h"

namespace loopbacktsa {

inline const std::string kFixtures = OVIDEX_FIXTURE_DIR;
inline const std::string kTsaDir = kFixtures + "/tsaserver";
inline const std::string kRootCa = kFixtures + "/pki/root.crt";
inline const std::string kChain = kFixtures + "/pki/chain.pem";

inline testsupport::LoopbackHttpServer::Response AnswerAsTsa(
    const testsupport::LoopbackHttpServer::Request& request) {
  using testsupport::shellQuote;
  testsupport::TempFile query(request.body);
  const std::string reply =
      testsupport::runCommand("openssl ts -reply -config " + shellQuote(kTsaDir + "/ts.cnf") +
                              " -queryfile " + query.path() + " -out /dev/stdout 2>/dev/null");
  return {200, reply, "Content-Type: application/timestamp-reply\r\n"};
}

// The TLS certificate chain and key of a server in the fixtures: "localhost",
// "wrongname" (both under the test root) or "untrusted" (self-signed).
inline std::string ServerChain(const std::string& name) {
  return name == "untrusted" ? kTsaDir + "/untrusted.crt" : kTsaDir + "/" + name + "-chain.pem";
}
inline std::string ServerKey(const std::string& name) { return kTsaDir + "/" + name + ".key"; }

}  // namespace loopbacktsa
