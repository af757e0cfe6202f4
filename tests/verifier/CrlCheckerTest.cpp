// Revocation checks against a CRL server on the loopback interface, the
// disk cache and the download rules.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "TestPki.h"
#include "support/LoopbackHttpServer.h"
#include "verifier/CertificateStores.h"
#include "verifier/CrlChecker.h"
#include "verifier/CrlDownload.h"

namespace {

using ovidex::CertList;
using testpki::Bytes;
using testsupport::LoopbackHttpServer;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string AsBody(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(CrlCacheName, UrlsBecomePlainFileNamesInsideTheFolder) {
  struct Case {
    const char* url;
    const char* name;
  };
  for (const Case& c :
       {Case{"http://h/ca.crl", "h_ca.crl"},
        Case{"https://a.b:8080/c?d=e&f#g", "a.b_8080_c_d_e_f_g"}, Case{"x:/y*z", "x__y_z"},
        Case{"ab", "ab"}, Case{"http://host/a...", "host_a"},
        Case{"http://host/a.. .", "host_a.._"}, Case{"http://../../etc/passwd", ".._.._etc_passwd"},
        Case{"http://..", ""}, Case{"http://h/%2e%2e@\\\"<>|;+ ", "h__2e_2e_________"}}) {
    EXPECT_EQ(ovidex::ReadableCacheName(c.url), c.name) << c.url;
  }
  EXPECT_EQ(ovidex::ReadableCacheName("http://" + std::string(300, 'a')).size(), 150u);
}

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[32];
  EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_sha256(), nullptr);
  return testpki::Hex(Bytes(digest, digest + sizeof digest));
}

// URLs that differ only in replaced characters, or only after the readable
// part's 150 characters, each get a file of their own.
TEST(CrlCacheName, EveryUrlHasAFileOfItsOwn) {
  const std::string stem = "http://crl.example/" + std::string(160, 'p');
  const std::string urls[] = {stem + "/a.crl", stem + "/b.crl", "http://h/a?b", "http://h/a&b",
                              "https://h/a?b"};
  std::set<std::string> names;
  for (const std::string& url : urls) {
    const std::string name = ovidex::MakeCrlCacheName(url);
    EXPECT_EQ(name, ovidex::ReadableCacheName(url) + "_" + Lower(Sha256Hex(url).substr(0, 32)));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(urls));
  EXPECT_EQ(ovidex::GetCrlCachePath("/cache", "http://.."),
            "/cache/unknown_" + Lower(Sha256Hex("http://..").substr(0, 32)) + ".crl");
  EXPECT_EQ(ovidex::GetCrlCachePath("", "http://h/ca.crl"), "");
}

class CrlServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A port of an earlier test's server may come back: its failures do not count.
    ovidex::ForgetFailedCrlUrls();
    cacheFolder = testpki::MakeTempDir() + "/crl";
    leaf = MakeLeaf({server.url("/ca.crl")});
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(cacheFolder).parent_path(), ignored);
  }

  testpki::X509Ptr MakeLeaf(const std::vector<std::string>& urls) {
    testpki::CertProfile profile = testpki::CertProfile::Leaf("Leaf");
    profile.crlUrls = urls;
    return testpki::MakeCert(profile, leafKey.get(), ca.get(), caKey.get());
  }
  testpki::X509CrlPtr Crl(bool listLeaf, long nextUpdate = 86400, EVP_PKEY* key = nullptr) {
    testpki::CrlProfile profile;
    if (listLeaf) profile.revoked.push_back(leaf.get());
    profile.nextUpdateOffset = nextUpdate;
    return testpki::MakeCrl(profile, ca.get(), key ? key : caKey.get());
  }
  void Serve(const std::string& path, X509_CRL* crl) {
    server.set(path, {200, AsBody(testpki::Der(crl))});
  }

  bool Check(std::u16string& reason, Bytes* crlOut = nullptr,
             const ovidex::CrlStore* crls = nullptr, X509* subject = nullptr) {
    return ovidex::CheckCertRevocation(crls, subject ? subject : leaf.get(), ca.get(), cacheFolder,
                                       reason, crlOut);
  }
  std::string CachePath(const std::string& path = "/ca.crl") const {
    return ovidex::GetCrlCachePath(cacheFolder, server.url(path));
  }

  LoopbackHttpServer server;
  std::string cacheFolder;
  testpki::KeyPtr caKey = testpki::NewP256Key();
  testpki::X509Ptr ca =
      testpki::MakeCert(testpki::CertProfile::Ca("Loopback CA"), caKey.get(), nullptr, nullptr);
  testpki::KeyPtr leafKey = testpki::NewP256Key();
  testpki::X509Ptr leaf;
};

TEST_F(CrlServer, RevocationAgreesWithOpenSslVerifyAndIsCached) {
  const std::string dir = std::filesystem::path(cacheFolder).parent_path();
  const std::string caPem = testpki::WritePem(dir + "/ca.pem", ca.get());
  const std::string leafPem = testpki::WritePem(dir + "/leaf.pem", leaf.get());
  int hits = 0;
  for (bool listed : {true, false}) {
    std::filesystem::remove_all(cacheFolder);
    const testpki::X509CrlPtr crl = Crl(listed);
    Serve("/ca.crl", crl.get());
    std::u16string reason;
    Bytes crlOut;
    EXPECT_EQ(Check(reason, &crlOut), !listed);
    EXPECT_EQ(Utf8(reason), listed ? "Certificate revoked" : "");
    EXPECT_EQ(crlOut, testpki::Der(crl.get()));
    EXPECT_EQ(testpki::ReadFile(CachePath()), testpki::Der(crl.get()));
    EXPECT_EQ(Check(reason), !listed);
    EXPECT_EQ(server.hits("/ca.crl"), ++hits) << "a current cached CRL spares the download";

    const std::string crlPem = testpki::WritePem(dir + "/ca.crl.pem", crl.get());
    EXPECT_EQ(testpki::Run("openssl verify -crl_check -CAfile " + caPem + " -CRLfile " + crlPem +
                           " " + leafPem) == 0,
              !listed);
  }
  EXPECT_EQ(server.lastUserAgent(), "Ovidex/1.0 CRL Fetcher");
}

