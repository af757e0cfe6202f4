// Document time-stamps and signature time-stamp attributes, against tokens
// that `openssl ts -reply` made, with `openssl ts -verify` as the oracle.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "TestPki.h"
#include "platform/SettingsStore.h"
#include "support/LoopbackHttpServer.h"
#include "verifier/CertChain.h"
#include "verifier/DocTimeStamp.h"
#include "verifier/SignerCheck.h"
#include "verifier/TrustedStore.h"
#include "verifier/VerifyPipeline.h"

namespace {

using ovidex::VerifyCode;
using testpki::Bytes;
using testpki::FixturePath;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string TimeStampPath(const std::string& name) { return FixturePath("timestamps/" + name); }

// The token followed by the zero padding a PDF's /Contents carries.
Bytes Padded(Bytes token, std::size_t size = 8192) {
  token.resize(std::max(size, token.size()), 0);
  return token;
}

using Path = void (*)(ovidex::CrlStore&, ovidex::VerifyResult&, const VerifyRequest&);

// Runs one verification path over the contents and the signed bytes.
ovidex::VerifyResult VerifyOn(Path path, const Bytes& contents, const Bytes& data,
                              const char16_t* subFilter = nullptr,
                              const char16_t* signingTime = nullptr) {
  VerifyRequest request{};
  request.contents = contents.empty() ? nullptr : contents.data();
  request.contentsLength = static_cast<std::uint32_t>(contents.size());
  request.signedData = data.empty() ? nullptr : data.data();
  request.signedDataLength = static_cast<std::uint32_t>(data.size());
  request.subFilter = subFilter;
  request.signingTime = signingTime;
  ovidex::CrlStore crls;
  ovidex::VerifyResult result;
  path(crls, result, request);
  return result;
}

// A document time-stamp through the library's dispatcher.
ovidex::VerifyResult Verify(const Bytes& contents, const Bytes& data,
                            const char16_t* signingTime = nullptr) {
  return VerifyOn(&ovidex::VerifySignatureRequest, contents, data, u"ETSI.RFC3161", signingTime);
}

// The oracle's verdict on a token over a file.
bool OpenSslAccepts(const std::string& token, const std::string& data,
                    const std::string& chain = FixturePath("pki/inter.crt")) {
  return testpki::Run("openssl ts -verify -token_in -in '" + token + "' -data '" + data +
                      "' -CAfile '" + FixturePath("pki/root.crt") + "' -untrusted '" + chain +
                      "'") == 0;
}

TEST(DocTimeStamp, TokensAgreeWithTheOracle) {
  struct Case {
    const char* name;
    const char16_t* hashAlgorithm;
  };
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  for (const Case& c : {Case{"sha256", u"SHA-256"}, Case{"sha384", u"SHA-384"},
                        Case{"sha512", u"SHA-512"}, Case{"sha1", u"SHA-1"},
                        Case{"sha3-512", u"2.16.840.1.101.3.4.2.10"}, Case{"p256", u"SHA-256"}}) {
    SCOPED_TRACE(c.name);
    const std::string token = TimeStampPath(std::string(c.name) + ".tst");
    ASSERT_TRUE(OpenSslAccepts(token, TimeStampPath("doc.bin")));
    const ovidex::VerifyResult r =
        Verify(Padded(testpki::ReadFile(token)), data, u"D:19990101000000Z");
    EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
    EXPECT_EQ(r.hashAlgorithm, c.hashAlgorithm);
    EXPECT_EQ(r.integrity, 1);
    EXPECT_EQ(r.trust, 0);
    EXPECT_EQ(r.isDocTimeStamp, 1);
    EXPECT_EQ(r.hasTimeStamp, 1);
    EXPECT_TRUE(r.reason.empty());
    EXPECT_NE(Utf8(r.timeStampTime).find(" (UTC), "), std::string::npos);
    EXPECT_EQ(r.signingTime, r.timeStampTime) << "the authority's time, not /M";
    EXPECT_FALSE(r.signerName.empty());
    ASSERT_GE(r.tsaChainCount, 2);
    EXPECT_EQ(r.tsaChain[0].isTsaCert, 1);
    EXPECT_EQ(r.tsaChain[1].subject, u"Ovidex Test Intermediate CA");
    EXPECT_EQ(r.tokenImprint, r.computedDigest);
  }
}

// The authority's certificate bound by an ESS v2 certificate ID of SHA-256,
// SHA-384 or SHA-512, or by an ESS attribute (v1 or v2) that lists its chain
// too: both signature checks accept what the oracle accepts.
TEST(DocTimeStamp, EssBindingsHoldAsTheOracleSays) {
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  for (const char* name :
       {"ess-sha256", "ess-sha384", "ess-sha512", "ess-chain-v1", "ess-chain-v2"}) {
    const std::string token = TimeStampPath(std::string(name) + ".tst");
    ASSERT_TRUE(OpenSslAccepts(token, TimeStampPath("doc.bin"))) << name;
    for (const Path path : {&ovidex::VerifyDocTimeStamp, &ovidex::VerifyDocTimeStampToken}) {
      SCOPED_TRACE(std::string(name) + (path == &ovidex::VerifyDocTimeStamp ? "" : ", PKI core"));
      const ovidex::VerifyResult r = VerifyOn(path, Padded(testpki::ReadFile(token)), data);
      EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
      EXPECT_EQ(r.integrity, 1);
      EXPECT_EQ(r.trust, 0);
    }
  }
}

TEST(DocTimeStamp, AlteredBytesAreReportedAsTheOracleDoes) {
  Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  data[100] ^= 0x01;
  const std::string altered = testpki::MakeTempDir() + "/altered.bin";
  testpki::WriteFile(altered, data);
  for (const char* name : {"sha256", "sha1", "sha3-512", "p256"}) {
    SCOPED_TRACE(name);
    const std::string token = TimeStampPath(std::string(name) + ".tst");
    EXPECT_FALSE(OpenSslAccepts(token, altered));
    const ovidex::VerifyResult r = Verify(Padded(testpki::ReadFile(token)), data);
    EXPECT_EQ(r.code, VerifyCode::Invalid);
    EXPECT_EQ(r.reason, u"messageImprint mismatch (document modified)");
    EXPECT_EQ(r.integrity, 0);
    EXPECT_FALSE(r.tokenImprint.empty());
    EXPECT_NE(r.tokenImprint, r.computedDigest);
  }
  std::filesystem::remove_all(std::filesystem::path(altered).parent_path());
}

// An MD5 imprint cannot vouch for the bytes: over intact bytes the
// time-stamp is not judged; over altered bytes it still shows the change.
TEST(DocTimeStamp, Md5ImprintIsUnsupportedUnlessItDiffers) {
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  Bytes altered = data;
  altered[100] ^= 0x01;
  const Bytes token = Padded(testpki::ReadFile(TimeStampPath("md5.tst")));
  for (const Path path : {&ovidex::VerifyDocTimeStamp, &ovidex::VerifyDocTimeStampToken}) {
    const ovidex::VerifyResult intact = VerifyOn(path, token, data);
    EXPECT_EQ(intact.code, VerifyCode::NotJudged);
    EXPECT_EQ(intact.reason, u"Unsupported signature algorithm (MD5)");
    EXPECT_EQ(intact.integrity, ovidex::kIntegrityNotChecked);
    EXPECT_EQ(intact.tokenImprint, intact.computedDigest);
    const ovidex::VerifyResult changed = VerifyOn(path, token, altered);
    EXPECT_EQ(changed.code, VerifyCode::Invalid);
    EXPECT_EQ(changed.reason, u"messageImprint mismatch (document modified)");
    EXPECT_NE(changed.tokenImprint, changed.computedDigest);
  }
}

TEST(DocTimeStamp, UntrustedAuthorityLeavesTheVerdictOpenAndSaysWhy) {
  const std::string token = TimeStampPath("untrusted.tst");
  EXPECT_FALSE(OpenSslAccepts(token, TimeStampPath("doc.bin")));
  const ovidex::VerifyResult r =
      Verify(Padded(testpki::ReadFile(token)), testpki::ReadFile(TimeStampPath("doc.bin")));
  EXPECT_EQ(r.code, VerifyCode::NotJudged);
  EXPECT_EQ(r.reason, u"Root CA is not trusted") << "as for a CMS signer of that chain";
  EXPECT_EQ(r.integrity, 1);
  EXPECT_EQ(r.trust, -1);
  EXPECT_EQ(r.crlStatus, -1);
  EXPECT_EQ(r.signerName, u"Untrusted TSA");
}

TEST(DocTimeStamp, TokensThatDoNotDecodeAreNotJudged) {
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  const Bytes token = testpki::ReadFile(TimeStampPath("sha256.tst"));
  ASSERT_EQ(token[1], 0x82);  // two length octets
  Bytes fiveOctets = {0x30, 0x85, 0, 0, 0, 0x01, 0x00};
  fiveOctets.resize(600, 0);
  Bytes tooLong = Padded(token, token.size());
  tooLong[2] = 0xFF;  // states more than /Contents holds
  Bytes junk(512, 0xA5);
  Bytes notSignedData = testpki::ReadFile(FixturePath("pki/root.der"));
  for (const Bytes& contents : {fiveOctets, tooLong, junk, notSignedData, Bytes{0x30}}) {
    const ovidex::VerifyResult r = Verify(contents, data, u"D:20240102030405+09'00'");
    EXPECT_EQ(r.code, VerifyCode::NotJudged);
    EXPECT_EQ(Utf8(r.reason).rfind("DocTimeStamp verification failed (0x", 0), 0u)
        << Utf8(r.reason);
    EXPECT_EQ(r.signingTime, u"2024-01-02 03:04:05");
    EXPECT_EQ(r.isDocTimeStamp, 1);
    EXPECT_EQ(r.integrity, ovidex::kIntegrityNotChecked) << "nothing was read to check with";
  }
}

// Tokens whose signature could not be checked: without the authority's
// certificate (RFC 3161 lets a request leave it out) or with a SignerInfo
// that names an algorithm the check cannot verify or another key family
// than the authority's RSA key. Not judged, with the reason; never
// "altered" over intact bytes, where `openssl ts -verify` agrees the bytes
// are intact once it has the certificate. A certificate the token lacks is
// found in the stores the verifier trusts, by issuer and serial number or by
// key identifier. Over altered bytes the imprint, computed from the bytes,
// still shows the change.
TEST(DocTimeStamp, TokensTheCheckCannotVerifyAreNotJudgedWithTheirReason) {
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  Bytes altered = data;
  altered[100] ^= 0x01;
  const std::u16string unsupported = u"Unsupported signature algorithm ";
  // The CA folder: the authority's certificate and its issuer, and before
  // them (in the folder's order) a second certificate of the authority's key,
  // which the token's signing-certificate attribute does not name.
  const std::vector<std::string> authority = {"pki/tsa.crt", "pki/inter.crt"};
  const std::vector<std::string> recertifiedFirst = {"timestamps/0-recert-tsa.crt", "pki/tsa.crt",
                                                     "pki/inter.crt"};
  const std::vector<std::string> recertifiedOnly = {"timestamps/0-recert-tsa.crt", "pki/inter.crt"};
  struct Case {
    const char* token;
    std::vector<std::string> caFolder;
    VerifyCode code;
    std::u16string reason;
    int integrity;
  };
  const Case cases[] = {
      {"sha256", {}, VerifyCode::Valid, u"", 1},
      {"nocert", authority, VerifyCode::Valid, u"", 1},
      {"nocert", {}, VerifyCode::NotJudged, u"TSA certificate not found", 2},
      {"nocert-keyid", authority, VerifyCode::Valid, u"", 1},
      {"nocert-keyid", recertifiedFirst, VerifyCode::Valid, u"", 1},
      {"nocert-keyid", recertifiedOnly, VerifyCode::NotJudged, ovidex::kSigningCertificateDiffers,
       2},
      {"nocert-keyid", {}, VerifyCode::NotJudged, u"TSA certificate not found", 2},
      {"rsa-as-ecdsa",
       {},
       VerifyCode::NotJudged,
       u"Signature algorithm does not match the signer's key (ecdsa-with-SHA256, RSA key)",
       2},
      {"as-ed25519", {}, VerifyCode::NotJudged, unsupported + u"(1.3.101.112)", 2},
      {"as-sm2", {}, VerifyCode::NotJudged, unsupported + u"(1.2.156.10197.1.501)", 2},
      {"as-unknown", {}, VerifyCode::NotJudged, unsupported + u"(1.2.3.4.5.6.7)", 2},
  };
  const std::string tsaAndChain = testpki::MakeTempDir() + "/tsa-chain.pem";
  testpki::WriteFile(tsaAndChain, testpki::ReadFile(FixturePath("pki/inter.crt")));
  std::FILE* chain = std::fopen(tsaAndChain.c_str(), "a");
  ASSERT_NE(chain, nullptr);
  const Bytes tsaPem = testpki::ReadFile(FixturePath("pki/tsa.crt"));
  std::fwrite(tsaPem.data(), 1, tsaPem.size(), chain);
  std::fclose(chain);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.token) + ", CA folder of " + std::to_string(c.caFolder.size()) +
                 (c.caFolder.size() > 0 && c.caFolder[0].find("recert") != std::string::npos
                      ? ", a second certificate of the key first"
                      : ""));
    const std::string token = TimeStampPath(std::string(c.token) + ".tst");
    // `openssl ts` reads no signer named by key identifier: `openssl cms`
    // checks that token's signature, given the authority's certificate.
    if (std::string(c.token) == "nocert-keyid")
      EXPECT_EQ(testpki::Run("openssl cms -verify -noverify -inform DER -in '" + token +
                             "' -certfile '" + FixturePath("pki/tsa.crt") + "' -out /dev/null"),
                0);
    else
      EXPECT_TRUE(OpenSslAccepts(token, TimeStampPath("doc.bin"), tsaAndChain));
    std::optional<testpki::UserCaFiles> folder;
    if (!c.caFolder.empty()) folder.emplace(c.caFolder);
    const ovidex::VerifyResult intact = Verify(Padded(testpki::ReadFile(token)), data);
    EXPECT_EQ(intact.code, c.code) << Utf8(intact.reason);
    EXPECT_EQ(intact.reason, c.reason);
    EXPECT_EQ(intact.integrity, c.integrity);
    EXPECT_EQ(intact.tokenImprint, intact.computedDigest);
    EXPECT_EQ(intact.hashAlgorithm, u"SHA-256");
    EXPECT_EQ(intact.signerName.empty(), c.caFolder.empty() && c.integrity == 2 &&
                                             std::string(c.token).rfind("nocert", 0) == 0);
    const ovidex::VerifyResult changed = Verify(Padded(testpki::ReadFile(token)), altered);
    EXPECT_EQ(changed.code, VerifyCode::Invalid);
    EXPECT_EQ(changed.reason, u"messageImprint mismatch (document modified)");
    EXPECT_EQ(changed.integrity, 0);
  }
  EXPECT_FALSE(OpenSslAccepts(TimeStampPath("nocert.tst"), TimeStampPath("doc.bin")))
      << "without the authority's certificate the oracle cannot check either";
  std::filesystem::remove_all(std::filesystem::path(tsaAndChain).parent_path());
}

