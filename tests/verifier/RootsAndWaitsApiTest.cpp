// Through the C interface: which roots the library trusts (OpenSSL's default
// paths, with `openssl verify` as the oracle), CRLs read over https whatever
// the server's certificate, and the bound on the waits for CRLs when a name
// server or a distribution point never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestPki.h"
#include "platform/UserFolders.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsChannel.h"
#include "support/PrivateNamespace.h"
#include "support/WatchedFifo.h"
#include "verifier/OvidexCommon.h"

namespace {

using testpki::Bytes;
using testsupport::LoopbackHttpServer;

// The only name server is on loopback; glibc waits for it as long as it lets
// a resolver wait (30 s a try, five tries).
constexpr char kSilentResolvConf[] = "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A certificate with its key: a root when no issuer is given.
struct Party {
  Party(const std::string& name, bool ca, const Party* issuer = nullptr,
        std::vector<std::string> crlUrls = {}, std::string ipAddress = {})
      : Party(Profile(name, ca, std::move(crlUrls), std::move(ipAddress)), issuer) {}
  Party(const testpki::CertProfile& profile, const Party* issuer) {
    cert = testpki::MakeCert(profile, key.get(), issuer ? issuer->cert.get() : nullptr,
                             issuer ? issuer->key.get() : nullptr);
  }
  static testpki::CertProfile Profile(const std::string& name, bool ca,
                                      std::vector<std::string> crlUrls, std::string ipAddress) {
    testpki::CertProfile profile =
        ca ? testpki::CertProfile::Ca(name) : testpki::CertProfile::Leaf(name);
    profile.crlUrls = std::move(crlUrls);
    profile.ipAddress = std::move(ipAddress);
    return profile;
  }
  testpki::KeyPtr key = testpki::NewP256Key();
  testpki::X509Ptr cert;
};

struct Outcome {
  int32_t code;
  std::string reason;
};

// Signs a few bytes as the signer, carrying the certificates given, and
// verifies the signature through the library.
Outcome SignAndVerify(const Party& signer, const std::vector<X509*>& carried = {}) {
  const Bytes data = {'r', 'o', 'o', 't', 's'};
  const Bytes contents = testpki::SignDetached(data, signer.cert.get(), signer.key.get(), carried);
  VerifyRequest request{};
  request.index = 70;
  request.contents = contents.data();
  request.contentsLength = static_cast<uint32_t>(contents.size());
  request.signedData = data.data();
  request.signedDataLength = static_cast<uint32_t>(data.size());
  const int32_t code = Ovidex_VerifySignature(&request);
  std::u16string reason(512, u'\0');
  const int32_t n = Ovidex_VerifySignatureGetReason(70, reason.data(), 512);
  reason.resize(static_cast<size_t>(std::max(n, 0)));
  return {code, Utf8(reason)};
}

// The roots every test of the program starts from (TestEnvironment.cpp).
void RestoreTestRoots() {
  setenv("SSL_CERT_FILE", testpki::FixturePath("pki/root.crt").c_str(), 1);
  setenv("SSL_CERT_DIR", testpki::EmptyCertFolder().c_str(), 1);
}

void SetOrUnset(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

// Roots in two places: A only in a bundle file, B only in a hashed folder;
// a signer under each, and one under A whose issuer name is written as
// another string type, in other case and spacing, which OpenSSL still
// matches with A's subject.
struct TwoRootPlaces {
  Party rootA{"Bundle Only Root", true};
  Party rootB{"Folder Only Root", true};
  Party signerA{"Signer Under The Bundle Root", false, &rootA};
  Party signerB{"Signer Under The Folder Root", false, &rootB};
  Party signerAFolded{"Signer Under A Folded Name", false, &rootA};
  std::string dir = testpki::MakeTempDir();
  std::string bundle = dir + "/bundle.pem";
  std::string hashed = dir + "/hashed";
  std::string empty = dir + "/empty";

  TwoRootPlaces() {
    // The bundle holds unrelated text and a CRL around A, as bundles may.
    const Party other{"Unrelated Bundle Root", true};
    testpki::WritePem(dir + "/a.pem", rootA.cert.get());
    testpki::WritePem(dir + "/other.pem", other.cert.get());
    testpki::WritePem(dir + "/other.crl",
                      testpki::MakeCrl({}, other.cert.get(), other.key.get()).get());
    EXPECT_EQ(testpki::Run("(echo '# roots'; cat " + dir + "/other.pem " + dir + "/other.crl " +
                           dir + "/a.pem) > " + bundle),
              0);
    std::filesystem::create_directories(hashed);
    std::filesystem::create_directories(empty);
    testpki::WritePem(hashed + "/b.pem", rootB.cert.get());
    EXPECT_EQ(testpki::Run("openssl rehash " + hashed), 0);
    RewriteIssuerName(signerAFolded, "  bundle   ONLY root ");
  }
  ~TwoRootPlaces() { std::filesystem::remove_all(dir); }

  // The certificate's issuer name becomes A's in PrintableString, with other
  // case and spacing; the certificate is signed again.
  void RewriteIssuerName(Party& signer, const char* commonName) {
    X509_NAME* name = X509_NAME_new();
    const auto add = [name](const char* field, const char* text) {
      X509_NAME_add_entry_by_txt(name, field, V_ASN1_PRINTABLESTRING,
                                 reinterpret_cast<const unsigned char*>(text), -1, -1, 0);
    };
    add("O", "ovidex   TEST");
    add("CN", commonName);
    X509_set_issuer_name(signer.cert.get(), name);
    X509_NAME_free(name);
    X509_sign(signer.cert.get(), rootA.key.get(), EVP_sha256());
  }

  // Each signer verified by the library beside `openssl verify` in the same
  // environment: trusted, or not with "Issuer certificate not found".
  void ExpectTrust(bool a, bool b) {
    const std::pair<const Party*, bool> cases[] = {
        {&signerA, a}, {&signerB, b}, {&signerAFolded, a}};
    for (const auto& [signer, trusted] : cases) {
      const std::string pem = testpki::WritePem(dir + "/signer.pem", signer->cert.get());
      const bool opensslOk = testpki::Run("openssl verify " + pem) == 0;
      const Outcome outcome = SignAndVerify(*signer);
      SCOPED_TRACE(outcome.reason);
      EXPECT_EQ(outcome.code == 0, trusted);
      EXPECT_EQ(opensslOk, trusted) << "the oracle disagrees with the expectation";
      if (!trusted) {
        EXPECT_EQ(outcome.reason, "Issuer certificate not found");
      }
    }
  }
};

// The variables as each case sets them ("" unsets), and whether A's and B's
// signers are trusted then.
struct RootsCase {
  const char* what;
  std::string file;
  std::string folder;
  bool a, b;
};

void ExpectEach(TwoRootPlaces& places, const std::vector<RootsCase>& cases) {
  for (const RootsCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetOrUnset("SSL_CERT_FILE", c.file);
    SetOrUnset("SSL_CERT_DIR", c.folder);
    places.ExpectTrust(c.a, c.b);
  }
}

// Inside a private namespace: shows the hashed folder and the bundle at
// OpenSSL's default folder and file, through a copy of the folder made at
// `view`.
bool ShowAsDefaultPlaces(const std::string& hashed, const std::string& bundle,
                         const std::string& view) {
  const std::filesystem::path folder = std::filesystem::canonical(X509_get_default_cert_dir());
  const std::filesystem::path file =
      std::filesystem::weakly_canonical(X509_get_default_cert_file());
  std::filesystem::copy(hashed, view);
  // On Debian the default file lies in the default folder: the view holds it.
  const bool fileInFolder = file.parent_path() == folder;
  if (fileInFolder)
    std::filesystem::copy_file(bundle, std::filesystem::path(view) / file.filename());
  return testsupport::BindOver(view, folder) &&
         (fileInFolder || testsupport::BindOver(bundle, file));
}

// SSL_CERT_FILE and SSL_CERT_DIR each name their own place; one left unset
// keeps OpenSSL's default (this machine's, which trusts neither test root).
TEST(SystemRoots, FolderThenBundleEachNamedByItsOwnVariable) {
  TwoRootPlaces places;
  ExpectEach(places, {
                         {"both", places.bundle, places.hashed, true, true},
                         {"bundle only", places.bundle, places.empty, true, false},
                         {"folder only", places.empty + "/none.pem", places.hashed, false, true},
                         {"SSL_CERT_DIR alone", "", places.hashed, false, true},
                         {"SSL_CERT_FILE alone", places.bundle, "", true, false},
                     });
  RestoreTestRoots();
}

// OpenSSL's own default folder and file, each seen through a prepared copy:
// with neither variable set both are read, and a variable replaces only its
// own place (SSL_CERT_DIR alone keeps the default bundle).
TEST(SystemRoots, DefaultFolderAndBundleWhenNoVariableNamesThem) {
  if (!testsupport::InPrivateNamespace()) {
    testsupport::RunInPrivateNamespace();
    return;
  }
  TwoRootPlaces places;
  ASSERT_TRUE(ShowAsDefaultPlaces(places.hashed, places.bundle, places.dir + "/default-view"));
  ExpectEach(places, {
                         {"neither variable", "", "", true, true},
                         {"SSL_CERT_DIR alone", "", places.empty, true, false},
                         {"SSL_CERT_FILE alone", places.empty + "/none.pem", "", false, true},
                     });
}

// A root renewed under a new key: the hashed folder holds the old one (as
// `update-ca-certificates` installed it), the bundle the old one and the
// renewed one appended by hand. Every root of the name is a candidate, so a
// signer under either key is trusted, as `openssl verify` finds, whether
// the variables name the places or OpenSSL's defaults are read.
struct RenewedRootPlaces {
  Party oldRoot{"Renewed Root", true};
  Party newRoot{"Renewed Root", true};
  Party oldSigner{"Signer Under The Old Key", false, &oldRoot};
  Party newSigner{"Signer Under The Renewed Key", false, &newRoot};
  std::string dir = testpki::MakeTempDir();
  std::string bundle = dir + "/bundle.pem";
  std::string hashed = dir + "/hashed";

  RenewedRootPlaces() {
    std::filesystem::create_directories(hashed);
    testpki::WritePem(hashed + "/old.pem", oldRoot.cert.get());
    EXPECT_EQ(testpki::Run("openssl rehash " + hashed), 0);
    const std::string oldPem = testpki::WritePem(dir + "/old.pem", oldRoot.cert.get());
    const std::string newPem = testpki::WritePem(dir + "/new.pem", newRoot.cert.get());
    EXPECT_EQ(testpki::Run("cat " + oldPem + " " + newPem + " > " + bundle), 0);
  }
  ~RenewedRootPlaces() { std::filesystem::remove_all(dir); }

  void ExpectBothTrusted() {
    for (const Party* signer : {&oldSigner, &newSigner}) {
      const std::string pem = testpki::WritePem(dir + "/signer.pem", signer->cert.get());
      EXPECT_EQ(testpki::Run("openssl verify " + pem), 0) << "the oracle trusts the signer";
      const Outcome outcome = SignAndVerify(*signer);
      EXPECT_EQ(outcome.code, 0) << outcome.reason;
    }
  }
};

TEST(SystemRoots, RenewedRootInTheBundleBesideTheOldOneInTheFolder) {
  RenewedRootPlaces places;
  setenv("SSL_CERT_FILE", places.bundle.c_str(), 1);
  setenv("SSL_CERT_DIR", places.hashed.c_str(), 1);
  places.ExpectBothTrusted();
  RestoreTestRoots();
}

TEST(SystemRoots, RenewedRootAtTheDefaultPlaces) {
  if (!testsupport::InPrivateNamespace()) {
    testsupport::RunInPrivateNamespace();
    return;
  }
  RenewedRootPlaces places;
  ASSERT_TRUE(ShowAsDefaultPlaces(places.hashed, places.bundle, places.dir + "/default-view"));
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  places.ExpectBothTrusted();
}

// Entries of the hashed folder that are no regular file (a FIFO, a link to
// one, a folder) at the root's hash name are passed over, unopened, and the
// numbers after them still count; a link to a regular file is read (as
// `openssl rehash` makes them). So the verification answers, and the root
// behind such an entry is trusted. OpenSSL's own folder lookup would wait
// on the FIFO for ever; here its reader is let go, and the test fails.
TEST(SystemRoots, FolderEntriesThatAreNoRegularFileArePassedOver) {
  TwoRootPlaces places;
  const std::string rootB = places.hashed + "/b.pem";
  ASSERT_EQ(testpki::Run("openssl verify -CAfile " + rootB + " " +
                         testpki::WritePem(places.dir + "/signerB.pem", places.signerB.cert.get())),
            0)
      << "the oracle trusts B's signer under B";
  int ok = 0;
  char hash[16];
  std::snprintf(
      hash, sizeof hash, "%08lx",
      X509_NAME_hash_ex(X509_get_subject_name(places.rootB.cert.get()), nullptr, nullptr, &ok));
  ASSERT_EQ(ok, 1);
  // Each folder's entries at B's hash name, in number order: "fifo", "link
  // to fifo", "folder", "link to root" or "root".
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    bool trusted;
  };
  const Case cases[] = {
      {"a FIFO alone", {"fifo"}, false},
      {"a FIFO, then a link to the root", {"fifo", "link to root"}, true},
      {"a link to a FIFO, a folder, then the root", {"link to fifo", "folder", "root"}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = places.dir + "/odd-" + std::to_string(++n);
    std::filesystem::create_directories(folder);
    const auto entry = [&](std::size_t i) { return folder + "/" + hash + "." + std::to_string(i); };
    const auto fifoAt = std::find(c.entries.begin(), c.entries.end(), "fifo");
    testsupport::WatchedFifo fifo(fifoAt != c.entries.end() ? entry(fifoAt - c.entries.begin())
                                                            : folder + "/fifo");
    ASSERT_TRUE(fifo.Made());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const std::string& kind = c.entries[i];
      if (kind == "link to fifo") std::filesystem::create_symlink(folder + "/fifo", entry(i));
      if (kind == "folder") std::filesystem::create_directory(entry(i));
      if (kind == "link to root") std::filesystem::create_symlink(rootB, entry(i));
      if (kind == "root") std::filesystem::copy_file(rootB, entry(i));
    }
    setenv("SSL_CERT_FILE", (places.empty + "/none.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", folder.c_str(), 1);
    const Outcome outcome = SignAndVerify(places.signerB);
    EXPECT_EQ(outcome.code, c.trusted ? 0 : -1) << outcome.reason;
    if (!c.trusted) {
      EXPECT_EQ(outcome.reason, "Issuer certificate not found");
    }
    EXPECT_FALSE(fifo.Opened()) << "the FIFO was opened";
  }
  RestoreTestRoots();
}

// A CRL server on loopback speaking TLS with a certificate for 127.0.0.1
// under the given root.
struct TlsCrlServer {
  TlsCrlServer(const Party& root, const std::string& dir)
      : TlsCrlServer(dir, Party{"CRL Server", false, &root, {}, "127.0.0.1"}) {}
  // A server whose certificate is made beforehand (another name, expired).
  TlsCrlServer(const std::string& dir, Party serverParty,
               testsupport::TlsVersions versions = testsupport::TlsVersions::System)
      : server(std::move(serverParty)), https(Channels(server, dir, versions)) {}

  static testsupport::ChannelFactory Channels(const Party& server, const std::string& dir,
                                              testsupport::TlsVersions versions) {
    const std::string chainPem = testpki::WritePem(dir + "/server.pem", server.cert.get());
    const std::string keyPem = dir + "/server.key";
    ovidex::BioPtr bio(BIO_new_file(keyPem.c_str(), "w"));
    EXPECT_TRUE(bio && PEM_write_bio_PrivateKey(bio.get(), server.key.get(), nullptr, nullptr, 0,
                                                nullptr, nullptr));
    bio.reset();
    return testsupport::TlsChannelFactory(chainPem, keyPem, versions);
  }

  // Serves at the path a CRL of the issuer that lists the certificate.
  void ServeListing(const std::string& path, const Party& issuer, X509* listed) {
    const testpki::X509CrlPtr crl =
        testpki::MakeCrl(testpki::CrlProfile({listed}), issuer.cert.get(), issuer.key.get());
    const Bytes der = testpki::Der(crl.get());
    https.set(path, {200, std::string(der.begin(), der.end())});
  }

  Party server;
  LoopbackHttpServer https;
};

// An https distribution point whose server certificate chains to a root
// that only the hashed folder holds, while the signer's root is in the
// bundle: the CRL that lists the signer is read.
TEST(CrlWaits, HttpsPointTrustsTheFolderAsChainsDo) {
  TwoRootPlaces places;
  const Party serverRoot{"TLS Folder Root", true};
  testpki::WritePem(places.hashed + "/tls.pem", serverRoot.cert.get());
  ASSERT_EQ(testpki::Run("openssl rehash " + places.hashed), 0);
  TlsCrlServer crls(serverRoot, places.dir);
  const Party signer{"Signer Behind An Https Point",
                     false,
                     &places.rootA,
                     {crls.https.url("/signer.crl", "https")}};
  crls.ServeListing("/signer.crl", places.rootA, signer.cert.get());
  setenv("SSL_CERT_FILE", places.bundle.c_str(), 1);
  setenv("SSL_CERT_DIR", places.hashed.c_str(), 1);
  EXPECT_EQ(
      testpki::Run("openssl s_client -connect 127.0.0.1:" + std::to_string(crls.https.port()) +
                   " -verify_return_error -verify_ip 127.0.0.1 < /dev/null"),
      0)
      << "the oracle trusts the server through the folder";
  const Outcome outcome = SignAndVerify(signer);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.reason, "Signer certificate: Certificate revoked");
  EXPECT_GE(crls.https.hits("/signer.crl"), 1);
  RestoreTestRoots();
}

// SSL_CERT_FILE names what OpenSSL cannot load (an empty file, a folder, a
// damaged block before a good root, a FIFO) while the hashed folder holds
// the signer's root and the CRL server's: the CRL that lists the signer is
// read, and the FIFO is never opened.
TEST(CrlWaits, HttpsPointWhateverSslCertFileNames) {
  const std::string dir = testpki::MakeTempDir();
  const std::string hashed = dir + "/hashed";
  std::filesystem::create_directories(hashed);
  const Party root{"Root In The Folder", true};
  const Party serverRoot{"TLS Root In The Folder", true};
  testpki::WritePem(hashed + "/root.pem", root.cert.get());
  testpki::WritePem(hashed + "/tls.pem", serverRoot.cert.get());
  ASSERT_EQ(testpki::Run("openssl rehash " + hashed), 0);
  TlsCrlServer crls(serverRoot, dir);

  const std::string empty = dir + "/empty.pem";
  testpki::WriteFile(empty, {});
  const std::string damaged = dir + "/damaged.pem";
  ASSERT_EQ(testpki::Run("(printf -- '-----BEGIN CERTIFICATE-----\\nMIIB!!\\n"
                         "-----END CERTIFICATE-----\\n'; cat " +
                         testpki::WritePem(dir + "/root.pem", root.cert.get()) + ") > " + damaged),
            0);
  const std::string fifo = dir + "/fifo.pem";
  testsupport::WatchedFifo watchedFifo(fifo);
  ASSERT_TRUE(watchedFifo.Made());

  const std::pair<const char*, std::string> cases[] = {{"an empty file", empty},
                                                       {"a folder", hashed},
                                                       {"a damaged block", damaged},
                                                       {"a FIFO", fifo}};
  int n = 0;
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    // A point and a cache file of its own for each case.
    const std::string path = "/signer-" + std::to_string(++n) + ".crl";
    const Party signer{
        "Signer Behind An Https Point", false, &root, {crls.https.url(path, "https")}};
    crls.ServeListing(path, root, signer.cert.get());
    setenv("SSL_CERT_FILE", file.c_str(), 1);
    setenv("SSL_CERT_DIR", hashed.c_str(), 1);
    const Outcome outcome = SignAndVerify(signer);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.reason, "Signer certificate: Certificate revoked");
    EXPECT_EQ(crls.https.hits(path), 1);
  }
  EXPECT_FALSE(watchedFifo.Opened()) << "the FIFO was opened";
  RestoreTestRoots();
  std::filesystem::remove_all(dir);
}