TEST_F(CrlServer, StaleOrForeignCacheFilesAreFetchedAgain) {
  const testpki::KeyPtr otherKey = testpki::NewP256Key();
  const testpki::X509CrlPtr fresh = Crl(false);
  Serve("/ca.crl", fresh.get());
  std::filesystem::create_directories(cacheFolder);
  int expectedHits = 0;
  for (const testpki::X509CrlPtr& cached : {Crl(true, -60), Crl(true, 86400, otherKey.get())}) {
    testpki::WriteFile(CachePath(), testpki::Der(cached.get()));
    std::u16string reason;
    EXPECT_TRUE(Check(reason));
    EXPECT_EQ(server.hits("/ca.crl"), ++expectedHits);
    EXPECT_EQ(testpki::ReadFile(CachePath()), testpki::Der(fresh.get()))
        << "the cache file is replaced";
  }
}

// A served CRL that does not verify with the issuer's key (here listing the
// certificate) decides nothing and is not cached: the certificate is left
// unchecked, the forgery named as the reason, until a genuine CRL clears it.
TEST_F(CrlServer, DownloadedCrlWithAForeignSignatureIsIgnoredAndNotCached) {
  const testpki::KeyPtr otherKey = testpki::NewP256Key();
  const testpki::X509CrlPtr forged = Crl(true, 86400, otherKey.get());
  Serve("/ca.crl", forged.get());
  std::u16string reason;
  EXPECT_TRUE(Check(reason));
  EXPECT_EQ(Utf8(reason), "");
  EXPECT_FALSE(std::filesystem::exists(CachePath()));
  ovidex::ForgetFailedCrlUrls();
  const ovidex::CertRevocation unchecked =
      ovidex::CheckRevocationOf(nullptr, leaf.get(), ca.get(), cacheFolder);
  EXPECT_EQ(unchecked.state, ovidex::CertRevocation::State::Unchecked);
  EXPECT_EQ(Utf8(unchecked.reason), "CRL signature invalid");
  EXPECT_TRUE(unchecked.crl.empty());
  Serve("/ca.crl", Crl(false).get());
  EXPECT_EQ(ovidex::CheckRevocationOf(nullptr, leaf.get(), ca.get(), cacheFolder).state,
            ovidex::CertRevocation::State::Clear);

  // The oracle refuses the forged CRL and accepts a genuine one.
  const std::string dir = std::filesystem::path(cacheFolder).parent_path();
  const std::string caPem = testpki::WritePem(dir + "/ca.pem", ca.get());
  const auto oracleAccepts = [&](X509_CRL* crl) {
    return testpki::Run("openssl crl -noout -verify -CAfile " + caPem + " -in " +
                        testpki::WritePem(dir + "/oracle.pem", crl) +
                        " 2>&1 | grep -q 'verify OK'") == 0;
  };
  EXPECT_FALSE(oracleAccepts(forged.get()));
  EXPECT_TRUE(oracleAccepts(Crl(false).get()));
}

TEST_F(CrlServer, FailedUrlsFallThroughToTheNextUrlOfThePoint) {
  leaf = MakeLeaf({server.url("/missing.crl"), server.url("/empty.crl"), "ldap://127.0.0.1/cn=ca",
                   server.url("/stale.crl"), server.url("/ca.crl"), server.url("/unused.crl")});
  server.set("/empty.crl", {200, ""});
  Serve("/stale.crl", Crl(false, -60).get());  // past its next update: says nothing of today
  Serve("/ca.crl", Crl(true).get());
  std::u16string reason;
  EXPECT_FALSE(Check(reason));
  EXPECT_EQ(Utf8(reason), "Certificate revoked");
  for (const char* path : {"/missing.crl", "/empty.crl", "/stale.crl", "/ca.crl"})
    EXPECT_EQ(server.hits(path), 1) << path;
  EXPECT_EQ(server.hits("/unused.crl"), 0);
}

TEST_F(CrlServer, DownloadedCrlThatListsTheCertificateRevokesWhateverItsDates) {
  const testpki::X509CrlPtr stale = Crl(true, -60);
  Serve("/ca.crl", stale.get());
  std::u16string reason;
  Bytes crlOut;
  EXPECT_FALSE(Check(reason, &crlOut));
  EXPECT_EQ(Utf8(reason), "Certificate revoked");
  EXPECT_EQ(crlOut, testpki::Der(stale.get()));
  EXPECT_FALSE(std::filesystem::exists(CachePath())) << "a stale CRL is not cached";
  EXPECT_FALSE(ovidex::FetchCrlForCertificate(leaf.get(), ca.get(), cacheFolder, crlOut));
}

// A listing in a carried CRL decides at once. A carried CRL that clears the
// certificate never spares the distribution point, whose newer CRL may list
// it; when the point gives nothing, the carried CRL is the one shown.
TEST_F(CrlServer, CarriedCrlsRevokeButNeverSpareTheDistributionPoint) {
  const testpki::X509CrlPtr served = Crl(true);
  Serve("/ca.crl", served.get());
  std::u16string reason;
  Bytes crlOut;
  ovidex::CrlStore listing;
  listing.Add(Crl(true).get());
  EXPECT_FALSE(Check(reason, &crlOut, &listing));
  EXPECT_EQ(Utf8(reason), "Certificate revoked (embedded CRL)");
  EXPECT_EQ(server.hits("/ca.crl"), 0);

  ovidex::CrlStore clearing;
  const testpki::X509CrlPtr older = Crl(false);
  clearing.Add(older.get());
  EXPECT_FALSE(Check(reason, &crlOut, &clearing));
  EXPECT_EQ(Utf8(reason), "Certificate revoked");
  EXPECT_EQ(crlOut, testpki::Der(served.get()));
  EXPECT_EQ(server.hits("/ca.crl"), 1);

  std::filesystem::remove_all(cacheFolder);
  server.set("/ca.crl", {404, ""});
  EXPECT_TRUE(Check(reason, &crlOut, &clearing));
  EXPECT_EQ(crlOut, testpki::Der(older.get()));
}