TEST(DocTimeStamp, ForgedSignatureFails) {
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  Bytes token = testpki::ReadFile(TimeStampPath("sha256.tst"));
  token[token.size() - 5] ^= 0x40;  // inside the signature value, the token's last field
  const ovidex::VerifyResult r = Verify(Padded(token), data);
  EXPECT_EQ(r.code, VerifyCode::Invalid);
  EXPECT_EQ(r.reason, u"Signature verification failed");
}

TEST(DocTimeStamp, BothSignatureChecksGiveOneVerdict) {
  Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  Bytes altered = data;
  altered[0] ^= 0x01;
  for (const char* name : {"sha256", "p256", "sha3-512", "untrusted"}) {
    Bytes token = testpki::ReadFile(TimeStampPath(std::string(name) + ".tst"));
    Bytes forged = token;
    forged[forged.size() - 5] ^= 0x40;
    for (const Bytes* contents : {&token, &forged}) {
      for (const Bytes* bytes : {&data, &altered}) {
        SCOPED_TRACE(std::string(name) + (contents == &forged ? " forged" : "") +
                     (bytes == &altered ? " altered" : ""));
        const ovidex::VerifyResult openssl =
            VerifyOn(&ovidex::VerifyDocTimeStamp, Padded(*contents), *bytes);
        const ovidex::VerifyResult pki =
            VerifyOn(&ovidex::VerifyDocTimeStampToken, Padded(*contents), *bytes);
        EXPECT_EQ(pki.code, openssl.code);
        EXPECT_EQ(pki.reason, openssl.reason);
        EXPECT_EQ(pki.integrity, openssl.integrity);
        EXPECT_EQ(pki.trust, openssl.trust);
      }
    }
  }
}

