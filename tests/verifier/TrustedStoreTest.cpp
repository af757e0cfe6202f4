// The private trusted store in the user's settings and the chain policy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestPki.h"
#include "platform/SettingsStore.h"
#include "platform/SystemRoots.h"
#include "verifier/TrustedStore.h"

namespace {

using testpki::FixturePath;

// Keeps each UTF-16 code unit below 0x80 as its ASCII byte and turns every other unit into '?',
// including each half of a surrogate pair, so expectations here can only match ASCII texts; u"é1"
// gives "?1".
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The common names of a chain, from the certificate to its anchor.
std::string Subjects(const ovidex::CertList& chain) {
  // Joins the names with " < " and puts nothing before the first; the buffer starts zeroed, so a
  // certificate without a common name adds an empty name, and a longer name is cut to fit the
  // 256-byte buffer.
  std::string names;
  for (const ovidex::X509Ptr& cert : chain) {
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, name, sizeof name);
    names += (names.empty() ? "" : " < ") + std::string(name);
  }
  return names;
}

// Each test starts and ends with the settings folder removed and the process-wide trusted store
// refreshed, so one test's registrations never reach the next; the three fixture certificates form
// a root, intermediate and signer chain.
class TrustedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  void Reset() {
    // The error_code overload swallows removal failures, such as a folder that does not exist yet,
    // instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(platform::SettingsStore::configDirectory() + "/Norvale", ignored);
    ovidex::RefreshTrustedStore(ovidex::GetTrustedStore());
  }

  // Writes one named string value under the TrustedStore subkey ("root" or "ca" in these tests);
  // an ASSERT_TRUE in a void helper ends only this helper, not the calling test.
  static void Register(const std::string& subkey, const std::string& name,
                       const std::string& value) {
    platform::SettingsStore key("Software\\Norvale\\Ovidex\\TrustedStore\\" + subkey);
    ASSERT_TRUE(key.writeString(name, value));
  }
  // Stores the certificate as hex text of its DER encoding.
  static void Register(const std::string& subkey, const std::string& name, X509* cert) {
    Register(subkey, name, testpki::Hex(testpki::Der(cert)));
  }
  // The test below expects 0 to refuse other issuers once a root is registered, and 1 to lift
  // that; neither takes effect before Refresh.
  static void SetAllowWindowsStore(std::uint32_t value) {
    ASSERT_TRUE(platform::SettingsStore("Software\\Norvale\\Ovidex")
                    .writeDword("AllowWindowsStore", value));
  }
  static void Refresh() { ovidex::RefreshTrustedStore(ovidex::GetTrustedStore()); }

  // Reduces a chain check to one string so each expectation compares a single value: "trusted" on
  // success, otherwise the failure text passed through Utf8.
  static std::string Check(X509* cert) {
    std::u16string text;
    const bool trusted = ovidex::CheckCertificateChain(cert, nullptr, text);
    return trusted ? "trusted" : Utf8(text);
  }

  // A fixture object is made per test, so every test loads its own copies.
  testpki::X509Ptr root = testpki::LoadCert(FixturePath("pki/root.crt"));
  testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
  testpki::X509Ptr signer = testpki::LoadCert(FixturePath("pki/signer-rsa.crt"));
};

// Upper and lower case are both accepted; empty input, odd length, non-hex characters, spaces and
// signs all give an empty vector, so empty input cannot be told apart from rejected input.
TEST(HexToBytes, AcceptsOnlyPairsOfHexDigits) {
  EXPECT_EQ(ovidex::HexToBytes("0aFf7E"), (std::vector<std::uint8_t>{0x0a, 0xff, 0x7e}));
  for (const char* rejected : {"", "abc", "zz00", "0g", "0 11", "-1"})
    EXPECT_TRUE(ovidex::HexToBytes(rejected).empty()) << rejected;
}

// Of the four root values, only the one with trailing whitespace may load, so whitespace is
// expected to be trimmed; odd length, a leading non-hex pair and DER that is no certificate are
// each dropped, and the stray CA is dropped because no registered root signed it, leaving one root
// and one CA.
TEST_F(TrustedStoreTest, RefreshKeepsValidValuesAndOnlyCasSignedByARegisteredRoot) {
  const std::string rootHex = testpki::Hex(testpki::Der(root.get()));
  Register("root", "trailing-space", rootHex + " \t\r\n");
  Register("root", "odd-length", rootHex + "0");
  Register("root", "not-hex", "zz" + rootHex);
  Register("root", "not-a-certificate", "3003020101");
  Register("ca", "inter", inter.get());
  // A CA that no registered root signed.
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr stray =
      testpki::MakeCert(testpki::CertProfile::Ca("Stray CA"), key.get(), nullptr, nullptr);
  Register("ca", "stray", stray.get());
  Refresh();
  ovidex::TrustedStore& store = ovidex::GetTrustedStore();
  // The store's fields are read while holding its mutex.
  std::lock_guard<std::mutex> lock(store.mutex);
  ASSERT_EQ(store.roots.size(), 1u);
  EXPECT_EQ(store.roots[0].displayName, u"Ovidex Test Root CA");
  ASSERT_EQ(store.cas.size(), 1u);
  EXPECT_EQ(store.cas[0].displayName, u"Ovidex Test Intermediate CA");
  // AllowWindowsStore was never written in this test, so Private Only mode stays off.
  EXPECT_FALSE(store.privateOnly);
}