// CRLs of the issuer whose scope does not take in the certificate prove
// nothing, whether they list it or not: the full CRL of the distribution
// point decides. A CRL without a next update is in scope but never current:
// its listing revokes, its silence clears nothing. `openssl verify
// -crl_check -extended_crl` finds no usable CRL in the out-of-scope ones.
TEST_F(CrlServer, CrlsOutOfTheCertificatesScopeProveNothing) {
  const std::string own = server.url("/ca.crl");
  const auto scoped = [](testpki::CrlScope scope) {
    testpki::CrlProfile profile;
    profile.scope = std::move(scope);
    return profile;
  };
  testpki::CrlProfile delta, unknownCritical, noNextUpdate;
  delta.delta = true;
  unknownCritical.unknownCritical = true;
  noNextUpdate.nextUpdateOffset.reset();
  testpki::CertProfile subCaProfile = testpki::CertProfile::Ca("Sub CA");
  subCaProfile.crlUrls = {own};
  const testpki::KeyPtr subCaKey = testpki::NewP256Key();
  const testpki::X509Ptr subCa =
      testpki::MakeCert(subCaProfile, subCaKey.get(), ca.get(), caKey.get());
  struct Case {
    const char* name;
    testpki::CrlProfile profile;
    X509* subject;
    bool inScope;
    const char* oracleOptions;
  };
  const char* const extended = "-crl_check -extended_crl";
  const Case cases[] = {
      {"another partition", scoped({{server.url("/other.crl")}}), leaf.get(), false, extended},
      {"CA certificates only", scoped({{}, false, true}), leaf.get(), false, extended},
      {"user certificates only", scoped({{own}, true}), subCa.get(), false, extended},
      {"some reasons only", scoped({{own}, false, false, true}), leaf.get(), false, extended},
      {"unknown critical extension", unknownCritical, leaf.get(), false, extended},
      {"delta", delta, leaf.get(), false, extended},
      {"no next update", noNextUpdate, leaf.get(), true, nullptr},
  };
  const std::string dir = std::filesystem::path(cacheFolder).parent_path();
  const std::string caPem = testpki::WritePem(dir + "/ca.pem", ca.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto crlListing = [&](bool listed) {
      testpki::CrlProfile profile = c.profile;
      if (listed) profile.revoked = {c.subject};
      return testpki::MakeCrl(profile, ca.get(), caKey.get());
    };
    for (bool carriedLists : {false, true}) {
      std::filesystem::remove_all(cacheFolder);
      // The point's full CRL lists the subject exactly when the carried one does not.
      testpki::CrlProfile full;
      if (!carriedLists) full.revoked = {c.subject};
      Serve("/ca.crl", testpki::MakeCrl(full, ca.get(), caKey.get()).get());
      ovidex::CrlStore carried;
      const testpki::X509CrlPtr crl = crlListing(carriedLists);
      carried.Add(crl.get());
      std::u16string reason;
      const bool revokedByCarried = carriedLists && c.inScope;
      EXPECT_EQ(Check(reason, nullptr, &carried, c.subject), carriedLists && !revokedByCarried)
          << (carriedLists ? "carried CRL lists it" : "carried CRL is silent");
      if (!carriedLists) {
        EXPECT_EQ(Utf8(reason), "Certificate revoked");
      }
      if (revokedByCarried) {
        EXPECT_EQ(Utf8(reason), "Certificate revoked (embedded CRL)");
      }
    }
    if (c.oracleOptions) {
      const std::string subjectPem = testpki::WritePem(dir + "/subject.pem", c.subject);
      const std::string crlPem = testpki::WritePem(dir + "/scope.crl.pem", crlListing(false).get());
      EXPECT_NE(testpki::Run(std::string("openssl verify ") + c.oracleOptions + " -CAfile " +
                             caPem + " -CRLfile " + crlPem + " " + subjectPem),
                0);
    }
  }
}

