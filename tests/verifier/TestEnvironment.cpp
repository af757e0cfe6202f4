// Every verifier test runs against the test PKI: the system CA bundle is the
// test root alone and the hashed folder is empty, and the user's settings, certificate stores and
// CRL cache live in a fresh folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestPki.h"

namespace {

class VerifierEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_configDir = testpki::MakeTempDir();
    setenv("SSL_CERT_FILE", testpki::FixturePath("pki/root.crt").c_str(), 1);
    // OpenSSL's default hashed folder would add the machine's roots.
    setenv("SSL_CERT_DIR", testpki::EmptyCertFolder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_configDir.c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_configDir + "/cache").c_str(), 1);
    // Loopback servers are reached directly, whatever proxy the machine sets.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_configDir, ignored);
    std::filesystem::remove_all(testpki::EmptyCertFolder(), ignored);
  }

 private:
  std::string m_configDir;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new VerifierEnvironment);

}  // namespace