// Tokens of an ML-DSA-87 authority, which OpenSSL 3.0 cannot check: the PKI
// core checks their signature.
TEST(DocTimeStamp, MlDsa87Tokens) {
  const std::string dir = OVIDEX_SOURCE_DIR "/tests/pkicore/ProcessPKI/data/mldsa87-tsa/";
  const Bytes message = testpki::ReadFile(dir + "message.txt");
  Bytes altered = message;
  altered[0] ^= 0x01;
  const ovidex::VerifyResult good =
      Verify(Padded(testpki::ReadFile(dir + "ts-mldsa87.der"), 12000), message);
  EXPECT_EQ(good.integrity, 1) << Utf8(good.reason);
  EXPECT_EQ(good.hashAlgorithm, u"SHA-256");
  EXPECT_EQ(good.tokenImprint, good.computedDigest);
  EXPECT_EQ(good.signerName, u"Ovidex Test TSA ML-DSA-87");
  EXPECT_EQ(good.code, VerifyCode::NotJudged) << "its CA is no trust anchor yet";
  EXPECT_EQ(good.trust, -1);

  // With the ML-DSA-87 CA registered as a root, the PKI core checks the chain.
  const Bytes caDer = testpki::ReadFile(dir + "ca.der");
  platform::SettingsStore key("Software\\Norvale\\Ovidex\\TrustedStore\\root");
  ASSERT_TRUE(key.writeString("mldsa", testpki::Hex(caDer)));
  ovidex::RefreshTrustedStore(ovidex::GetTrustedStore());
  const ovidex::VerifyResult trusted =
      Verify(Padded(testpki::ReadFile(dir + "ts-mldsa87.der"), 12000), message);
  key.deleteValue("mldsa");
  ovidex::RefreshTrustedStore(ovidex::GetTrustedStore());
  EXPECT_EQ(trusted.code, VerifyCode::Valid) << Utf8(trusted.reason);
  EXPECT_EQ(trusted.trust, 0);
  EXPECT_EQ(trusted.crlStatus, -1);
  ASSERT_GE(trusted.tsaChainCount, 1);
  EXPECT_EQ(trusted.tsaChain[0].subject, u"Ovidex Test TSA ML-DSA-87");

  const ovidex::VerifyResult changed =
      Verify(Padded(testpki::ReadFile(dir + "ts-mldsa87.der"), 12000), altered);
  EXPECT_EQ(changed.code, VerifyCode::Invalid);
  EXPECT_EQ(changed.reason, u"messageImprint mismatch (document modified)");
  EXPECT_NE(changed.tokenImprint, changed.computedDigest);

  // Only a signature or digest that was computed and disagreed reads
  // "Invalid"; a token without its signing-certificate attribute, its
  // signature and imprint intact, is not checked, as from an RSA authority.
  struct Case {
    const char* name;
    VerifyCode code;
    std::u16string reason;
    int integrity;
  };
  for (const Case& c :
       {Case{"ts-mldsa87-signature.der", VerifyCode::Invalid, u"Signature verification failed", 0},
        Case{"ts-mldsa87-tstinfo.der", VerifyCode::Invalid, u"Signature verification failed", 0},
        Case{"ts-mldsa87-no-ess.der", VerifyCode::NotJudged, ovidex::kNoSigningCertificateAttribute,
             2}}) {
    SCOPED_TRACE(c.name);
    const ovidex::VerifyResult bad =
        Verify(Padded(testpki::ReadFile(dir + c.name), 12000), message);
    EXPECT_EQ(bad.code, c.code);
    EXPECT_EQ(bad.reason, c.reason);
    EXPECT_EQ(bad.integrity, c.integrity);
  }
}