// Whatever the https CRL server's certificate, a TLS check the channel
// fails (as `openssl s_client -verify_return_error` finds) never costs the
// revocation check: the CRL is judged by its signature and issuer alone, so
// a signer it lists reads revoked and one it leaves out reads valid. The
// same holds for a server that speaks only TLS 1.0, which the system's
// minimum refuses. One case is a library caller's private store: the
// signer's root and the server's are registered there, and the system
// trusts neither.
TEST(CrlWaits, HttpsPointIsReadWhateverTheServersCertificate) {
  const std::string dir = testpki::MakeTempDir();
  const Party root{"Root Of Signers Behind Https", true};
  const Party lookalike{"Root Of Signers Behind Https", true};  // its name, another key
  const Party privateRoot{"Private TLS Root", true};
  const std::string bundle = testpki::WritePem(dir + "/root.pem", root.cert.get());
  testpki::CertProfile otherHost = testpki::CertProfile::Leaf("crl.example.org");
  testpki::CertProfile expired = testpki::CertProfile::Leaf("CRL Server");
  expired.ipAddress = "127.0.0.1";
  expired.validFromOffset = -2 * 86400;
  expired.validToOffset = -86400;
  const std::string settings = platform::ConfigDirectory() + "/Norvale/Ovidex.conf";
  const std::string privateStore =
      "[General]\nAllowWindowsStore=0\n[TrustedStore]\nroot\\signers=" +
      testpki::Hex(testpki::Der(root.cert.get())) +
      "\nroot\\tls=" + testpki::Hex(testpki::Der(privateRoot.cert.get())) + "\n";

  using testsupport::TlsVersions;
  struct Case {
    const char* what;
    Party server;
    bool privateStore;
    TlsVersions versions = TlsVersions::System;
  };
  Case cases[] = {
      {"a root in no store", Party{"CRL Server", false, &privateRoot, {}, "127.0.0.1"}, false},
      {"another host's name", Party{otherHost, &root}, false},
      {"expired", Party{expired, &root}, false},
      {"a look-alike root", Party{"CRL Server", false, &lookalike, {}, "127.0.0.1"}, false},
      {"a private store", Party{"CRL Server", false, &privateRoot, {}, "127.0.0.1"}, true},
      {"TLS 1.0 only", Party{"CRL Server", false, &root, {}, "127.0.0.1"}, false,
       TlsVersions::OnlyTls10},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsCrlServer crls(dir, std::move(c.server), c.versions);
    const Party revoked{"Revoked Signer", false, &root, {crls.https.url("/revoked.crl", "https")}};
    const Party good{"Good Signer", false, &root, {crls.https.url("/good.crl", "https")}};
    crls.ServeListing("/revoked.crl", root, revoked.cert.get());
    crls.ServeListing("/good.crl", root, revoked.cert.get());
    if (c.privateStore) {
      std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
      testpki::WriteFile(settings, Bytes(privateStore.begin(), privateStore.end()));
      setenv("SSL_CERT_FILE", (dir + "/none.pem").c_str(), 1);
    } else {
      setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    }
    Ovidex_RefreshTrustedStore();
    EXPECT_NE(
        testpki::Run("openssl s_client -connect 127.0.0.1:" + std::to_string(crls.https.port()) +
                     " -verify_return_error -verify_ip 127.0.0.1 < /dev/null > /dev/null 2>&1"),
        0)
        << "the oracle refuses the channel";
    if (c.versions == TlsVersions::OnlyTls10) {
      EXPECT_EQ(
          testpki::Run("openssl s_client -connect 127.0.0.1:" + std::to_string(crls.https.port()) +
                       " -tls1 -cipher 'DEFAULT:@SECLEVEL=0' < /dev/null > /dev/null 2>&1"),
          0)
          << "the server speaks TLS 1.0";
    }
    const testpki::X509CrlPtr crl = testpki::MakeCrl(testpki::CrlProfile({revoked.cert.get()}),
                                                     root.cert.get(), root.key.get());
    const std::string crlPem = testpki::WritePem(dir + "/revoked.crl", crl.get());
    for (const Party* signer : {&revoked, &good}) {
      const bool listed = signer == &revoked;
      EXPECT_EQ(testpki::Run("openssl verify -crl_check -CAfile " + bundle + " -CRLfile " + crlPem +
                             " " + testpki::WritePem(dir + "/signer.pem", signer->cert.get()) +
                             " 2>&1 | grep -q '" + (listed ? "certificate revoked" : ": OK") + "'"),
                0)
          << "the oracle reads the CRL so";
      const Outcome outcome = SignAndVerify(*signer);
      EXPECT_EQ(outcome.code, listed ? 1 : 0) << outcome.reason;
      if (listed) {
        EXPECT_EQ(outcome.reason, "Signer certificate: Certificate revoked");
      }
    }
    EXPECT_EQ(crls.https.hits("/revoked.crl"), 1);
    EXPECT_EQ(crls.https.hits("/good.crl"), 1);
    std::filesystem::remove(settings);
  }
  Ovidex_RefreshTrustedStore();
  RestoreTestRoots();
  std::filesystem::remove_all(dir);
}

