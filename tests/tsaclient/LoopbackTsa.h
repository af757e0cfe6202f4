// The loopback time-stamp authority: answers a posted TimeStampReq through
// `openssl ts -reply` with the test TSA, plus the oracle checks around it.
#pragma once

#include <cstdio>
#include <random>
#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/OpenSslCli.h"

namespace loopbacktsa {

inline const std::string kFixtures = OVIDEX_FIXTURE_DIR;
inline const std::string kTsaDir = kFixtures + "/tsaserver";
inline const std::string kRootCa = kFixtures + "/pki/root.crt";
inline const std::string kChain = kFixtures + "/pki/chain.pem";

// The TSA configuration with a serial file of its own: test programs run in
// parallel, and `openssl ts -reply` rewrites its serial file on every reply.
inline std::string ConfigWithSerial(const std::string& serialPath) {
  std::string config = testsupport::readFile(kTsaDir + "/ts.cnf");
  const std::size_t at = config.find("serial = ");
  config.replace(at, config.find('\n', at) - at, "serial = " + serialPath);
  return config;
}

inline testsupport::LoopbackHttpServer::Response AnswerAsTsa(
    const testsupport::LoopbackHttpServer::Request& request) {
  std::random_device random;
  char serial[32];
  std::snprintf(serial, sizeof serial, "%08X%08X\n", random(), random());
  testsupport::TempFile serialFile(serial);
  testsupport::TempFile config(ConfigWithSerial(serialFile.path()));
  testsupport::TempFile query(request.body);
  const std::string reply =
      testsupport::runCommand("openssl ts -reply -config " + config.path() + " -queryfile " +
                              query.path() + " -out /dev/stdout 2>/dev/null");
  return {200, reply, "Content-Type: application/timestamp-reply\r\n"};
}

// A TimeStampToken (DER) over the data with an imprint of the given digest
// ("sha1", "md5", ...), made by the test TSA without any exchange.
inline std::string MakeToken(const std::string& data, const std::string& digest) {
  testsupport::TempFile dataFile(data);
  testsupport::TempFile serialFile("0BADC0DE\n");
  testsupport::TempFile config(ConfigWithSerial(serialFile.path()));
  const std::string query = testsupport::runCommand("openssl ts -query -data " + dataFile.path() +
                                                    " -" + digest + " -cert -out /dev/stdout");
  testsupport::TempFile queryFile(query);
  return testsupport::runCommand("openssl ts -reply -config " + config.path() + " -queryfile " +
                                 queryFile.path() + " -token_out -out /dev/stdout 2>/dev/null");
}

// The TLS certificate chain and key of a server in the fixtures: "localhost",
// "wrongname" (both under the test root) or "untrusted" (self-signed).
inline std::string ServerChain(const std::string& name) {
  return name == "untrusted" ? kTsaDir + "/untrusted.crt" : kTsaDir + "/" + name + "-chain.pem";
}
inline std::string ServerKey(const std::string& name) { return kTsaDir + "/" + name + ".key"; }

}  // namespace loopbacktsa