// The same shape from an RSA authority (`openssl ts -reply`, its
// signing-certificate attribute dropped and the signature made again):
// `openssl ts -verify` refuses it, and both signature checks leave it
// unchecked with one reason.
TEST(DocTimeStamp, TokenWithoutSigningCertificateAttributeIsNotChecked) {
  const std::string token = FixturePath("cms/ts-plain-no-ess.der");
  const Bytes message = testpki::ReadFile(FixturePath("cms/message.txt"));
  EXPECT_NE(
      testpki::Run("openssl ts -verify -token_in -in '" + token + "' -data '" +
                   FixturePath("cms/message.txt") + "' -CAfile '" + FixturePath("pki/root.crt") +
                   "' -untrusted '" + FixturePath("pki/inter.crt") + "'"),
      0);
  for (const Path path : {&ovidex::VerifyDocTimeStamp, &ovidex::VerifyDocTimeStampToken}) {
    const ovidex::VerifyResult r = VerifyOn(path, Padded(testpki::ReadFile(token)), message);
    EXPECT_EQ(r.code, VerifyCode::NotJudged);
    EXPECT_EQ(r.reason, ovidex::kNoSigningCertificateAttribute);
    EXPECT_EQ(r.integrity, ovidex::kIntegrityNotChecked);
  }
}

