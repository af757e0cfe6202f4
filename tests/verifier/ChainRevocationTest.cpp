// Revocation of every certificate of a chain but its anchor, on the three
// paths that build one (a signature, a document time-stamp, a signer's
// time-stamp), against `openssl verify -crl_check_all` with its default
// paths, on PKIs of two and three CA levels that scripts/make-chain-pki.sh
// makes with `openssl ca`; and who may give a signer's time-stamp its time,
// against `openssl ts -verify`.
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/ess.h>
#include <openssl/pem.h>
#include <openssl/ts.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "TestPki.h"
#include "support/LoopbackHttpServer.h"
#include "verifier/CrlChecker.h"
#include "verifier/CrlDownload.h"
#include "verifier/VerifyPipeline.h"

namespace {

using ovidex::CertChainEntry;
using ovidex::VerifyCode;
using testpki::Bytes;
using testpki::FixturePath;
using testpki::SignatureToStamp;
using testsupport::LoopbackHttpServer;

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Runs a shell command; its standard output and error.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

// A PKI that make-chain-pki.sh made: its certificates from the leaf's issuer
// up, each CA's key, the signer and the authorities.
struct LayeredPki {
  LayeredPki(const std::string& folder, const std::string& baseUrl, int levels) : dir(folder) {
    EXPECT_EQ(testpki::Run("bash " OVIDEX_SOURCE_DIR "/scripts/make-chain-pki.sh " + Quoted(dir) +
                           " " + Quoted(baseUrl) + " " + std::to_string(levels)),
              0);
    cas = levels == 3 ? std::vector<std::string>{"issuing", "policy", "root"}
                      : std::vector<std::string>{"issuing", "root"};
  }
  std::string Path(const std::string& file) const { return dir + "/" + file; }
  testpki::X509Ptr Cert(const std::string& name) const {
    return testpki::LoadCert(Path(name + ".crt"));
  }
  testpki::KeyPtr Key(const std::string& name) const {
    return testpki::LoadKey(Path(name + ".key"));
  }
  // The name of the certificate at the depth of a chain whose leaf is `leaf`.
  std::string At(std::size_t depth, const std::string& leaf) const {
    return depth == 0 ? leaf : cas[depth - 1];
  }

  std::string dir;
  std::vector<std::string> cas;  // the leaves' issuer first, the root last
};

enum class Path { Signature, DocTimeStamp, SignerTimeStamp };
enum class Source { Carried, Cached, Http };

const char* const kPathNames[] = {"signature", "document time-stamp", "signer's time-stamp"};
const char* const kSourceNames[] = {"carried", "cached", "over http"};
const char* Name(Path path) { return kPathNames[static_cast<int>(path)]; }
const char* Name(Source source) { return kSourceNames[static_cast<int>(source)]; }

// The token's TSTInfo signed again by another certificate and key, with a
// signing-certificate-v2 attribute that names it: what anyone holding a key
// can make, whatever time the TSTInfo says.
Bytes SignedAgain(const Bytes& token, X509* cert, EVP_PKEY* key, const std::vector<X509*>& chain) {
  const ovidex::CmsPtr original = testpki::DecodedCms(token);
  ASN1_OCTET_STRING** content = original ? CMS_get0_content(original.get()) : nullptr;
  EXPECT_TRUE(content && *content);
  if (!content || !*content) return {};
  ovidex::BioPtr tstInfo(
      BIO_new_mem_buf(ASN1_STRING_get0_data(*content), ASN1_STRING_length(*content)));
  constexpr unsigned int kFlags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
  ovidex::CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kFlags));
  CMS_set1_eContentType(cms.get(), OBJ_nid2obj(NID_id_smime_ct_TSTInfo));
  CMS_SignerInfo* signer = CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), kFlags);
  EXPECT_NE(signer, nullptr);
  for (X509* ca : chain) CMS_add1_cert(cms.get(), ca);
  ESS_SIGNING_CERT_V2* ess = OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), cert, nullptr, 0);
  unsigned char* essDer = nullptr;
  const int essLength = ess ? i2d_ESS_SIGNING_CERT_V2(ess, &essDer) : 0;
  EXPECT_GT(essLength, 0);
  EXPECT_EQ(CMS_signed_add1_attr_by_NID(signer, NID_id_smime_aa_signingCertificateV2,
                                        V_ASN1_SEQUENCE, essDer, essLength),
            1);
  OPENSSL_free(essDer);
  ESS_SIGNING_CERT_V2_free(ess);
  EXPECT_EQ(CMS_final(cms.get(), tstInfo.get(), nullptr, kFlags), 1);
  return testpki::EncodedCms(cms.get());
}