// Two partitions whose URLs agree on their first 160 characters: each keeps
// its own cache file, and a CRL in the other's file answers nothing for it.
TEST_F(CrlServer, PartitionsWhoseUrlsShareTheirStartKeepTheirOwnCrls) {
  const std::string stem = "/" + std::string(160, 'p');
  const std::string urlA = server.url(stem + "/a.crl");
  const std::string urlB = server.url(stem + "/b.crl");
  ASSERT_EQ(ovidex::ReadableCacheName(urlA), ovidex::ReadableCacheName(urlB));
  const testpki::X509Ptr leafB = MakeLeaf({urlB});
  leaf = MakeLeaf({urlA});
  testpki::CrlProfile partitionA({leaf.get()});
  partitionA.scope = testpki::CrlScope{{urlA}};
  testpki::CrlProfile partitionB;
  partitionB.scope = testpki::CrlScope{{urlB}};
  Serve(stem + "/a.crl", testpki::MakeCrl(partitionA, ca.get(), caKey.get()).get());
  Serve(stem + "/b.crl", testpki::MakeCrl(partitionB, ca.get(), caKey.get()).get());

  std::u16string reason;
  EXPECT_TRUE(Check(reason, nullptr, nullptr, leafB.get()));
  EXPECT_FALSE(Check(reason));
  EXPECT_EQ(Utf8(reason), "Certificate revoked");
  EXPECT_EQ(server.hits(stem + "/a.crl"), 1);

  const std::string pathA = ovidex::GetCrlCachePath(cacheFolder, urlA);
  const std::string pathB = ovidex::GetCrlCachePath(cacheFolder, urlB);
  ASSERT_NE(ovidex::LoadCachedCrl(pathB, ca.get(), urlB), nullptr);
  std::filesystem::copy_file(pathB, pathA, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(ovidex::LoadCachedCrl(pathA, ca.get(), urlA), nullptr);
  EXPECT_FALSE(Check(reason));
  EXPECT_EQ(server.hits(stem + "/a.crl"), 2) << "fetched again";
}

// CRLs that another key than the CA's signs: an indirect CRL of a separate
// CRL signer (the point names it as cRLIssuer, the entries name their
// certificate issuer) and a CRL under the CA's new key after a rollover (same
// name, certified by the same root); and the CA's own CRL marked indirect,
// whose entries before any certificate issuer are the CA's. With the
// signer's certificate at hand, chaining to the subject's root with cRLSign,
// each decides as `openssl verify -crl_check -extended_crl` does, whether
// carried or served; without it, or without cRLSign, nothing is decided (and
// a point naming a separate CRL issuer is not asked). A CRL that names the
// CA's own key and does not verify with it stays a bad signature.
TEST_F(CrlServer, CrlsOfAnotherSignerCountOnlyWithItsCertificateAtHand) {
  const std::string dir = std::filesystem::path(cacheFolder).parent_path();
  const testpki::X509Ptr root = testpki::LoadCert(testpki::FixturePath("pki/root.crt"));
  const testpki::KeyPtr rootKey = testpki::LoadKey(testpki::FixturePath("pki/root.key"));
  const testpki::KeyPtr newKey = testpki::NewP256Key();
  const testpki::X509Ptr oldCa = testpki::MakeCert(testpki::CertProfile::Ca("Issuing CA"),
                                                   caKey.get(), root.get(), rootKey.get());
  const testpki::X509Ptr newCa = testpki::MakeCert(testpki::CertProfile::Ca("Issuing CA"),
                                                   newKey.get(), root.get(), rootKey.get());
  const auto signerWith = [&](const char* name, const char* keyUsage, EVP_PKEY* key) {
    testpki::CertProfile profile = testpki::CertProfile::Leaf(name);
    profile.keyUsage = keyUsage;
    return testpki::MakeCert(profile, key, oldCa.get(), caKey.get());
  };
  const testpki::KeyPtr signerKey = testpki::NewP256Key();
  const testpki::X509Ptr crlSigner = signerWith("CRL Signer", "critical,cRLSign", signerKey.get());
  const testpki::X509Ptr noCrlSign =
      signerWith("Not a CRL Signer", "critical,digitalSignature", signerKey.get());

  const auto leafFor = [&](const char* path, X509* separateIssuer) {
    testpki::CertProfile profile = testpki::CertProfile::Leaf("Leaf");
    profile.crlUrls = {server.url(path)};
    profile.crlIssuer = separateIssuer;
    return testpki::MakeCert(profile, leafKey.get(), oldCa.get(), caKey.get());
  };
  struct Case {
    const char* name;
    testpki::X509Ptr subject;
    X509* crlIssuer;  // whose name the CRL bears
    EVP_PKEY* crlKey;
    X509* signerCert;  // the signer's certificate that may be at hand
    bool indirect;
    X509* entryIssuer;
    const char* path;
    bool decides;  // with the signer's certificate at hand
  };
  const Case cases[] = {
      {"rolled CA key", leafFor("/ca.crl", nullptr), oldCa.get(), newKey.get(), newCa.get(), false,
       nullptr, "/ca.crl", true},
      {"separate CRL signer", leafFor("/indirect.crl", crlSigner.get()), crlSigner.get(),
       signerKey.get(), crlSigner.get(), true, oldCa.get(), "/indirect.crl", true},
      {"CRL signer without cRLSign", leafFor("/indirect.crl", noCrlSign.get()), noCrlSign.get(),
       signerKey.get(), noCrlSign.get(), true, oldCa.get(), "/indirect.crl", false},
      {"CA's own key, indirect", leafFor("/ca.crl", nullptr), oldCa.get(), caKey.get(), oldCa.get(),
       true, nullptr, "/ca.crl", true},
  };
  const std::string rootPem = testpki::WritePem(dir + "/root.pem", root.get());
  const testpki::KeyPtr lookalikeKey = testpki::NewP256Key();
  for (const Case& c : cases) {
    const std::string untrusted = testpki::WritePem(dir + "/untrusted.pem", c.signerCert);
    testpki::Run("cat " + testpki::WritePem(dir + "/old.pem", oldCa.get()) + " >> " + untrusted);
    for (bool listed : {false, true}) {
      testpki::CrlProfile profile;
      if (listed) profile.revoked = {c.subject.get()};
      profile.authorityKeyOf = c.signerCert;
      if (c.indirect) profile.scope = testpki::CrlScope{{}, false, false, false, true};
      profile.entryIssuer = c.entryIssuer;
      // Parsed again as a signature's CRL is, which reads each entry's issuer.
      const Bytes der = testpki::Der(testpki::MakeCrl(profile, c.crlIssuer, c.crlKey).get());
      const unsigned char* p = der.data();
      const testpki::X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
      const std::string subjectPem = testpki::WritePem(dir + "/subject.pem", c.subject.get());
      const std::string crlPem = testpki::WritePem(dir + "/other.crl.pem", crl.get());
      const char* oracleSays = !c.decides ? "error" : listed ? "certificate revoked" : ": OK";
      EXPECT_EQ(testpki::Run("openssl verify -crl_check -extended_crl -CAfile " + rootPem +
                             " -untrusted " + untrusted + " -CRLfile " + crlPem + " " + subjectPem +
                             " 2>&1 | grep -q '" + oracleSays + "'"),
                0)
          << c.name << ": the oracle says " << oracleSays;

      // Look-alikes of the CRL's signer (its name, other keys) ahead of it,
      // more than the check tries of one name: the key the CRL names still
      // finds the signer.
      const CertList atHand = [&] {
        CertList certs;
        certs.push_back(ovidex::UpRef(oldCa.get()));
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(c.signerCert), NID_commonName, name,
                                  sizeof name);
        for (int i = 0; i < 8; ++i)
          certs.push_back(testpki::MakeCert(testpki::CertProfile::Ca(name), lookalikeKey.get(),
                                            nullptr, nullptr));
        certs.push_back(ovidex::UpRef(c.signerCert));
        return certs;
      }();
      const ovidex::CrlSigners withSigner{&atHand, nullptr, root.get()};
      const CertList onlyCa = [&] {
        CertList certs;
        certs.push_back(ovidex::UpRef(oldCa.get()));
        return certs;
      }();
      const ovidex::CrlSigners withoutSigner{&onlyCa, nullptr, root.get()};
      for (bool carried : {false, true}) {
        for (const ovidex::CrlSigners* signers : {&withSigner, &withoutSigner}) {
          const bool atHandSigner = signers == &withSigner || c.signerCert == oldCa.get();
          SCOPED_TRACE(std::string(c.name) + (listed ? ", listed" : ", not listed") +
                       (carried ? ", carried" : ", served") +
                       (atHandSigner ? ", signer at hand" : ", signer unknown"));
          std::filesystem::remove_all(cacheFolder);
          ovidex::ForgetFailedCrlUrls();
          server.set(c.path, {404, ""});
          if (!carried) Serve(c.path, crl.get());
          ovidex::CrlStore crls;
          if (carried) crls.Add(crl.get());
          const int hitsBefore = server.hits(c.path);
          std::u16string reason;
          const bool revoked = listed && c.decides && atHandSigner;
          EXPECT_EQ(ovidex::CheckCertRevocation(&crls, c.subject.get(), oldCa.get(), cacheFolder,
                                                reason, nullptr, nullptr, signers),
                    !revoked);
          EXPECT_EQ(Utf8(reason), !revoked  ? ""
                                  : carried ? "Certificate revoked (embedded CRL)"
                                            : "Certificate revoked");
          if (!carried && !revoked) {
            EXPECT_EQ(
                std::filesystem::exists(ovidex::GetCrlCachePath(cacheFolder, server.url(c.path))),
                c.decides && atHandSigner)
                << "a current CRL whose signer is vouched for is cached";
          }
          if (revoked || carried) continue;
          // A point that names a separate CRL issuer is asked only when the
          // signature may vouch for it.
          std::u16string unused;
          std::filesystem::remove_all(cacheFolder + "-unvouched");
          EXPECT_TRUE(ovidex::CheckCertRevocation(nullptr, c.subject.get(), oldCa.get(),
                                                  cacheFolder + "-unvouched", unused, nullptr));
          EXPECT_EQ(server.hits(c.path) - hitsBefore, c.crlIssuer == oldCa.get() ? 2 : 1);
        }
      }
    }
  }

  // The new key's certificate in the user's "CA" folder serves as well.
  {
    const std::string caFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Norvale/Ovidex/CA";
    std::filesystem::create_directories(caFolder);
    testpki::WritePem(caFolder + "/new-ca.pem", newCa.get());
    const ovidex::CertificateStores stores = ovidex::CertificateStores::Open();
    CertList carriedOnlyCa;
    carriedOnlyCa.push_back(ovidex::UpRef(oldCa.get()));
    const ovidex::CrlSigners signers{&carriedOnlyCa, &stores, root.get()};
    testpki::CrlProfile listing({cases[0].subject.get()});
    listing.authorityKeyOf = newCa.get();
    std::filesystem::remove_all(cacheFolder);
    Serve("/ca.crl", testpki::MakeCrl(listing, oldCa.get(), newKey.get()).get());
    std::u16string reason;
    EXPECT_FALSE(ovidex::CheckCertRevocation(nullptr, cases[0].subject.get(), oldCa.get(),
                                             cacheFolder, reason, nullptr, nullptr, &signers));
    EXPECT_EQ(Utf8(reason), "Certificate revoked");
    std::filesystem::remove_all(caFolder);
  }

  // The control: a CRL that names the CA's own key but another key signed.
  testpki::CrlProfile forged;
  forged.authorityKeyOf = oldCa.get();
  const testpki::X509CrlPtr forgedCrl = testpki::MakeCrl(forged, oldCa.get(), newKey.get());
  std::filesystem::remove_all(cacheFolder);
  Serve("/ca.crl", forgedCrl.get());
  CertList atHand;
  atHand.push_back(ovidex::UpRef(newCa.get()));
  const ovidex::CrlSigners signers{&atHand, nullptr, root.get()};
  const ovidex::CertRevocation found = ovidex::CheckRevocationOf(
      nullptr, cases[0].subject.get(), oldCa.get(), cacheFolder, nullptr, &signers);
  EXPECT_EQ(found.state, ovidex::CertRevocation::State::Unchecked) << "it decides nothing";
  EXPECT_EQ(Utf8(found.reason), "CRL signature invalid");
  EXPECT_NE(
      testpki::Run("openssl verify -crl_check -extended_crl -CAfile " + rootPem + " -untrusted " +
                   testpki::WritePem(dir + "/new.pem", newCa.get()) + " -CRLfile " +
                   testpki::WritePem(dir + "/forged.crl.pem", forgedCrl.get()) + " " +
                   testpki::WritePem(dir + "/subject.pem", cases[0].subject.get())),
      0);
}