// Definite lengths, and indefinite ones (BER) through their end-of-contents
// octets, nested ones included, all within /Contents.
TEST(TokenLength, HeadersAreBoundedByTheContents) {
  struct Case {
    Bytes contents;
    std::optional<std::size_t> length;
  };
  Bytes tooDeep;
  for (int level = 0; level < 80; ++level) tooDeep.insert(tooDeep.end(), {0x30, 0x80});
  tooDeep.resize(tooDeep.size() + 2 * 80 + 16, 0);
  for (const Case& c :
       {Case{{0x30, 0x03, 1, 2, 3, 0, 0}, 5}, Case{{0x30, 0x05, 1, 2}, {}},
        Case{{0x30, 0x81, 0x01, 9, 0}, 4}, Case{{0x30, 0x80, 0, 0}, {}}, Case{{0x31, 0x01, 0}, {}},
        Case{{0x30}, {}}, Case{{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {}},
        Case{{0x30, 0x82, 0x00}, {}}, Case{{0x30, 0x80, 0x04, 0x01, 0xAA, 0, 0, 0, 0, 0}, 7},
        Case{{0x30, 0x80, 0x30, 0x80, 0x02, 0x01, 0x05, 0, 0, 0, 0, 0, 0}, 11},
        Case{{0x30, 0x80, 0x24, 0x80, 0x04, 0x01, 0x00, 0, 0, 0, 0}, 11},
        Case{{0x30, 0x80, 0x02, 0x01, 0x05}, {}}, Case{{0x30, 0x80, 0x04, 0x05, 1, 0, 0}, {}},
        Case{{0x30, 0x80, 0x30, 0x80, 0x02, 0x01, 0x05, 0, 0}, {}}, Case{tooDeep, {}}}) {
    EXPECT_EQ(ovidex::TokenLength(c.contents.data(), c.contents.size()), c.length);
  }
}

// A time-stamp authority of the test intermediate whose CRL a loopback
// server hands out, and a token it signed over doc.bin.
class RevocableAuthority : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testpki::MakeTempDir();
    testpki::CertProfile profile = testpki::CertProfile::Leaf("Revocable TSA");
    profile.keyUsage = "critical,digitalSignature";
    profile.extendedKeyUsage = "critical,timeStamping";
    profile.crlUrls = {server.url("/inter.crl")};
    tsa = testpki::MakeCert(profile, tsaKey.get(), inter.get(), interKey.get());
    testpki::WritePem(folder + "/tsa.crt", tsa.get());
    FILE* key = std::fopen((folder + "/tsa.key").c_str(), "w");
    ASSERT_NE(key, nullptr);
    PEM_write_PrivateKey(key, tsaKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(key);
    ASSERT_EQ(testpki::Run("cp '" + TimeStampPath("tsa.cnf") + "' '" + folder + "' && echo 01 > '" +
                           folder + "/tsaserial'"),
              0);
    token = Padded(TokenOver(TimeStampPath("doc.bin"), "token"));
  }

  // This authority's token over the file, as `openssl ts -reply` makes it
  // (named NAME.tst in the folder).
  Bytes TokenOver(const std::string& file, const std::string& name) const {
    EXPECT_EQ(testpki::Run("cd '" + folder + "' && openssl ts -query -data '" + file +
                           "' -sha256 -cert -no_nonce -out q.tsq && "
                           "openssl ts -reply -config tsa.cnf -queryfile q.tsq -signer tsa.crt "
                           "-inkey tsa.key -chain '" +
                           FixturePath("pki/inter.crt") + "' -token_out -out " + name + ".tst"),
              0);
    return testpki::ReadFile(folder + "/" + name + ".tst");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  void ServeCrl(bool listTsa) {
    testpki::CrlProfile crl;
    if (listTsa) crl.revoked.push_back(tsa.get());
    const Bytes der = testpki::Der(testpki::MakeCrl(crl, inter.get(), interKey.get()).get());
    server.set("/inter.crl", {200, std::string(der.begin(), der.end())});
  }

  // A CRL of the intermediate that lists the authority with the reason
  // (superseded only: `openssl ca` gives no invalidity date with it), the
  // revocation date and an invalidity date, made with Python's cryptography.
  testpki::OpensslCaCrl InvalidityCrl(const std::string& reason, long long revoked,
                                      long long invalid) const {
    EXPECT_EQ(reason, "superseded");
    const testpki::OpensslCaCrl crl{folder + "/invalidity.pem", {}};
    EXPECT_EQ(testpki::Run("python3 '" OVIDEX_SOURCE_DIR "/scripts/make-revocation-crl.py' '" +
                           FixturePath("pki/inter.crt") + "' '" + FixturePath("pki/inter.key") +
                           "' '" + folder + "/tsa.crt' superseded " + std::to_string(revoked) +
                           " " + std::to_string(invalid) + " '" + folder +
                           "/invalidity.der' && openssl crl -inform DER -in '" + folder +
                           "/invalidity.der' -out '" + crl.pemPath + "'"),
              0);
    return {crl.pemPath, testpki::ReadFile(folder + "/invalidity.der")};
  }

  testsupport::LoopbackHttpServer server;
  std::string folder;
  testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
  testpki::KeyPtr interKey = testpki::LoadKey(FixturePath("pki/inter.key"));
  testpki::KeyPtr tsaKey = testpki::NewP256Key();
  testpki::X509Ptr tsa;
  Bytes token;
  Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
};

TEST_F(RevocableAuthority, RevokedAuthorityInvalidates) {
  ServeCrl(true);
  const ovidex::VerifyResult r = Verify(token, data);
  EXPECT_EQ(r.code, VerifyCode::Invalid) << Utf8(r.reason);
  EXPECT_EQ(r.integrity, 1);
  EXPECT_EQ(r.trust, 1);
  EXPECT_EQ(r.crlStatus, 1);
  EXPECT_EQ(r.tsaChain[0].revoked, 1);
  EXPECT_EQ(r.tsaChain[0].crlChecked, 1);
  EXPECT_EQ(r.tsaChain[0].crlSource, u"Downloaded");
  EXPECT_FALSE(r.tsaChain[0].crlData.empty());
}

// The authority's own level is confirmed; the CA above it, whose certificate
// names no distribution point, is left unchecked, and the row says so.
TEST_F(RevocableAuthority, CurrentCrlThatDoesNotListItConfirms) {
  ServeCrl(false);
  const ovidex::VerifyResult r = Verify(token, data);
  EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
  EXPECT_EQ(r.crlStatus, -1);
  EXPECT_EQ(Utf8(r.reason), "");
  EXPECT_EQ(Utf8(r.crlNote), "CA certificate: revocation not checked (no CRL)");
  EXPECT_EQ(r.tsaChain[0].crlChecked, 1);
  EXPECT_FALSE(r.tsaChain[0].crlData.empty());
  EXPECT_EQ(r.tsaChain[0].revoked, 0);
  EXPECT_EQ(server.hits("/inter.crl"), 1);
}

TEST_F(RevocableAuthority, NoCrlLeavesRevocationUnchecked) {
  server.set("/inter.crl", {404, ""});
  const ovidex::VerifyResult r = Verify(token, data);
  EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
  EXPECT_EQ(r.crlStatus, -1);
  EXPECT_EQ(r.tsaChain[0].crlChecked, 0);
}

TEST_F(RevocableAuthority, UntrustedAuthorityFetchesNoCrl) {
  ServeCrl(true);
  // The same authority, its intermediate unknown: the chain is not trusted.
  Bytes bare = Padded(testpki::ReadFile(folder + "/token.tst"));
  ASSERT_EQ(testpki::Run("cd '" + folder +
                         "' && openssl ts -reply -config tsa.cnf -queryfile q.tsq "
                         "-signer tsa.crt -inkey tsa.key -token_out -out bare.tst"),
            0);
  bare = Padded(testpki::ReadFile(folder + "/bare.tst"));
  const ovidex::VerifyResult r = Verify(bare, data);
  EXPECT_EQ(r.code, VerifyCode::NotJudged);
  EXPECT_EQ(server.hits("/inter.crl"), 0);
}

// A time-stamp token of the test TSA over the SHA-256 of the bytes, as
// `openssl ts -reply` answers a request that asks for its certificate.
Bytes TokenOver(const Bytes& bytes) {
  const std::string folder = testpki::MakeTempDir();
  testpki::WriteFile(folder + "/value.bin", bytes);
  EXPECT_EQ(testpki::Run("cd '" + folder +
                         "' && openssl ts -query -data value.bin -sha256 -cert "
                         "-no_nonce -out q.tsq && cp '" +
                         TimeStampPath("tsa.cnf") +
                         "' . && echo 01 > tsaserial && openssl ts -reply -config tsa.cnf "
                         "-queryfile q.tsq -signer '" +
                         FixturePath("pki/tsa.crt") + "' -inkey '" + FixturePath("pki/tsa.key") +
                         "' -token_out -out token.tst"),
            0);
  const Bytes token = testpki::ReadFile(folder + "/token.tst");
  std::filesystem::remove_all(folder);
  return token;
}

// The token re-encoded after an edit of its PKCS #7 form.
template <typename Edit>
Bytes Edited(const Bytes& token, Edit edit) {
  const unsigned char* p = token.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(token.size()));
  EXPECT_NE(p7, nullptr);
  if (!p7) return token;
  edit(p7);
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7, &der);
  Bytes out(der, der + std::max(length, 0));
  OPENSSL_free(der);
  PKCS7_free(p7);
  return out;
}