ovidex::VerifyResult Verify(const Bytes& contents, const Bytes& data, bool docTimeStamp) {
  Bytes padded = contents;
  if (docTimeStamp) padded.resize(contents.size() + 64, 0);
  VerifyRequest request{};
  request.contents = padded.data();
  request.contentsLength = static_cast<std::uint32_t>(padded.size());
  request.signedData = data.data();
  request.signedDataLength = static_cast<std::uint32_t>(data.size());
  request.subFilter = docTimeStamp ? u"ETSI.RFC3161" : nullptr;
  ovidex::CrlStore crls;
  ovidex::VerifyResult result;
  ovidex::VerifySignatureRequest(crls, result, request);
  return result;
}

// The errors `openssl verify` printed, by depth.
std::map<int, std::string> OracleErrors(const std::string& output) {
  std::map<int, std::string> errors;
  const std::regex line(R"(error \d+ at (\d+) depth lookup: ([^\n]*))");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    errors[std::stoi((*it)[1])] = (*it)[2];
  return errors;
}

// Two PKIs, of two and three CA levels, whose distribution points are on a
// loopback server; their roots join the test root in the system bundle.
class ChainRevocation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new LoopbackHttpServer;
    folder = testpki::MakeTempDir();
    pkis[2] = new LayeredPki(folder + "/two", server->url(""), 2);
    pkis[3] = new LayeredPki(folder + "/three", server->url(""), 3);
    savedBundle = std::getenv("SSL_CERT_FILE");
    bundle = folder + "/bundle.pem";
    ASSERT_EQ(testpki::Run("cat " + Quoted(FixturePath("pki/root.crt")) + " " +
                           Quoted(pkis[2]->Path("root.crt")) + " " +
                           Quoted(pkis[3]->Path("root.crt")) + " > " + Quoted(bundle)),
              0);
  }
  static void TearDownTestSuite() {
    delete pkis[2];
    delete pkis[3];
    delete server;
    std::filesystem::remove_all(folder);
  }
  void SetUp() override {
    setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    Fresh();
  }
  void TearDown() override {
    setenv("SSL_CERT_FILE", savedBundle.c_str(), 1);
    Fresh();
  }
  // No cache, no failure remembered, no route, no hit counted: each case
  // (and each test, whatever ran before it) starts afresh.
  static void Fresh() {
    std::filesystem::remove_all(ovidex::GetCrlCacheFolder());
    ovidex::ForgetFailedCrlUrls();
    server->resetHits();
    for (const std::string ca : {"root", "policy", "issuing"})
      server->set("/" + ca + ".crl", {404, ""});
  }

  static Bytes TokenOver(const LayeredPki& pki, const Bytes& bytes, const std::string& name) {
    return testpki::TokenOfChainPki(pki.dir, bytes, name);
  }

  // What `openssl verify -crl_check_all` says of the certificate (default
  // paths, the PKI's CAs as untrusted certificates): its errors by depth.
  static std::map<int, std::string> OracleVerify(const LayeredPki& pki, const std::string& cert,
                                                 const std::vector<std::string>& crlFiles) {
    std::string command =
        "openssl verify -crl_check_all -untrusted " + Quoted(pki.Path("untrusted.pem"));
    for (const std::string& crl : crlFiles) command += " -CRLfile " + Quoted(crl);
    return OracleErrors(Output(command + " " + Quoted(pki.Path(cert + ".crt"))));
  }

  // The oracle's error at each depth of the chain from `leaf` where the
  // certificate there, verified as a leaf of its own, fails: the chain from
  // the leaf stops at the lowest of them.
  static std::map<int, std::string> OracleByDepth(const LayeredPki& pki, const std::string& leaf,
                                                  const std::vector<std::string>& crlFiles) {
    std::map<int, std::string> oracle;
    for (std::size_t depth = 0; depth < pki.cas.size(); ++depth) {
      const std::map<int, std::string> errors = OracleVerify(pki, pki.At(depth, leaf), crlFiles);
      if (errors.count(0)) oracle[static_cast<int>(depth)] = errors.at(0);
    }
    const std::map<int, std::string> whole = OracleVerify(pki, leaf, crlFiles);
    EXPECT_EQ(whole.empty() ? -1 : whole.begin()->first,
              oracle.empty() ? -1 : oracle.begin()->first);
    return oracle;
  }

  // What a path verifies before its CRLs are chosen: the signature to
  // stamp, by the fixture signer (whose chain names no point) or the PKI's,
  // and the token of a time-stamp path, made first so that a revocation
  // may be dated after it.
  struct Subject {
    Subject(Path on, const LayeredPki& layered, bool pkiSigner)
        : path(on),
          pki(layered),
          data(testpki::ReadFile(FixturePath("signatures/data.bin"))),
          signer(pki.Cert("signer")),
          signerKey(pki.Key("signer")),
          issuing(pki.Cert("issuing")),
          policy(pki.cas.size() == 3 ? pki.Cert("policy") : nullptr),
          toStamp(pkiSigner ? SignatureToStamp(data, signer.get(), signerKey.get(), Extra())
                            : SignatureToStamp::ByFixtureSigner(data)) {
      if (path == Path::DocTimeStamp) token = TokenOver(pki, data, "doc");
      if (path == Path::SignerTimeStamp) token = TokenOver(pki, toStamp.value, "value");
    }
    std::vector<X509*> Extra() const {
      std::vector<X509*> extra{issuing.get()};
      if (policy) extra.push_back(policy.get());
      return extra;
    }
    // The leaf of the chain the path checks.
    std::string Leaf() const { return path == Path::Signature ? "signer" : "tsa"; }
    // Verifies with the CRLs carried in the signature (signature path), or in
    // the token (time-stamp paths).
    ovidex::VerifyResult VerifyCarrying(const std::vector<X509_CRL*>& carried) const {
      switch (path) {
        case Path::Signature:
          return Verify(
              testpki::SignDetached(data, signer.get(), signerKey.get(), Extra(), carried), data,
              false);
        case Path::DocTimeStamp:
          return Verify(testpki::AddCrls(token, carried), data, true);
        case Path::SignerTimeStamp:
          break;
      }
      return Verify(toStamp.With(testpki::AddCrls(token, carried)), data, false);
    }
    // The entries of the chain the path checks.
    const CertChainEntry* Chain(const ovidex::VerifyResult& r) const {
      return path == Path::Signature ? r.signerChain.data() : r.tsaChain.data();
    }
    int ChainCount(const ovidex::VerifyResult& r) const {
      return path == Path::Signature ? r.signerChainCount : r.tsaChainCount;
    }

    Path path;
    const LayeredPki& pki;
    Bytes data;
    testpki::X509Ptr signer;
    testpki::KeyPtr signerKey;
    testpki::X509Ptr issuing;
    testpki::X509Ptr policy;
    SignatureToStamp toStamp;
    Bytes token;
  };

  // The CRL of the CA at the depth (0: the leaves' issuer) as
  // make-chain-pki.sh made it, listing nothing.
  static testpki::X509CrlPtr GenuineCrl(const LayeredPki& pki, std::size_t depth) {
    return Parsed(testpki::ReadFile(pki.Path(pki.cas[depth] + ".crl.der")));
  }
  static testpki::X509CrlPtr Parsed(const Bytes& der) {
    const unsigned char* p = der.data();
    testpki::X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
    EXPECT_TRUE(crl);
    return crl;
  }
  static void Serve(const LayeredPki& pki, std::size_t depth, const Bytes& der) {
    server->set("/" + pki.cas[depth] + ".crl", {200, std::string(der.begin(), der.end())});
  }

  static inline LoopbackHttpServer* server = nullptr;
  static inline std::string folder;
  static inline std::map<int, LayeredPki*> pkis;
  static inline std::string bundle;
  static inline std::string savedBundle;
};