// The first distribution point names a host that no name server ever
// resolves (the only one, on loopback, reads the query and stays silent);
// the second serves the CRL that lists the signer. The resolver is left
// behind when the first URL's share of the wait is up, so the second is
// asked and the signer is found revoked.
TEST(CrlWaits, SilentNameServerLeavesTheNextPointItsShare) {
  if (!testsupport::InPrivateNamespace()) {
    testsupport::RunInPrivateNamespace();
    return;
  }
  const std::string dir = testpki::MakeTempDir();
  testpki::WriteFile(
      dir + "/resolv.conf",
      testpki::Bytes(kSilentResolvConf, kSilentResolvConf + sizeof kSilentResolvConf - 1));
  ASSERT_TRUE(testsupport::BindOver(dir + "/resolv.conf", "/etc/resolv.conf"));
  const int nameServer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(nameServer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  LoopbackHttpServer server;
  const Party root{"Silent Resolver Root", true};
  const std::string rootPem = testpki::WritePem(dir + "/root.pem", root.cert.get());
  const Party signer{
      "Signer Behind A Silent Name",
      false,
      &root,
      {server.url("/first.crl", "http", "crl.never-resolved.test"), server.url("/second.crl")}};
  const testpki::X509CrlPtr crl =
      testpki::MakeCrl(testpki::CrlProfile({signer.cert.get()}), root.cert.get(), root.key.get());
  const Bytes der = testpki::Der(crl.get());
  server.set("/second.crl", {200, std::string(der.begin(), der.end())});
  setenv("SSL_CERT_FILE", rootPem.c_str(), 1);
  const Outcome outcome = SignAndVerify(signer);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.reason, "Signer certificate: Certificate revoked");
  EXPECT_EQ(server.hits("/second.crl"), 1);
  close(nameServer);
  std::filesystem::remove_all(dir);
}