// A CA that rolled its key has been certified for the new key more than
// once: older certifications have expired, and another root has
// cross-certified it. The signature carries 4 to 10 of them ahead of the
// current one and the CRL that the new key signed: the CRL still revokes,
// as `openssl verify -crl_check -extended_crl` finds, since certificates
// of one key are tried as one.
TEST_F(CrlServer, CarriedCrlBehindRecertificationsOfARolledKeyRevokes) {
  const std::string dir = std::filesystem::path(cacheFolder).parent_path();
  const testpki::X509Ptr root = testpki::LoadCert(testpki::FixturePath("pki/root.crt"));
  const testpki::KeyPtr rootKey = testpki::LoadKey(testpki::FixturePath("pki/root.key"));
  const testpki::KeyPtr bridgeKey = testpki::NewP256Key();
  const testpki::X509Ptr bridge =
      testpki::MakeCert(testpki::CertProfile::Ca("Bridge Root"), bridgeKey.get(), nullptr, nullptr);
  const testpki::KeyPtr newKey = testpki::NewP256Key();
  const testpki::X509Ptr oldCa = testpki::MakeCert(testpki::CertProfile::Ca("Rolled CA"),
                                                   caKey.get(), root.get(), rootKey.get());
  const testpki::X509Ptr newCa = testpki::MakeCert(testpki::CertProfile::Ca("Rolled CA"),
                                                   newKey.get(), root.get(), rootKey.get());
  testpki::CertProfile expiredProfile = testpki::CertProfile::Ca("Rolled CA");
  expiredProfile.validFromOffset = -3 * 86400;
  expiredProfile.validToOffset = -86400;
  testpki::CertProfile leafProfile = testpki::CertProfile::Leaf("Leaf");
  const testpki::X509Ptr subject =
      testpki::MakeCert(leafProfile, leafKey.get(), oldCa.get(), caKey.get());
  testpki::CrlProfile listing({subject.get()});
  listing.authorityKeyOf = newCa.get();
  const testpki::X509CrlPtr crl = testpki::MakeCrl(listing, oldCa.get(), newKey.get());
  const std::string rootPem = testpki::WritePem(dir + "/root.pem", root.get());
  const std::string crlPem = testpki::WritePem(dir + "/rolled.crl.pem", crl.get());
  const std::string subjectPem = testpki::WritePem(dir + "/subject.pem", subject.get());

  for (int recertifications : {4, 5, 7, 10}) {
    SCOPED_TRACE(std::to_string(recertifications) + " re-certifications ahead");
    CertList atHand;
    atHand.push_back(ovidex::UpRef(oldCa.get()));
    for (int i = 0; i < recertifications; ++i)
      atHand.push_back(
          i % 2 == 0 ? testpki::MakeCert(expiredProfile, newKey.get(), root.get(), rootKey.get())
                     : testpki::MakeCert(testpki::CertProfile::Ca("Rolled CA"), newKey.get(),
                                         bridge.get(), bridgeKey.get()));
    atHand.push_back(ovidex::UpRef(newCa.get()));
    const std::string untrusted = dir + "/untrusted.pem";
    std::filesystem::remove(untrusted);
    for (const auto& cert : atHand)
      testpki::Run("cat " + testpki::WritePem(dir + "/one.pem", cert.get()) + " >> " + untrusted);
    EXPECT_EQ(testpki::Run("openssl verify -crl_check -extended_crl -CAfile " + rootPem +
                           " -untrusted " + untrusted + " -CRLfile " + crlPem + " " + subjectPem +
                           " 2>&1 | grep -q 'certificate revoked'"),
              0)
        << "the oracle finds the subject revoked";

    const ovidex::CrlSigners signers{&atHand, nullptr, root.get()};
    ovidex::CrlStore crls;
    crls.Add(crl.get());
    std::filesystem::remove_all(cacheFolder);
    std::u16string reason;
    EXPECT_FALSE(ovidex::CheckCertRevocation(&crls, subject.get(), oldCa.get(), cacheFolder, reason,
                                             nullptr, nullptr, &signers));
    EXPECT_EQ(Utf8(reason), "Certificate revoked (embedded CRL)");
  }
}