// One CA of the chain listed by its issuer's CRL (for keyCompromise, which
// voids every token of the authorities below it, or for cessationOfOperation
// after the token, which RFC 3161 lets earlier tokens outlive), or none; the
// CRLs carried (in the signature, or the token), in the cache or over http;
// perhaps one level whose point never answers. The oracle is given the CRLs
// the verifier could have, and says at which depth a certificate is revoked
// or its CRL missing; the verifier marks the same entries and names the
// level in its reason.
TEST_F(ChainRevocation, EveryLevelButTheAnchorAgreesWithTheOracle) {
  struct Case {
    int levels;
    Path path;
    int revokedDepth;  // a CA's depth (1 or 2); 0: none revoked
    const char* reason;
    Source source;
    int silentDepth;  // -1: none
  };
  const char* kc = "keyCompromise";
  const char* cessation = "cessationOfOperation";
  const Case cases[] = {
      {2, Path::Signature, 1, kc, Source::Http, -1},
      {3, Path::Signature, 2, kc, Source::Carried, -1},
      {3, Path::Signature, 1, cessation, Source::Cached, -1},
      {3, Path::Signature, 2, kc, Source::Http, 0},
      {3, Path::Signature, 0, "", Source::Http, 1},
      {2, Path::DocTimeStamp, 1, kc, Source::Http, -1},
      {2, Path::DocTimeStamp, 1, cessation, Source::Carried, -1},
      {3, Path::DocTimeStamp, 2, kc, Source::Carried, -1},
      {3, Path::DocTimeStamp, 2, cessation, Source::Http, -1},
      {3, Path::DocTimeStamp, 1, cessation, Source::Cached, -1},
      {3, Path::DocTimeStamp, 0, "", Source::Carried, 1},
      {2, Path::SignerTimeStamp, 1, kc, Source::Carried, -1},
      {3, Path::SignerTimeStamp, 2, kc, Source::Http, -1},
      {3, Path::SignerTimeStamp, 1, cessation, Source::Cached, -1},
      {3, Path::SignerTimeStamp, 2, cessation, Source::Carried, 0},
      {3, Path::SignerTimeStamp, 0, "", Source::Http, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels, " + Name(c.path) + ", " +
                 (c.revokedDepth
                      ? std::string(c.reason) + " at depth " + std::to_string(c.revokedDepth)
                      : std::string("nothing revoked")) +
                 ", CRLs " + Name(c.source) +
                 (c.silentDepth >= 0 ? ", silent at depth " + std::to_string(c.silentDepth) : ""));
    Fresh();
    const LayeredPki& pki = *pkis[c.levels];
    const Subject subject(c.path, pki, false);
    const std::string leaf = subject.Leaf();
    const bool timeStamp = c.path != Path::Signature;

    // A revocation for cessationOfOperation comes after the token.
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long revokedAt =
        timeStamp && c.reason == cessation ? testpki::GenTimeOf(subject.token) + 60 : now - 3600;

    // The CRL of each level's issuer: clean, or listing the revoked CA.
    std::vector<testpki::X509CrlPtr> crls;
    std::vector<std::string> oracleCrls;
    for (std::size_t depth = 0; depth + 1 <= pki.cas.size(); ++depth) {
      const std::string issuer = pki.cas[depth];
      std::string pem = pki.Path(issuer + ".crl");
      Bytes der = testpki::ReadFile(pki.Path(issuer + ".crl.der"));
      if (c.revokedDepth > 0 && static_cast<int>(depth) == c.revokedDepth) {
        const testpki::X509Ptr cert = pki.Cert(pki.At(depth, leaf));
        const testpki::OpensslCaCrl listing =
            testpki::RevokeWithOpensslCa(folder, cert.get(), pki.Path(issuer + ".crt"),
                                         pki.Path(issuer + ".key"), c.reason, revokedAt);
        pem = listing.pemPath;
        der = listing.der;
      }
      if (static_cast<int>(depth) == c.silentDepth) {
        server->set("/" + issuer + ".crl", LoopbackHttpServer::Response::Stall());
        continue;
      }
      oracleCrls.push_back(pem);
      crls.push_back(Parsed(der));
      ASSERT_TRUE(crls.back());
      if (c.source == Source::Http) Serve(pki, depth, der);
      if (c.source == Source::Cached) {
        ASSERT_TRUE(ovidex::SaveCrlToCache(
            crls.back().get(), ovidex::GetCrlCachePath(ovidex::GetCrlCacheFolder(),
                                                       server->url("/" + issuer + ".crl"))));
      }
    }
    std::vector<X509_CRL*> carried;
    if (c.source == Source::Carried)
      for (const testpki::X509CrlPtr& crl : crls) carried.push_back(crl.get());

    const ovidex::VerifyResult r = subject.VerifyCarrying(carried);

    const bool revoked = c.revokedDepth > 0;
    const bool voids = revoked && (c.path == Path::Signature || c.reason == kc);
    const std::map<int, std::string> oracle = OracleByDepth(pki, leaf, oracleCrls);
    const CertChainEntry* chain = subject.Chain(r);
    const int count = subject.ChainCount(r);
    ASSERT_EQ(count, static_cast<int>(pki.cas.size()) + 1) << "the validated chain is shown whole";
    for (int depth = 0; depth + 1 < count; ++depth) {
      SCOPED_TRACE("depth " + std::to_string(depth));
      const auto said = oracle.find(depth);
      const bool oracleRevoked = said != oracle.end() && said->second == "certificate revoked";
      const bool oracleNoCrl =
          said != oracle.end() && said->second == "unable to get certificate CRL";
      EXPECT_EQ(oracleRevoked, revoked && depth == c.revokedDepth)
          << (said != oracle.end() ? said->second : "");
      EXPECT_EQ(oracleNoCrl, depth == c.silentDepth);
      EXPECT_EQ(chain[depth].revoked, oracleRevoked ? 1 : 0);
      // The levels above a revocation that decides are not asked.
      if (voids && depth > c.revokedDepth) continue;
      EXPECT_EQ(chain[depth].crlData.empty(), oracleNoCrl)
          << "a level without a CRL is not checked, never revoked";
    }
    EXPECT_EQ(chain[count - 1].revoked, 0) << "the anchor is not checked";

    const std::string embedded = c.source == Source::Carried ? " (embedded CRL)" : "";
    const std::string caRevoked = "CA certificate: Certificate revoked" + embedded;
    // A level left unchecked below every revocation makes the row "Not
    // checked" and is named in its note; the verdict stays.
    const bool unchecked = c.silentDepth >= 0 && !revoked;
    const std::string firstLevel = c.silentDepth == 0
                                       ? (timeStamp ? "TSA certificate" : "Signer certificate")
                                       : "CA certificate";
    const std::string uncheckedText =
        unchecked ? firstLevel + ": revocation not checked (no CRL)" : "";
    const int row = revoked ? 1 : unchecked ? -1 : 0;
    switch (c.path) {
      case Path::Signature:
        EXPECT_EQ(r.code, voids ? VerifyCode::Invalid : VerifyCode::Valid) << Utf8(r.reason);
        EXPECT_EQ(Utf8(r.reason), voids ? caRevoked : "");
        EXPECT_EQ(r.crlStatus, row);
        EXPECT_EQ(Utf8(r.crlNote), uncheckedText);
        break;
      case Path::DocTimeStamp:
        EXPECT_EQ(r.code, voids ? VerifyCode::Invalid : VerifyCode::Valid) << Utf8(r.reason);
        if (voids)
          EXPECT_EQ(Utf8(r.reason), caRevoked);
        else if (revoked)
          EXPECT_EQ(Utf8(r.reason).rfind(
                        "CA certificate revoked after the time-stamp (cessationOfOperation, ", 0),
                    0u)
              << Utf8(r.reason);
        else
          EXPECT_EQ(Utf8(r.reason), "");
        EXPECT_EQ(r.crlStatus, row);
        EXPECT_EQ(Utf8(r.crlNote), uncheckedText);
        break;
      case Path::SignerTimeStamp:
        EXPECT_EQ(r.code, VerifyCode::Valid) << "the signature's own state stays";
        EXPECT_EQ(Utf8(r.timeStampFault), voids ? "Time-stamp invalid: " + caRevoked : "");
        EXPECT_EQ(r.timeStampTime.empty(), voids);
        break;
    }
  }
}