void DropCertificates(PKCS7* p7) {
  sk_X509_pop_free(p7->d.sign->cert, X509_free);
  p7->d.sign->cert = nullptr;
}

void LabelEd25519(PKCS7* p7) {
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(p7->d.sign->signer_info, 0);
  X509_ALGOR_set0(signer->digest_enc_alg, OBJ_nid2obj(NID_ED25519), V_ASN1_UNDEF, nullptr);
}

// The RSA signer's signature of data.bin with the token in its time-stamp
// attribute; tokenFor gets the signature value and gives the token.
template <typename TokenFor>
Bytes StampedSignature(TokenFor tokenFor) {
  const Bytes data = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const testpki::X509Ptr signer = testpki::LoadCert(FixturePath("pki/signer-rsa.crt"));
  const testpki::KeyPtr key = testpki::LoadKey(FixturePath("pki/signer-rsa.key"));
  const testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
  const Bytes signature = testpki::SignDetached(data, signer.get(), key.get(), {inter.get()});
  const unsigned char* p = signature.data();
  ovidex::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signature.size())));
  EXPECT_TRUE(cms);
  CMS_SignerInfo* info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
  const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(info);
  const Bytes token = tokenFor(Bytes(ASN1_STRING_get0_data(value),
                                     ASN1_STRING_get0_data(value) + ASN1_STRING_length(value)));
  EXPECT_EQ(CMS_unsigned_add1_attr_by_NID(info, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                          token.data(), static_cast<int>(token.size())),
            1);
  unsigned char* der = nullptr;
  const int length = i2d_CMS_ContentInfo(cms.get(), &der);
  const Bytes stamped(der, der + std::max(length, 0));
  OPENSSL_free(der);
  return stamped;
}

TEST(SignatureTimeStamp, AttributeShowsTheAuthorityAndItsTime) {
  const Bytes stamped = StampedSignature(TokenOver);
  const Bytes data = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const ovidex::VerifyResult r = VerifyOn(&ovidex::VerifySignatureRequest, stamped, data);
  EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
  EXPECT_EQ(r.hasTimeStamp, 1);
  EXPECT_EQ(r.isDocTimeStamp, 0);
  EXPECT_EQ(r.tsaName, u"Ovidex Test TSA");
  ASSERT_EQ(r.timeStampTime.size(), 19u) << "UTC, without a zone suffix";
  EXPECT_EQ(r.timeStampTime[10], u' ');
  EXPECT_GE(r.tsaChainCount, 1);
  EXPECT_TRUE(r.timeStampFault.empty());
}