// With root and intermediate registered, a failure names the private CA and the user certificate's
// own fault: expiry, not-yet-valid, or a signature made with another key under the intermediate's
// name.
TEST_F(TrustedStoreTest, RegisteredChainDecidesForTheCertificatesItIssued) {
  Register("root", "root", root.get());
  Register("ca", "inter", inter.get());
  Refresh();
  EXPECT_EQ(Check(signer.get()), "trusted");
  std::u16string text;
  ovidex::CertList chain;
  // The last out-parameter receives the validated chain, ordered from the leaf to the anchor.
  EXPECT_TRUE(ovidex::CheckCertificateChain(signer.get(), nullptr, text, nullptr, &chain));
  EXPECT_EQ(Subjects(chain),
            "Ovidex Test Signer RSA < Ovidex Test Intermediate CA < "
            "Ovidex Test Root CA")
      << "the chain the registered certificates validated";
  EXPECT_EQ(Check(testpki::LoadCert(FixturePath("signatures/expired.crt")).get()),
            "Private CA: USER cert expired");
  EXPECT_EQ(Check(testpki::LoadCert(FixturePath("signatures/notyet.crt")).get()),
            "Private CA: USER cert not yet valid");

  // Same issuer name, another key.
  const testpki::KeyPtr otherKey = testpki::NewP256Key();
  const testpki::KeyPtr leafKey = testpki::NewP256Key();
  // forged names the intermediate as its issuer but is signed with otherKey, so only the signature
  // check can reject it.
  const testpki::X509Ptr forged = testpki::MakeCert(testpki::CertProfile::Leaf("Forged"),
                                                    leafKey.get(), inter.get(), otherKey.get());
  EXPECT_EQ(Check(forged.get()),
            "Private CA: USER cert signature mismatch (issuer: Ovidex Test Intermediate CA)");
}

TEST_F(TrustedStoreTest, RegisteredIssuerMustBeACa) {
  const testpki::KeyPtr issuerKey = testpki::NewP256Key();
  const testpki::X509Ptr notACa =
      testpki::MakeCert(testpki::CertProfile::Leaf("Not A CA"), issuerKey.get(), nullptr, nullptr);
  const testpki::KeyPtr leafKey = testpki::NewP256Key();
  const testpki::X509Ptr leaf = testpki::MakeCert(testpki::CertProfile::Leaf("Leaf"), leafKey.get(),
                                                  notACa.get(), issuerKey.get());
  Register("root", "not-a-ca", notACa.get());
  Refresh();
  // rfind with position 0 returns 0 only when the text starts with the prefix; the reason inside
  // the parentheses is left open.
  EXPECT_EQ(Check(leaf.get()).rfind("Private CA: chain verification failed (", 0), 0u)
      << Check(leaf.get());
}

// Private Only needs both AllowWindowsStore 0 and a registered root: with only the setting, the
// system chain still decides, and inter, whose root is not registered, is refused until the
// setting is back to 1.
TEST_F(TrustedStoreTest, PrivateOnlyModeRefusesCertificatesOfOtherIssuers) {
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr unrelated =
      testpki::MakeCert(testpki::CertProfile::Ca("Unrelated Root"), key.get(), nullptr, nullptr);
  // The signer's intermediate is neither carried nor registered here.
  EXPECT_EQ(Check(signer.get()), "Issuer certificate not found")
      << "the system chain decides before a refresh";

  SetAllowWindowsStore(0);
  Refresh();
  EXPECT_EQ(Check(inter.get()), "trusted")
      << "with nothing registered the system chain still decides";

  Register("root", "unrelated", unrelated.get());
  Refresh();
  EXPECT_EQ(Check(inter.get()), "Private CA: issuer not registered (Private Only mode)");

  SetAllowWindowsStore(1);
  Refresh();
  EXPECT_EQ(Check(inter.get()), "trusted");
}