// CRLs that anyone can add to a signature's or a token's CRL set, without a
// key of the PKI, each listing the certificate at its depth: naming no key,
// naming a stranger's key, naming the issuer's own key under another key's
// signature. Carried beside the genuine CRL of that level, on the three
// paths, such a CRL never decides: the chain reads as with the genuine CRLs
// alone, as `openssl verify -crl_check_all` given them all says. Carried in
// place of it, the level is left unchecked (the oracle: no usable CRL
// there), never revoked, and the row says so, naming the level.
TEST_F(ChainRevocation, ForgedCarriedCrlsNeverDecide) {
  enum class Forgery { NoKeyId, StrangersKeyId, IssuersKeyId };
  const char* const kForgeryNames[] = {"no key id", "a stranger's key id", "the issuer's key id"};
  const LayeredPki& pki = *pkis[3];
  const testpki::X509Ptr stranger = pki.Cert("stranger");
  const testpki::KeyPtr forgerKey = testpki::NewP256Key();
  for (const Path path : {Path::Signature, Path::DocTimeStamp, Path::SignerTimeStamp}) {
    const Subject subject(path, pki, false);
    for (const Forgery forgery : {Forgery::NoKeyId, Forgery::StrangersKeyId, Forgery::IssuersKeyId})
      for (std::size_t depth = 0; depth < pki.cas.size(); ++depth)
        for (const bool beside : {true, false}) {
          SCOPED_TRACE(std::string(Name(path)) + ", " + kForgeryNames[static_cast<int>(forgery)] +
                       ", depth " + std::to_string(depth) +
                       (beside ? ", beside the genuine CRL" : ", alone"));
          Fresh();
          const testpki::X509Ptr issuer = pki.Cert(pki.cas[depth]);
          const testpki::X509Ptr listed = pki.Cert(pki.At(depth, subject.Leaf()));
          // Older than the genuine CRLs: the oracle takes the latest of a
          // name's CRLs whose key identifier fits, signature unchecked.
          testpki::CrlProfile profile({listed.get()}, -7200);
          if (forgery == Forgery::StrangersKeyId) profile.authorityKeyOf = stranger.get();
          if (forgery == Forgery::IssuersKeyId) profile.authorityKeyOf = issuer.get();
          const testpki::X509CrlPtr forged =
              testpki::MakeCrl(profile, issuer.get(), forgerKey.get());
          const std::string forgedPem = testpki::WritePem(pki.Path("forged.crl.pem"), forged.get());

          std::vector<testpki::X509CrlPtr> genuine;
          std::vector<X509_CRL*> carried;
          std::vector<std::string> oracleCrls;
          for (std::size_t level = 0; level < pki.cas.size(); ++level) {
            if (level == depth && !beside) continue;
            genuine.push_back(GenuineCrl(pki, level));
            carried.push_back(genuine.back().get());
            oracleCrls.push_back(pki.Path(pki.cas[level] + ".crl"));
          }
          // First in the set, where a check that stops at the first CRL it
          // likes would meet it.
          carried.insert(carried.begin(), forged.get());
          oracleCrls.insert(oracleCrls.begin(), forgedPem);

          const ovidex::VerifyResult r = subject.VerifyCarrying(carried);
          const std::map<int, std::string> oracle = OracleByDepth(pki, subject.Leaf(), oracleCrls);
          const CertChainEntry* chain = subject.Chain(r);
          ASSERT_EQ(subject.ChainCount(r), 4);
          for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            const auto said = oracle.find(level);
            ASSERT_TRUE(said == oracle.end() || said->second != "certificate revoked");
            EXPECT_EQ(said != oracle.end(), level == static_cast<int>(depth) && !beside)
                << (said != oracle.end() ? said->second : "");
            EXPECT_EQ(chain[level].revoked, 0);
            EXPECT_EQ(chain[level].crlData.empty(), said != oracle.end());
            if (said == oracle.end()) {
              EXPECT_EQ(chain[level].crlData, testpki::Der(GenuineCrl(pki, level).get()));
            }
          }

          const std::string levelName =
              depth > 0 ? "CA certificate"
                        : (path == Path::Signature ? "Signer certificate" : "TSA certificate");
          const std::string why =
              forgery == Forgery::StrangersKeyId ? "no CRL" : "CRL signature invalid";
          const std::string unchecked =
              beside ? "" : levelName + ": revocation not checked (" + why + ")";
          EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
          if (path == Path::SignerTimeStamp) {
            EXPECT_EQ(Utf8(r.timeStampFault), "");
            EXPECT_FALSE(r.timeStampTime.empty());
          } else {
            EXPECT_EQ(Utf8(r.reason), "");
            EXPECT_EQ(Utf8(r.crlNote), unchecked);
            EXPECT_EQ(r.crlStatus, beside ? 0 : -1);
          }
        }
  }
}