// A hold may be lifted: it counts only from a CRL that is current, and only
// while no later current CRL of the same scope (a higher CRL number, else a
// later thisUpdate), carried or at the point, clears it by leaving the
// certificate out or listing it as removeFromCRL. An expired CRL that anyone
// may add to a signature does not revoke for good, while one listing the
// certificate for another reason still does. Where both CRLs are current,
// `openssl verify -crl_check` given both agrees.
TEST_F(CrlServer, AHoldCountsWhileNoLaterCrlLiftsIt) {
  enum Listing { kNone, kHold, kRevoked, kRemoved };
  struct CrlOf {
    Listing listing;
    std::optional<long> number;
    long lastUpdate;
    long nextUpdate = 86400;
  };
  struct Case {
    const char* name;
    std::optional<CrlOf> carried, alsoCarried, atPoint;
    const char* reason;  // empty: not revoked
    bool oracle = true;  // OpenSSL takes the CRL with the later thisUpdate, whatever its number
  };
  const char* const embedded = "Certificate revoked (embedded CRL)";
  const Case cases[] = {
      {"expired carried hold", CrlOf{kHold, 5, -86400, -60}, {}, {}, ""},
      {"carried hold, nothing at the point", CrlOf{kHold, 5, -7200}, {}, {}, embedded},
      {"expired carried revocation, point clears",
       CrlOf{kRevoked, 5, -86400, -60},
       {},
       CrlOf{kNone, 6, -3600},
       embedded},
      {"carried hold, later CRL at the point leaves it out",
       CrlOf{kHold, 5, -7200},
       {},
       CrlOf{kNone, 6, -3600},
       ""},
      {"carried hold, later CRL at the point removes it",
       CrlOf{kHold, 5, -7200},
       {},
       CrlOf{kRemoved, 6, -3600},
       ""},
      {"carried hold, older CRL at the point leaves it out",
       CrlOf{kHold, 5, -7200},
       {},
       CrlOf{kNone, 4, -10800},
       embedded},
      {"carried hold, the number decides before the date",
       CrlOf{kHold, 5, -3600},
       {},
       CrlOf{kNone, 4, -1800},
       embedded,
       false},
      {"no numbers: the later thisUpdate lifts",
       CrlOf{kHold, {}, -7200},
       {},
       CrlOf{kNone, {}, -3600},
       ""},
      {"a later carried CRL lifts", CrlOf{kHold, 5, -7200}, CrlOf{kNone, 6, -3600}, {}, ""},
      {"hold at the point", {}, {}, CrlOf{kHold, 6, -3600}, "Certificate revoked"},
      {"expired hold at the point", {}, {}, CrlOf{kHold, 6, -86400, -60}, ""},
  };
  const std::string dir = std::filesystem::path(cacheFolder).parent_path();
  const std::string caPem = testpki::WritePem(dir + "/ca.pem", ca.get());
  const std::string leafPem = testpki::WritePem(dir + "/leaf.pem", leaf.get());
  const auto make = [&](const CrlOf& of) {
    testpki::CrlProfile profile;
    if (of.listing == kHold) profile.onHold = {leaf.get()};
    if (of.listing == kRevoked) profile.revoked = {leaf.get()};
    if (of.listing == kRemoved) profile.removed = {leaf.get()};
    profile.number = of.number;
    profile.lastUpdateOffset = of.lastUpdate;
    profile.nextUpdateOffset = of.nextUpdate;
    return testpki::MakeCrl(profile, ca.get(), caKey.get());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(cacheFolder);
    server.set("/ca.crl", {404, ""});
    ovidex::CrlStore carried;
    std::vector<testpki::X509CrlPtr> all;
    for (const std::optional<CrlOf>* of : {&c.carried, &c.alsoCarried, &c.atPoint}) {
      if (!*of) continue;
      all.push_back(make(**of));
      if (of == &c.atPoint)
        Serve("/ca.crl", all.back().get());
      else
        carried.Add(all.back().get());
    }
    ovidex::ForgetFailedCrlUrls();
    std::u16string reason;
    EXPECT_EQ(Check(reason, nullptr, &carried), std::string(c.reason).empty());
    EXPECT_EQ(Utf8(reason), c.reason);

    bool allCurrent = c.oracle && all.size() > 1;
    for (const std::optional<CrlOf>& of : {c.carried, c.alsoCarried, c.atPoint})
      allCurrent = allCurrent && (!of || of->nextUpdate > 0);
    if (!allCurrent) continue;
    std::string crlFiles;
    for (std::size_t i = 0; i < all.size(); ++i)
      crlFiles += testpki::WritePem(dir + "/crl" + std::to_string(i) + ".pem", all[i].get()) + " ";
    EXPECT_EQ(testpki::Run("cat " + crlFiles + "> " + dir +
                           "/crls.pem; openssl verify -crl_check " + "-CAfile " + caPem +
                           " -CRLfile " + dir + "/crls.pem " + leafPem + " 2>&1 | grep -q '" +
                           (std::string(c.reason).empty() ? ": OK" : "certificate revoked") + "'"),
              0)
        << "the oracle";
  }
}