TEST_F(TrustedStoreTest, SystemChainTextsFollowTheirOrderOfPrecedence) {
  // Expired and issued by an unknown CA: the missing issuer is named first.
  const testpki::KeyPtr caKey = testpki::NewP256Key();
  const testpki::X509Ptr unknownCa =
      testpki::MakeCert(testpki::CertProfile::Ca("Unknown CA"), caKey.get(), nullptr, nullptr);
  const testpki::KeyPtr leafKey = testpki::NewP256Key();
  testpki::CertProfile expired = testpki::CertProfile::Leaf("Expired Leaf");
  expired.validFromOffset = -7200;
  expired.validToOffset = -3600;
  const testpki::X509Ptr leaf =
      testpki::MakeCert(expired, leafKey.get(), unknownCa.get(), caKey.get());
  EXPECT_EQ(Check(leaf.get()), "Issuer certificate not found");

  // carried holds certificates that travel with a signature; the intermediate there lets the
  // system chain reach the root without registering anything.
  std::u16string text;
  ovidex::CertList carried;
  carried.push_back(testpki::LoadCert(FixturePath("pki/inter.crt")));
  ovidex::CertList chain;
  EXPECT_TRUE(ovidex::CheckCertificateChain(signer.get(), &carried, text, nullptr, &chain))
      << Utf8(text);
  EXPECT_EQ(Subjects(chain),
            "Ovidex Test Signer RSA < Ovidex Test Intermediate CA < "
            "Ovidex Test Root CA");
  // chain still holds the signer's chain from the previous call, so this also checks that a failed
  // check empties it.
  EXPECT_FALSE(ovidex::CheckCertificateChain(leaf.get(), nullptr, text, nullptr, &chain));
  EXPECT_TRUE(chain.empty()) << "no chain of an untrusted certificate";
}

// The system's roots: a bundle file named by SSL_CERT_FILE and a hashed
// folder (made by `openssl rehash`) named by SSL_CERT_DIR, from which a root
// is read by its subject when a chain needs it (see RootsAndWaitsApiTest for
// every combination beside OpenSSL).
TEST_F(TrustedStoreTest, SystemRootsComeFromTheBundleFileOrAHashedFolder) {
  // hashed gets a copy of the root and, after openssl rehash, the hash-named link that OpenSSL
  // looks up by subject; empty never gets a file.
  const std::string hashed = testpki::MakeTempDir();
  const std::string empty = testpki::MakeTempDir();
  std::filesystem::copy_file(FixturePath("pki/root.crt"), hashed + "/test-root.pem");
  ASSERT_EQ(testpki::Run("openssl rehash " + hashed), 0);
  struct Case {
    const char* file;
    std::string folder;
    const char* result;
  };
  const std::string bundle = FixturePath("pki/root.crt");
  // Either source alone finds the root; only an empty file variable with an empty folder fails.
  const Case cases[] = {
      {bundle.c_str(), "", "trusted"},
      {bundle.c_str(), empty, "trusted"},
      {"", hashed, "trusted"},
      {"", empty, "Issuer certificate not found"},
  };
  ovidex::CertList carried;
  carried.push_back(testpki::LoadCert(FixturePath("pki/inter.crt")));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " | " + c.folder);
    // The overwrite flag 1 replaces the value left by the previous case.
    setenv("SSL_CERT_FILE", c.file, 1);
    setenv("SSL_CERT_DIR", c.folder.c_str(), 1);
    // A variable that is empty counts as unset: OpenSSL's default stands.
    const platform::SystemRootsSource source = platform::CurrentSystemRootsSource();
    EXPECT_EQ(source.file, *c.file ? c.file : X509_get_default_cert_file());
    EXPECT_EQ(source.folder, !c.folder.empty() ? c.folder : X509_get_default_cert_dir());
    std::u16string text;
    const bool trusted = ovidex::CheckCertificateChain(signer.get(), &carried, text);
    EXPECT_EQ(trusted ? "trusted" : Utf8(text), c.result);
    const ovidex::CertificateStores stores = ovidex::CertificateStores::Open();
    // One root is expected to be found by its subject exactly when the chain was trusted, and none
    // otherwise.
    EXPECT_EQ(stores.RootsNamed(X509_get_subject_name(root.get())).size(), trusted ? 1u : 0u);
  }
  // Restores the fixture root bundle and the shared empty folder before the temporary folders are
  // deleted, so later tests never see the machine's roots or a deleted folder.
  setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  setenv("SSL_CERT_DIR", testpki::EmptyCertFolder().c_str(), 1);
  std::filesystem::remove_all(hashed);
  std::filesystem::remove_all(empty);
}

// Only the fixture signer passes; a bad key usage gives the fixed usage text, and the server-auth
// and time-stamping certificates are refused as well.
TEST(SignerUsage, KeyUsageAndExtendedKeyUsageMustAllowSigning) {
  std::u16string text;
  EXPECT_TRUE(
      ovidex::CheckSignerUsage(testpki::LoadCert(FixturePath("pki/signer-rsa.crt")).get(), text));
  EXPECT_FALSE(
      ovidex::CheckSignerUsage(testpki::LoadCert(FixturePath("signatures/badku.crt")).get(), text));
  EXPECT_EQ(text, u"Certificate not valid for this usage");
  EXPECT_FALSE(ovidex::CheckSignerUsage(
      testpki::LoadCert(FixturePath("signatures/serverauth.crt")).get(), text));
  EXPECT_FALSE(ovidex::CheckSignerUsage(testpki::LoadCert(FixturePath("pki/tsa.crt")).get(), text));
}

}  // namespace