// Two genuine CRLs of one issuer, both made by `openssl ca`: the older lists
// a certificate for cessationOfOperation after the token (which the token
// outlives), the next one, after its key was found compromised, for
// keyCompromise. The newer decides whichever order they are carried in, and
// when only the older is carried and the newer is at the distribution point;
// the certificate is the authority itself or the CA above it, on the
// document time-stamp and signer's time-stamp paths. The oracle, given both,
// finds it revoked at that depth.
TEST_F(ChainRevocation, TheNewestCrlOfAnIssuerDecides) {
  enum class Held { OlderFirst, NewerFirst, OlderCarriedNewerServed };
  const char* const kHeldNames[] = {"older carried first", "newer carried first",
                                    "older carried, newer served"};
  const LayeredPki& pki = *pkis[3];
  for (const Path path : {Path::DocTimeStamp, Path::SignerTimeStamp})
    for (std::size_t depth = 0; depth < 2; ++depth)
      for (const Held held : {Held::OlderFirst, Held::NewerFirst, Held::OlderCarriedNewerServed}) {
        SCOPED_TRACE(std::string(Name(path)) + ", depth " + std::to_string(depth) + ", " +
                     kHeldNames[static_cast<int>(held)]);
        Fresh();
        const Subject subject(path, pki, false);
        const std::string issuer = pki.cas[depth];
        const testpki::X509Ptr cert = pki.Cert(pki.At(depth, "tsa"));
        const testpki::OpensslCaCrl older = testpki::RevokeWithOpensslCa(
            folder, cert.get(), pki.Path(issuer + ".crt"), pki.Path(issuer + ".key"),
            "cessationOfOperation", testpki::GenTimeOf(subject.token) + 60);
        const testpki::OpensslCaCrl newer = testpki::ReissueWithReason(older, "keyCompromise");
        const testpki::X509CrlPtr olderCrl = Parsed(older.der);
        const testpki::X509CrlPtr newerCrl = Parsed(newer.der);

        std::vector<testpki::X509CrlPtr> others;
        std::vector<X509_CRL*> carried;
        std::vector<std::string> oracleCrls{older.pemPath, newer.pemPath};
        for (std::size_t level = 0; level < pki.cas.size(); ++level) {
          if (level == depth) continue;
          others.push_back(GenuineCrl(pki, level));
          carried.push_back(others.back().get());
          oracleCrls.push_back(pki.Path(pki.cas[level] + ".crl"));
        }
        carried.push_back(held == Held::NewerFirst ? newerCrl.get() : olderCrl.get());
        if (held == Held::OlderFirst) carried.push_back(newerCrl.get());
        if (held == Held::NewerFirst) carried.push_back(olderCrl.get());
        if (held == Held::OlderCarriedNewerServed) Serve(pki, depth, newer.der);

        const ovidex::VerifyResult r = subject.VerifyCarrying(carried);
        const std::map<int, std::string> oracle = OracleByDepth(pki, "tsa", oracleCrls);
        ASSERT_EQ(oracle.count(static_cast<int>(depth)), 1u);
        EXPECT_EQ(oracle.at(static_cast<int>(depth)), "certificate revoked");

        const CertChainEntry* chain = subject.Chain(r);
        EXPECT_EQ(chain[depth].revoked, 1);
        EXPECT_EQ(chain[depth].crlData, newer.der) << "the newer CRL decided";
        const std::string text = std::string(depth == 0 ? "TSA certificate" : "CA certificate") +
                                 ": Certificate revoked" +
                                 (held == Held::OlderCarriedNewerServed ? "" : " (embedded CRL)");
        if (path == Path::DocTimeStamp) {
          EXPECT_EQ(r.code, VerifyCode::Invalid) << Utf8(r.reason);
          EXPECT_EQ(Utf8(r.reason), text);
          EXPECT_EQ(r.crlStatus, 1);
        } else {
          EXPECT_EQ(r.code, VerifyCode::Valid) << "the signature's own state stays";
          EXPECT_EQ(Utf8(r.timeStampFault), "Time-stamp invalid: " + text);
          EXPECT_TRUE(r.timeStampTime.empty());
        }
      }
}