// A signature's time-stamp that gives no time says why, and never changes
// the signature's own outcome: a token over another signature's value, one
// without the authority's certificate (which the user's stores may hold) and
// one whose SignerInfo names an algorithm the check cannot verify.
TEST(SignatureTimeStamp, ATokenThatGivesNoTimeSaysWhy) {
  const Bytes data = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const auto other = [](const Bytes&) { return TokenOver(Bytes{'o', 't', 'h', 'e', 'r'}); };
  const auto bare = [](const Bytes& value) { return Edited(TokenOver(value), DropCertificates); };
  const auto relabelled = [](const Bytes& value) { return Edited(TokenOver(value), LabelEd25519); };
  struct Case {
    const char* name;
    Bytes stamped;
    bool authorityInStores;
    std::u16string fault;  // empty: the time is shown
  };
  const Case cases[] = {
      {"another signature's token", StampedSignature(other), false,
       u"Time-stamp token is not for this signature"},
      {"without the certificate", StampedSignature(bare), false,
       u"Time-stamp not checked: TSA certificate not found"},
      {"without the certificate, in the CA folder", StampedSignature(bare), true, u""},
      {"labelled Ed25519", StampedSignature(relabelled), false,
       u"Time-stamp not checked: Unsupported signature algorithm (1.3.101.112)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testpki::UserCaFiles> folder;
    if (c.authorityInStores) folder.emplace(std::vector<std::string>{"pki/tsa.crt"});
    const ovidex::VerifyResult r = VerifyOn(&ovidex::VerifySignatureRequest, c.stamped, data);
    EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
    EXPECT_EQ(r.hasTimeStamp, 1);
    EXPECT_EQ(r.timeStampFault, c.fault);
    EXPECT_EQ(r.timeStampTime.empty(), !c.fault.empty());
    EXPECT_EQ(r.tsaName.empty(), !c.fault.empty());
  }
}

}  // namespace

// RFC 3161 section 4: an authority retired without a compromise of its key
// (revoked as unspecified, affiliationChanged, superseded or
// cessationOfOperation) leaves the tokens it made before the revocation
// valid; keyCompromise, any other reason or none voids them all, and a token
// made at or after the revocation is void whatever the reason. CRLs by
// `openssl ca -revoke -crl_reason` with the revocation date moved (and, for
// an invalidity date earlier than the revocation, one made with Python's
// cryptography), which `openssl verify -crl_check` reads as revoking the
// authority in every row (OpenSSL reads no CRL for a token: RFC 3161 is the
// reference for the time). A document time-stamp and a signature's time-stamp attribute
// follow the one rule.
TEST_F(RevocableAuthority, RevocationVoidsTokensByItsReasonAndDate) {
  const long long made = testpki::GenTimeOf(testpki::ReadFile(folder + "/token.tst"));
  const long long day = 86400;
  const Bytes signedData = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const Bytes stamped = StampedSignature([this](const Bytes& value) {
    testpki::WriteFile(folder + "/value.bin", value);
    return TokenOver(folder + "/value.bin", "value");
  });
  const long long madeForSignature = testpki::GenTimeOf(testpki::ReadFile(folder + "/value.tst"));
  struct Case {
    const char* reason;
    long long revokedAfterToken;  // seconds
    bool voids;
    std::optional<long long> invalidAfterToken = std::nullopt;  // the entry's invalidity date
  };
  const Case cases[] = {
      {"", day, true},
      {"keyCompromise", day, true},
      {"CACompromise", day, true},
      {"certificateHold", day, true},
      {"unspecified", day, false},
      {"affiliationChanged", day, false},
      {"superseded", day, false},
      {"cessationOfOperation", day, false},
      {"cessationOfOperation", 0, true},
      {"cessationOfOperation", -day, true},
      {"superseded", -day, true},
      {"unspecified", -1, true},
      {"superseded", day, true, -day},
      {"superseded", day, false, 3600},
  };
  const std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/Norvale";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(*c.reason ? c.reason : "no reason") + ", revoked " +
                 std::to_string(c.revokedAfterToken) + " s after the token");
    for (const bool document : {true, false}) {
      SCOPED_TRACE(document ? "document time-stamp" : "signature time-stamp");
      std::filesystem::remove_all(cache);  // each row's CRL is downloaded afresh
      const long long tokenTime = document ? made : madeForSignature;
      const testpki::OpensslCaCrl crl =
          c.invalidAfterToken
              ? InvalidityCrl(c.reason, tokenTime + c.revokedAfterToken,
                              tokenTime + *c.invalidAfterToken)
              : testpki::RevokeWithOpensslCa(folder, tsa.get(), FixturePath("pki/inter.crt"),
                                             FixturePath("pki/inter.key"), c.reason,
                                             tokenTime + c.revokedAfterToken);
      server.set("/inter.crl", {200, std::string(crl.der.begin(), crl.der.end())});
      EXPECT_EQ(testpki::Run("openssl verify -crl_check -CAfile '" + FixturePath("pki/root.crt") +
                             "' -untrusted '" + FixturePath("pki/inter.crt") + "' -CRLfile '" +
                             crl.pemPath + "' '" + folder +
                             "/tsa.crt' 2>&1 | "
                             "grep -q 'certificate revoked'"),
                0);
      if (document) {
        const ovidex::VerifyResult r = Verify(token, data);
        EXPECT_EQ(r.code, c.voids ? VerifyCode::Invalid : VerifyCode::Valid) << Utf8(r.reason);
        EXPECT_EQ(r.integrity, 1);
        EXPECT_EQ(r.trust, c.voids ? 1 : 0);
        EXPECT_EQ(r.crlStatus, 1) << "the CRL lists the authority";
        if (c.voids)
          EXPECT_EQ(r.reason, u"TSA certificate: Certificate revoked");
        else
          EXPECT_EQ(Utf8(r.reason).rfind("TSA certificate revoked after the time-stamp (" +
                                             std::string(c.reason) + ", ",
                                         0),
                    0u)
              << Utf8(r.reason);
        EXPECT_EQ(r.tsaChain[0].revoked, 1);
        EXPECT_EQ(r.tsaChain[0].crlChecked, 1);
      } else {
        const ovidex::VerifyResult r =
            VerifyOn(&ovidex::VerifySignatureRequest, stamped, signedData);
        EXPECT_EQ(r.code, VerifyCode::Valid) << "the signature's own state stays";
        EXPECT_EQ(r.timeStampFault,
                  c.voids ? u"Time-stamp invalid: TSA certificate: Certificate revoked" : u"");
        EXPECT_EQ(r.timeStampTime.empty(), c.voids);
        EXPECT_EQ(r.tsaChain[0].revoked, 1);
        EXPECT_EQ(r.crlStatus, -1) << "the signer's own CRL row";
      }
    }
  }
}