// A FIFO at a cache file's name would block a plain open for ever: it is
// passed over and the CRL fetched as though the cache had none.
TEST_F(CrlServer, FifoAtTheCacheNameIsPassedOver) {
  Serve("/ca.crl", Crl(true).get());
  std::filesystem::create_directories(cacheFolder);
  ASSERT_EQ(mkfifo(CachePath().c_str(), 0600), 0);
  EXPECT_EQ(ovidex::LoadCachedCrl(CachePath(), ca.get(), server.url("/ca.crl")), nullptr);
  Bytes crlOut;
  EXPECT_TRUE(ovidex::FetchCrlForCertificate(leaf.get(), ca.get(), cacheFolder, crlOut));
  ASSERT_EQ(mkfifo((cacheFolder + "/fifo").c_str(), 0600), 0);
  std::filesystem::rename(cacheFolder + "/fifo", CachePath());
  std::u16string reason;
  EXPECT_FALSE(Check(reason));
  EXPECT_EQ(Utf8(reason), "Certificate revoked");
  EXPECT_EQ(server.hits("/ca.crl"), 2);
}

// Three distribution points that accept the connection and never answer:
// within the one limit of a verification each is asked once, and a second
// verification in the same process asks none of them again (the limit here
// is 3 s in place of 15 s, to keep the test short).
TEST_F(CrlServer, PointsThatNeverAnswerAreAskedOnceWithinTheLimit) {
  const std::vector<std::string> paths = {"/a.crl", "/b.crl", "/c.crl"};
  std::vector<std::string> urls;
  for (const std::string& path : paths) {
    server.set(path, LoopbackHttpServer::Response::Stall());
    urls.push_back(server.url(path));
  }
  testpki::CertProfile profile = testpki::CertProfile::Leaf("Leaf");
  profile.crlUrls = urls;
  leaf = testpki::MakeCert(profile, leafKey.get(), ca.get(), caKey.get());
  ovidex::CrlWaitBudget budget(std::chrono::milliseconds(3000));
  std::u16string reason;
  EXPECT_TRUE(ovidex::CheckCertRevocation(nullptr, leaf.get(), ca.get(), cacheFolder, reason,
                                          nullptr, &budget));
  for (const std::string& path : paths) EXPECT_EQ(server.hits(path), 1) << path;
  EXPECT_FALSE(budget.NextDownload(1)) << "the limit is spent";

  // With the full limit, the second verification would wait 15 s if it asked.
  EXPECT_TRUE(Check(reason));
  for (const std::string& path : paths) EXPECT_EQ(server.hits(path), 1) << path;
  // The cache still answers for a URL that is not asked.
  ASSERT_TRUE(ovidex::SaveCrlToCache(Crl(true).get(), CachePath("/b.crl")));
  EXPECT_FALSE(Check(reason));
  EXPECT_EQ(Utf8(reason), "Certificate revoked");
  for (const std::string& path : paths) EXPECT_EQ(server.hits(path), 1) << path;
}

TEST_F(CrlServer, CertificateWithoutDistributionPoints) {
  leaf = MakeLeaf({});
  std::u16string reason;
  Bytes crlOut;
  EXPECT_TRUE(Check(reason, &crlOut));
  EXPECT_TRUE(crlOut.empty());
  EXPECT_FALSE(ovidex::FetchCrlForCertificate(leaf.get(), ca.get(), cacheFolder, crlOut));
}

TEST_F(CrlServer, FetchObtainsOnlyAVerifiedCurrentCrl) {
  const testpki::X509CrlPtr crl = Crl(true);
  Serve("/ca.crl", crl.get());
  Bytes crlOut;
  EXPECT_TRUE(ovidex::FetchCrlForCertificate(leaf.get(), ca.get(), cacheFolder, crlOut));
  EXPECT_EQ(crlOut, testpki::Der(crl.get()));
  EXPECT_TRUE(ovidex::FetchCrlForCertificate(leaf.get(), ca.get(), cacheFolder, crlOut));
  EXPECT_EQ(server.hits("/ca.crl"), 1);

  std::filesystem::remove(CachePath());
  const testpki::KeyPtr otherKey = testpki::NewP256Key();
  Serve("/ca.crl", Crl(true, 86400, otherKey.get()).get());
  EXPECT_FALSE(ovidex::FetchCrlForCertificate(leaf.get(), ca.get(), cacheFolder, crlOut));
  EXPECT_TRUE(crlOut.empty());
}

TEST(CrlDownload, OnlySuccessfulNonEmptyHttpAnswersCount) {
  LoopbackHttpServer server;
  server.set("/ok", {200, "body"});
  server.set("/not-modified", {304, ""});
  server.set("/empty", {200, ""});
  server.set("/huge", {200, "", "Content-Length: 60000000\r\n", true});
  server.set("/to-file", {302, "", "Location: file:///etc/hostname\r\n"});
  Bytes body;
  EXPECT_TRUE(ovidex::DownloadCrlHttp(server.url("/ok"), body));
  EXPECT_EQ(AsBody(body), "body");
  for (const char* path : {"/missing", "/not-modified", "/empty", "/huge", "/to-file"}) {
    EXPECT_FALSE(ovidex::DownloadCrlHttp(server.url(path), body)) << path;
    EXPECT_TRUE(body.empty());
  }
  for (const char* url :
       {"file:///etc/hostname", "ftp://127.0.0.1/x", "ldap://127.0.0.1/x", "HTTP://127.0.0.1\n/"})
    EXPECT_FALSE(ovidex::DownloadCrlHttp(url, body)) << url;
}