// Some levels' CRLs at hand (carried, or served) and the other levels'
// points refusing them: the row reads "Verified" only when every level below
// the anchor was checked, else "Not checked" naming the lowest level left
// unchecked, where the oracle misses a CRL; the verdict stays valid. On the
// signer's time-stamp path the signature, by the PKI's signer, carries them
// for both chains; the row is the signature's and the token keeps its time.
TEST_F(ChainRevocation, TheRowIsVerifiedOnlyWhenEveryLevelWasChecked) {
  struct Case {
    Path path;
    std::vector<std::size_t> carried;  // the depths whose CRL is carried
    std::vector<std::size_t> served;   // ... and served; every other point refuses
    int row;
    const char* text;  // why the row reads "Not checked"
  };
  const Case cases[] = {
      {Path::Signature, {0}, {}, -1, "CA certificate: revocation not checked (no CRL)"},
      {Path::Signature, {0, 1}, {}, -1, "CA certificate: revocation not checked (no CRL)"},
      {Path::Signature, {}, {1, 2}, -1, "Signer certificate: revocation not checked (no CRL)"},
      {Path::Signature, {0}, {1, 2}, 0, ""},
      {Path::DocTimeStamp, {0}, {}, -1, "CA certificate: revocation not checked (no CRL)"},
      {Path::DocTimeStamp, {0, 1, 2}, {}, 0, ""},
      {Path::SignerTimeStamp, {0}, {}, -1, "CA certificate: revocation not checked (no CRL)"},
      {Path::SignerTimeStamp, {0, 1}, {2}, 0, ""},
  };
  const LayeredPki& pki = *pkis[3];
  for (const Case& c : cases) {
    std::string held;
    for (std::size_t depth : c.carried) held += " carried " + std::to_string(depth);
    for (std::size_t depth : c.served) held += " served " + std::to_string(depth);
    SCOPED_TRACE(std::string(Name(c.path)) + ":" + held);
    Fresh();
    const Subject subject(c.path, pki, true);
    std::vector<testpki::X509CrlPtr> crls;
    std::vector<X509_CRL*> carried;
    std::vector<std::string> oracleCrls;
    for (std::size_t depth : c.carried) {
      crls.push_back(GenuineCrl(pki, depth));
      carried.push_back(crls.back().get());
      oracleCrls.push_back(pki.Path(pki.cas[depth] + ".crl"));
    }
    for (std::size_t depth : c.served) {
      Serve(pki, depth, testpki::ReadFile(pki.Path(pki.cas[depth] + ".crl.der")));
      oracleCrls.push_back(pki.Path(pki.cas[depth] + ".crl"));
    }
    ovidex::VerifyResult r;
    if (c.path == Path::SignerTimeStamp) {
      SignatureToStamp carrying(subject.data, subject.signer.get(), subject.signerKey.get(),
                                subject.Extra());
      carrying.bytes = testpki::AddCrls(carrying.bytes, carried);
      r = Verify(carrying.With(TokenOver(pki, carrying.value, "carrying")), subject.data, false);
      EXPECT_FALSE(r.timeStampTime.empty()) << Utf8(r.timeStampFault);
    } else {
      r = subject.VerifyCarrying(carried);
    }
    const std::map<int, std::string> oracle =
        OracleByDepth(pki, c.path == Path::DocTimeStamp ? "tsa" : "signer", oracleCrls);
    EXPECT_EQ(oracle.empty(), c.row == 0);
    for (const auto& [depth, error] : oracle) EXPECT_EQ(error, "unable to get certificate CRL");
    EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
    EXPECT_EQ(r.crlStatus, c.row);
    EXPECT_EQ(Utf8(r.reason), "");
    EXPECT_EQ(Utf8(r.crlNote), c.text);
    if (!oracle.empty()) {
      // The level named is the oracle's lowest.
      const int lowest = oracle.begin()->first;
      EXPECT_EQ(std::string(c.text).rfind(lowest == 0 ? "Signer" : "CA", 0), 0u);
    }
  }
}