namespace {

std::string BcPath(const std::string& name) { return FixturePath("bc-timestamps/" + name); }

// An authority's key usage, where its certificate has one, must let its key
// sign, as for a signer. Tokens by BouncyCastle, which signs with any key
// usage; `openssl ts -verify` refuses the authorities whose key usage
// allows no signature ("unsuitable certificate purpose"), and so do the
// document time-stamp (both signature checks) and a signature's time-stamp
// attribute. Every authority's extended key usage is critical timeStamping.
TEST(TimeStampAuthority, KeyUsageMustAllowSigningOnBothPaths) {
  struct Case {
    const char* name;
    bool trusted;
  };
  const Bytes data = testpki::ReadFile(TimeStampPath("doc.bin"));
  const Bytes signedData = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const std::u16string notForUsage = u"Certificate not valid for this usage";
  for (const Case& c :
       {Case{"sign", true}, Case{"nonrep", true}, Case{"encipher", false}, Case{"agree", false}}) {
    SCOPED_TRACE(c.name);
    const std::string token = BcPath("ku-" + std::string(c.name) + ".tst");
    EXPECT_EQ(OpenSslAccepts(token, TimeStampPath("doc.bin")), c.trusted);
    for (const Path path : {&ovidex::VerifyDocTimeStamp, &ovidex::VerifyDocTimeStampToken}) {
      const ovidex::VerifyResult r = VerifyOn(path, Padded(testpki::ReadFile(token)), data);
      EXPECT_EQ(r.code, c.trusted ? VerifyCode::Valid : VerifyCode::NotJudged) << Utf8(r.reason);
      EXPECT_EQ(r.trust, c.trusted ? 0 : -1);
      EXPECT_EQ(r.reason, c.trusted ? u"" : notForUsage);
    }
    const ovidex::VerifyResult r = VerifyOn(
        &ovidex::VerifySignatureRequest,
        testpki::ReadFile(BcPath("ku-" + std::string(c.name) + "-stamped.p7s")), signedData);
    EXPECT_EQ(r.code, VerifyCode::Valid) << "the signature's own state stays";
    EXPECT_EQ(r.timeStampFault, c.trusted ? u"" : u"Time-stamp not checked: " + notForUsage);
    EXPECT_EQ(r.timeStampTime.empty(), !c.trusted);
  }
}

// The last signature of a PDF: the bytes of its /ByteRange and its /Contents.
struct PdfSignature {
  Bytes signedData;
  Bytes contents;
};

PdfSignature LastSignatureOf(const std::string& file) {
  const Bytes pdf = testpki::ReadFile(file);
  const std::string text(pdf.begin(), pdf.end());
  const std::size_t at = text.rfind("/ByteRange");
  EXPECT_NE(at, std::string::npos);
  std::size_t range[4] = {};
  const std::string numbers = text.substr(text.find('[', at) + 1);
  std::istringstream in(numbers);
  for (std::size_t& value : range) in >> value;
  EXPECT_TRUE(in && range[0] + range[1] < range[2] && range[2] + range[3] <= pdf.size());
  PdfSignature signature;
  signature.signedData.assign(pdf.begin() + range[0], pdf.begin() + range[0] + range[1]);
  signature.signedData.insert(signature.signedData.end(), pdf.begin() + range[2],
                              pdf.begin() + range[2] + range[3]);
  // /Contents is the hex string between the two parts: <...>.
  for (std::size_t i = range[0] + range[1] + 1; i + 2 < range[2]; i += 2)
    signature.contents.push_back(
        static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return signature;
}

// A document time-stamp that PDFBox stored as BouncyCastle wrote its token:
// BER, the outer SEQUENCE of indefinite length. Intact, and with one byte of
// the signed range altered, both signature checks agree with `openssl ts
// -verify` of the token over the range.
TEST(DocTimeStamp, BerTokenStoredByPdfboxIsJudgedAsTheOracleJudgesIt) {
  const PdfSignature stamp = LastSignatureOf(BcPath("pdfbox-doc-ts.pdf"));
  ASSERT_GE(stamp.contents.size(), 2u);
  ASSERT_EQ(stamp.contents[1], 0x80) << "an indefinite length";
  const std::string folder = testpki::MakeTempDir();
  testpki::WriteFile(folder + "/token.ber", stamp.contents);
  for (const bool altered : {false, true}) {
    SCOPED_TRACE(altered ? "altered" : "intact");
    Bytes range = stamp.signedData;
    if (altered) range[range.size() / 3] ^= 0x01;
    testpki::WriteFile(folder + "/range.bin", range);
    EXPECT_EQ(OpenSslAccepts(folder + "/token.ber", folder + "/range.bin"), !altered);
    for (const Path path : {&ovidex::VerifyDocTimeStamp, &ovidex::VerifyDocTimeStampToken}) {
      const ovidex::VerifyResult r = VerifyOn(path, stamp.contents, range);
      EXPECT_EQ(r.code, altered ? VerifyCode::Invalid : VerifyCode::Valid) << Utf8(r.reason);
      EXPECT_EQ(r.integrity, altered ? 0 : 1);
      EXPECT_EQ(r.reason, altered ? u"messageImprint mismatch (document modified)" : u"");
      EXPECT_EQ(r.hashAlgorithm, u"SHA-256");
      EXPECT_EQ(r.signerName, u"Ovidex Test TSA");
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