TEST(CrlDownload, StalledServerTimesOut) {
  LoopbackHttpServer server;
  server.set("/stall", LoopbackHttpServer::Response::Stall());
  Bytes body;
  EXPECT_FALSE(ovidex::DownloadCrlHttp(server.url("/stall"), body, {1000, 1000, 15000}));
  EXPECT_EQ(server.hits("/stall"), 1);
}

// A server that sends a trickle, fast enough never to stall, is cut off at
// the overall limit (here 1 s; 15 s by default).
TEST(CrlDownload, TricklingServerIsCutOffAtTheOverallLimit) {
  LoopbackHttpServer server;
  server.set("/trickle", LoopbackHttpServer::Response::Trickle(std::string(40, 'x'), 2, 100));
  Bytes body;
  EXPECT_FALSE(ovidex::DownloadCrlHttp(server.url("/trickle"), body, {1000, 1000, 1000}));
  EXPECT_TRUE(body.empty());
  // The same trickle within a longer limit arrives whole.
  EXPECT_TRUE(ovidex::DownloadCrlHttp(server.url("/trickle"), body, {1000, 1000, 10000}));
  EXPECT_EQ(AsBody(body), std::string(40, 'x'));
}

// Over https the body is taken from a server under the system's roots (the
// test root) and from one under a root in no store alike: the CRL's own
// signature decides, as over http.
TEST(CrlDownload, HttpsBodyIsTakenWhoeverCertifiedTheServer) {
  const std::string dir = testpki::MakeTempDir();
  testpki::WriteFile(dir + "/ca.crl", {'C', 'R', 'L'});
  const testpki::X509Ptr root = testpki::LoadCert(testpki::FixturePath("pki/root.crt"));
  const testpki::KeyPtr rootKey = testpki::LoadKey(testpki::FixturePath("pki/root.key"));
  const testpki::KeyPtr untrustedKey = testpki::NewP256Key();
  const testpki::X509Ptr untrusted = testpki::MakeCert(testpki::CertProfile::Ca("Untrusted"),
                                                       untrustedKey.get(), nullptr, nullptr);

  struct Issuer {
    X509* cert;
    EVP_PKEY* key;
  };
  for (const Issuer& issuer :
       {Issuer{root.get(), rootKey.get()}, Issuer{untrusted.get(), untrustedKey.get()}}) {
    const testpki::KeyPtr serverKey = testpki::NewP256Key();
    testpki::CertProfile profile = testpki::CertProfile::Leaf("127.0.0.1");
    profile.keyUsage = "critical,digitalSignature";
    profile.ipAddress = "127.0.0.1";
    const testpki::X509Ptr serverCert =
        testpki::MakeCert(profile, serverKey.get(), issuer.cert, issuer.key);
    testpki::WritePem(dir + "/server.crt", serverCert.get());
    ovidex::BioPtr keyFile(BIO_new_file((dir + "/server.key").c_str(), "w"));
    PEM_write_bio_PrivateKey(keyFile.get(), serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    keyFile.reset();

    // The time-out only guards the test run against a server left waiting.
    const std::string command =
        "cd " + dir +
        " && exec timeout 20 openssl s_server -WWW -naccept 1 -accept 127.0.0.1:0 "
        "-cert server.crt -key server.key 2>/dev/null";
    FILE* serverOutput = popen(command.c_str(), "r");
    ASSERT_NE(serverOutput, nullptr);
    char line[256] = {};
    std::string port;
    while (port.empty() && std::fgets(line, sizeof line, serverOutput)) {
      const std::string text = line;
      if (text.rfind("ACCEPT 127.0.0.1:", 0) == 0)
        port = text.substr(17, text.find_first_of("\r\n") - 17);
    }
    ASSERT_FALSE(port.empty());
    Bytes body;
    EXPECT_TRUE(ovidex::DownloadCrlHttp("https://127.0.0.1:" + port + "/ca.crl", body));
    EXPECT_EQ(AsBody(body), "CRL");
    pclose(serverOutput);
  }
  std::filesystem::remove_all(dir);
}

// The cache is the user's: $XDG_CACHE_HOME when absolute, else ~/.cache.
TEST(CrlCache, FolderIsInTheUsersCache) {
  const std::string saved = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  const std::string home = std::getenv("HOME");
  setenv("XDG_CACHE_HOME", "/tmp/cache-test", 1);
  EXPECT_EQ(ovidex::GetCrlCacheFolder(), "/tmp/cache-test/Norvale/Ovidex/crl");
  setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_EQ(ovidex::GetCrlCacheFolder(), home + "/.cache/Norvale/Ovidex/crl");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(ovidex::GetCrlCacheFolder(), home + "/.cache/Norvale/Ovidex/crl");
  // Without $HOME, the password database names the home folder.
  unsetenv("HOME");
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(ovidex::GetCrlCacheFolder(), std::string(user->pw_dir) + "/.cache/Norvale/Ovidex/crl");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

TEST(CrlCache, SaveReplacesTheFileWhole) {
  const std::string dir = testpki::MakeTempDir();
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr ca =
      testpki::MakeCert(testpki::CertProfile::Ca("Cache CA"), key.get(), nullptr, nullptr);
  const testpki::X509CrlPtr crl = testpki::MakeCrl(testpki::CrlProfile(), ca.get(), key.get());
  const std::string path = dir + "/Norvale/Ovidex/crl/x.crl";
  testpki::WriteFile(dir + "/placeholder", {});
  EXPECT_TRUE(ovidex::SaveCrlToCache(crl.get(), path));
  EXPECT_EQ(testpki::ReadFile(path), testpki::Der(crl.get()));
  EXPECT_NE(ovidex::LoadCachedCrl(path, ca.get(), "http://h/x.crl"), nullptr);
  EXPECT_EQ(std::filesystem::status(dir + "/Norvale").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all)
      << "the folders it makes are the user's own";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/Norvale/Ovidex/crl"),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
  EXPECT_FALSE(ovidex::SaveCrlToCache(crl.get(), dir + "/placeholder/sub/x.crl"));
  EXPECT_FALSE(ovidex::SaveCrlToCache(nullptr, path));
  std::filesystem::remove_all(dir);
}

}  // namespace