// A signature with a time-stamp of the same three-level PKI, every point of
// which accepts the connection and never answers: the signer's three levels
// and its authority's three all wait within the one limit of the
// verification, and each point is asked.
TEST_F(ChainRevocation, SilentPointsOnEveryLevelEndWithinTheWaitLimit) {
  const LayeredPki& pki = *pkis[3];
  for (const std::string ca : {"root", "policy", "issuing"})
    server->set("/" + ca + ".crl", LoopbackHttpServer::Response::Stall());
  const Bytes data = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const testpki::X509Ptr signer = pki.Cert("signer");
  const testpki::KeyPtr key = pki.Key("signer");
  const testpki::X509Ptr issuing = pki.Cert("issuing");
  const testpki::X509Ptr policy = pki.Cert("policy");
  const SignatureToStamp toStamp(data, signer.get(), key.get(), {issuing.get(), policy.get()});
  const Bytes signature = toStamp.With(TokenOver(pki, toStamp.value, "silent"));

  const auto start = std::chrono::steady_clock::now();
  const ovidex::VerifyResult r = Verify(signature, data, false);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
  EXPECT_EQ(r.crlStatus, -1) << "no CRL could be had: not checked, never revoked";
  EXPECT_TRUE(r.timeStampFault.empty()) << Utf8(r.timeStampFault);
  for (const std::string ca : {"root", "policy", "issuing"})
    EXPECT_EQ(server->hits("/" + ca + ".crl"), 1) << ca;
  // The limit is the library's (15 s); the margin is for the work around the
  // downloads on a busy machine under the sanitizers.
  EXPECT_LT(waited, ovidex::kCrlWaitLimit + std::chrono::seconds(5));
  std::printf("three silent points on three levels: the verification took %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
}

// A signer's time-stamp gives its time only when an authority the user
// trusts for time-stamps made it, as `openssl ts -verify` (default paths)
// decides: not one the signer signed with his own certificate (no
// time-stamping purpose), nor a self-signed stranger's. Either way the
// signature's own verdict stays.
TEST_F(ChainRevocation, SignersTimeStampNeedsATrustedAuthority) {
  const LayeredPki& pki = *pkis[2];
  const Bytes data = testpki::ReadFile(FixturePath("signatures/data.bin"));
  const testpki::X509Ptr signer = pki.Cert("signer");
  const testpki::KeyPtr signerKey = pki.Key("signer");
  const testpki::X509Ptr stranger = pki.Cert("stranger");
  const testpki::KeyPtr strangerKey = pki.Key("stranger");
  const testpki::X509Ptr issuing = pki.Cert("issuing");
  struct Case {
    const char* name;
    X509* cert;  // null: the authority's own token
    EVP_PKEY* key;
    std::vector<X509*> chain;
    const char* oracleError;  // null: the oracle accepts it
    std::u16string fault;
  };
  const Case cases[] = {
      {"the signer's own key",
       signer.get(),
       signerKey.get(),
       {issuing.get()},
       "unsuitable certificate purpose",
       u"Time-stamp not checked: Certificate not valid for this usage"},
      {"a self-signed stranger",
       stranger.get(),
       strangerKey.get(),
       {},
       "self-signed certificate",
       u"Time-stamp not checked: Root CA is not trusted"},
      {"the authority", nullptr, nullptr, {}, nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const SignatureToStamp toStamp = SignatureToStamp::ByFixtureSigner(data);
    const Bytes token = TokenOver(pki, toStamp.value, "stamp");
    const Bytes made = c.cert ? SignedAgain(token, c.cert, c.key, c.chain) : token;
    testpki::WriteFile(pki.Path("made.tst"), made);
    const Bytes stamped = toStamp.With(made);
    const std::string oracle =
        Output("openssl ts -verify -token_in -in " + Quoted(pki.Path("made.tst")) + " -data " +
               Quoted(pki.Path("stamp.bin")) + " -CAfile " + Quoted(bundle) + " -untrusted " +
               Quoted(pki.Path("untrusted.pem")));
    if (c.oracleError)
      EXPECT_NE(oracle.find(c.oracleError), std::string::npos) << oracle;
    else
      EXPECT_NE(oracle.find("Verification: OK"), std::string::npos) << oracle;
    const ovidex::VerifyResult r = Verify(stamped, data, false);
    EXPECT_EQ(r.code, VerifyCode::Valid) << Utf8(r.reason);
    EXPECT_EQ(r.hasTimeStamp, 1);
    EXPECT_EQ(r.timeStampFault, c.fault);
    EXPECT_EQ(r.timeStampTime.empty(), !c.fault.empty());
  }
}

}  // namespace
