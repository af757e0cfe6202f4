// A test time-stamp authority driven by `openssl ts -reply`, with the test
// PKI's TSA certificate, and small helpers around it.
#pragma once

#include <cstdlib>
#include <string>

#include "support/OpenSslCli.h"
#include "support/TempDir.h"

namespace tsatest {

inline std::string pkiPath(const std::string& name) {
  return std::string(OVIDEX_FIXTURE_DIR) + "/pki/" + name;
}

// Sections: "full" (tsa_name, accuracy, three digests), "plain" (SHA-256
// only), "nodigest" (SHA-384 only: every other request is rejected), and
// "precision0"/"precision3"/"precision6" (clock_precision_digits).
class TestTsa {
 public:
  TestTsa() {
    m_dir.write("serial", "01\n");
    std::string common =
        "serial = " + m_dir.file("serial") + "\n" + "signer_cert = " + pkiPath("tsa.crt") + "\n" +
        "signer_key = " + pkiPath("tsa.key") + "\n" + "default_policy = 1.2.410.200004.5.2.1.1\n" +
        "signer_digest = sha256\n" + "ess_cert_id_alg = sha256\n";
    std::string config = "[tsa]\ndefault_tsa = full\n";
    config += "[full]\n" + common + "certs = " + pkiPath("chain.pem") + "\n" +
              "digests = sha256, sha512, sha1\n" +
              "accuracy = secs:1, millisecs:500, microsecs:100\n" + "tsa_name = yes\n";
    config += "[plain]\n" + common + "digests = sha256, sha512, sha1, md5\n";
    config += "[nodigest]\n" + common + "digests = sha384\n";
    for (int digits : {0, 3, 6}) {
      config += "[precision" + std::to_string(digits) + "]\n" + common +
                "digests = sha256, sha512, sha1\n" + "accuracy = secs:1\n" +
                "clock_precision_digits = " + std::to_string(digits) + "\n";
    }
    m_dir.write("ts.cnf", config);
  }

  const testsupport::TempDir& dir() const { return m_dir; }

  // The TimeStampResp (or with `tokenOut` the token) that the TSA gives for
  // the DER request `query`.
  std::string reply(const std::string& query, const std::string& section = "full",
                    bool tokenOut = false) const {
    m_dir.write("query.tsq", query);
    runCommand("openssl ts -reply -config " + m_dir.file("ts.cnf") + " -section " + section +
               " -queryfile " + m_dir.file("query.tsq") + (tokenOut ? " -token_out" : "") +
               " -out " + m_dir.file("reply.der") + " 2>/dev/null");
    return testsupport::readFile(m_dir.file("reply.der"));
  }

  // `openssl ts -reply -text` of a response (or token with `isToken`).
  std::string replyText(const std::string& der, bool isToken = false) const {
    m_dir.write("text.der", der);
    return runCommand("openssl ts -reply -in " + m_dir.file("text.der") +
                      (isToken ? " -token_in" : "") + " -text 2>/dev/null");
  }

  // A request made by `openssl ts -query` over `data` with the digest option
  // (-sha256, -sha1, ...) and further options (-no_nonce).
  std::string opensslQuery(const std::string& data, const std::string& options) const {
    m_dir.write("data.bin", data);
    runCommand("openssl ts -query -data " + m_dir.file("data.bin") + " -cert " + options +
               " -out " + m_dir.file("openssl.tsq") + " 2>/dev/null");
    return testsupport::readFile(m_dir.file("openssl.tsq"));
  }

  // The token inside a response, as `openssl ts -reply -token_out` writes it.
  std::string tokenOf(const std::string& response) const {
    m_dir.write("resp.der", response);
    runCommand("openssl ts -reply -in " + m_dir.file("resp.der") + " -token_out -out " +
               m_dir.file("token.der") + " 2>/dev/null");
    return testsupport::readFile(m_dir.file("token.der"));
  }

  // True when `openssl ts -verify` accepts the response (or token) for the
  // request, with the test root trusted.
  bool opensslVerifies(const std::string& query, const std::string& der,
                       bool isToken = false) const {
    m_dir.write("verify.tsq", query);
    m_dir.write("verify.der", der);
    const std::string command = "openssl ts -verify -queryfile " + m_dir.file("verify.tsq") +
                                " -in " + m_dir.file("verify.der") + (isToken ? " -token_in" : "") +
                                " -CAfile " + pkiPath("root.crt") + " -untrusted " +
                                pkiPath("chain.pem") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // `openssl ts -query -text` of a request.
  std::string queryText(const std::string& query) const {
    m_dir.write("text.tsq", query);
    return runCommand("openssl ts -query -in " + m_dir.file("text.tsq") + " -text 2>/dev/null");
  }

 private:
  static std::string runCommand(const std::string& command) {
    return testsupport::runCommand(command);
  }
  testsupport::TempDir m_dir;
};

}  // namespace tsatest