// The signer's only point accepts the connection and never answers; the
// intermediate's point serves its root's CRL, which lists the intermediate.
// The signer's point may use only its share of the wait, so the revoked CA
// is found (as `openssl verify -crl_check_all` finds it with the CRLs at
// hand).
TEST(CrlWaits, HangingSignerPointCannotHideARevokedCa) {
  LoopbackHttpServer server;
  server.set("/signer.crl", LoopbackHttpServer::Response::Stall());
  const Party root{"Hanging Point Root", true};
  const Party ca{"Revoked Intermediate", true, &root, {server.url("/root.crl")}};
  const Party signer{"Signer With A Hanging Point", false, &ca, {server.url("/signer.crl")}};
  const testpki::X509CrlPtr rootCrl =
      testpki::MakeCrl(testpki::CrlProfile({ca.cert.get()}), root.cert.get(), root.key.get());
  const Bytes der = testpki::Der(rootCrl.get());
  server.set("/root.crl", {200, std::string(der.begin(), der.end())});

  const std::string dir = testpki::MakeTempDir();
  const std::string rootPem = testpki::WritePem(dir + "/root.pem", root.cert.get());
  setenv("SSL_CERT_FILE", rootPem.c_str(), 1);
  const testpki::X509CrlPtr caCrl =
      testpki::MakeCrl(testpki::CrlProfile(), ca.cert.get(), ca.key.get());
  EXPECT_NE(testpki::Run("openssl verify -crl_check_all -untrusted " +
                         testpki::WritePem(dir + "/ca.pem", ca.cert.get()) + " -CRLfile " +
                         testpki::WritePem(dir + "/root.crl", rootCrl.get()) + " -CRLfile " +
                         testpki::WritePem(dir + "/ca.crl", caCrl.get()) + " " +
                         testpki::WritePem(dir + "/signer.pem", signer.cert.get())),
            0)
      << "the oracle finds the intermediate revoked";

  const Outcome outcome = SignAndVerify(signer, {ca.cert.get()});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.reason, "CA certificate: Certificate revoked");
  EXPECT_EQ(server.hits("/signer.crl"), 1);
  EXPECT_EQ(server.hits("/root.crl"), 1);
  RestoreTestRoots();
  std::filesystem::remove_all(dir);
}

}  // namespace
