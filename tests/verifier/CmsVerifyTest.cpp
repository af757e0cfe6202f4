// The verification pipeline over CMS signatures made by `openssl cms -sign`,
// judged against `openssl cms -verify` where the oracle can tell.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>
#include <sys/mman.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "TestPki.h"
#include "support/LoopbackHttpServer.h"
#include "verifier/CertChain.h"
#include "verifier/CertText.h"
#include "verifier/CertificateStores.h"
#include "verifier/CrlChecker.h"
#include "verifier/VerifyPipeline.h"

namespace {

using ovidex::VerifyCode;
using testpki::Bytes;
using testpki::FixturePath;
using testpki::ReadFile;

// Inputs for one call of Verify: the CMS bytes, the signed bytes, and an optional subFilter and
// signingTime that stay null unless a test sets them.
struct Request {
  Bytes contents;
  Bytes data;
  const char16_t* subFilter = nullptr;
  const char16_t* signingTime = nullptr;
};

// Fills a zeroed VerifyRequest at index 0 from the Request and runs the pipeline. It returns
// whatever VerifySignatureRequest wrote into the result, so every expectation below reads fields
// of that one VerifyResult.
ovidex::VerifyResult Verify(const Request& in) {
  VerifyRequest request{};
  request.index = 0;
  // An empty vector becomes a null pointer rather than data() of an empty buffer, so a missing
  // signature or missing signed range reaches the pipeline as null with length zero.
  request.contents = in.contents.empty() ? nullptr : in.contents.data();
  request.contentsLength = static_cast<uint32_t>(in.contents.size());
  request.signedData = in.data.empty() ? nullptr : in.data.data();
  request.signedDataLength = static_cast<uint32_t>(in.data.size());
  request.subFilter = in.subFilter;
  request.signingTime = in.signingTime;
  // Each call builds its own CrlStore object, so CRLs added while checking one signature are not
  // in the store handed to the next call.
  ovidex::CrlStore crls;
  ovidex::VerifyResult result;
  ovidex::VerifySignatureRequest(crls, result, request);
  return result;
}

Bytes Signature(const std::string& name) {
  return ReadFile(FixturePath("signatures/" + name + ".p7s"));
}
Bytes Data() { return ReadFile(FixturePath("signatures/data.bin")); }

// Returns true only when `openssl cms -verify` exits with status 0, checking the fixture signature
// over data.bin against the test root as its only CA file. `-binary` keeps the content bytes from
// being translated, so both sides hash the same bytes.
bool OracleAccepts(const std::string& name) {
  return testpki::Run("openssl cms -verify -binary -inform DER -in " +
                      FixturePath("signatures/" + name + ".p7s") + " -content " +
                      FixturePath("signatures/data.bin") + " -CAfile " +
                      FixturePath("pki/root.crt") + " -out /dev/null") == 0;
}

// Keeps code units below 0x80 and turns every other unit into '?', so "é" becomes "?". Comparisons
// through it only match reasons exactly when they are ASCII; non-ASCII reasons are compared as raw
// u16 strings instead.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// One row of the parameterised table: the fixture name and every result field the test expects for
// it.
struct CmsCase {
  const char* fixture;
  VerifyCode code;
  const char16_t* reason;
  // Expected r.integrity: 1 when the digest matched, or kNotChecked when no comparison was made.
  int integrity;
  // Expected r.trust as the pipeline reports it. In this table it is 0 for the chains that
  // validate and for the algorithm failures over a full chain, and -1 where the chain itself
  // fails.
  int trust;
  int chainCount;
  bool stricterThanOpenSsl = false;  // refused on purpose where `openssl cms` accepts
};

// Shorthand for the integrity value the pipeline reports when it never compared the digest.
constexpr int kNotChecked = ovidex::kIntegrityNotChecked;

// gtest prints a parameter through this overload, so a failing row is shown by its fixture name
// instead of as raw struct bytes.
void PrintTo(const CmsCase& c, std::ostream* out) { *out << c.fixture; }

// gtest test names allow only letters, digits and underscores, so "rsa-as-key" becomes the case
// name "rsa_as_key".
std::string CaseName(const ::testing::TestParamInfo<CmsCase>& tested) {
  std::string name = tested.param.fixture;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

class CmsFixtures : public ::testing::TestWithParam<CmsCase> {};

// No subFilter is passed, so every row goes down the CMS path and isDocTimeStamp must stay 0.
TEST_P(CmsFixtures, VerifyToTheExpectedOutcomeAndAgreeWithOpenSsl) {
  const CmsCase& c = GetParam();
  const ovidex::VerifyResult r = Verify({Signature(c.fixture), Data()});
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(Utf8(r.reason), Utf8(c.reason));
  EXPECT_EQ(r.integrity, c.integrity);
  EXPECT_EQ(r.trust, c.trust);
  EXPECT_EQ(r.signerChainCount, c.chainCount);
  EXPECT_EQ(r.isDocTimeStamp, 0);
  // The oracle must accept exactly when the pipeline says Valid, unless the row is marked
  // stricter. For example, p256-as-rsa is NotJudged but flagged, so `openssl cms` must still
  // accept it. rsa-as-ecdsa is NotJudged and not flagged, so the oracle must refuse it too.
  EXPECT_EQ(r.code == VerifyCode::Valid || c.stricterThanOpenSsl, OracleAccepts(c.fixture))
      << "openssl cms -verify disagrees";
}

// chainCount 3 means signer, intermediate and root. nochain, selfsigned, expired and the usage
// failures stop at the one signer certificate, and nocerts finds none at all. Note that notyet is
// expected with the same reason text as expired.
INSTANTIATE_TEST_SUITE_P(
    Signatures, CmsFixtures,
    ::testing::Values(
        CmsCase{"rsa", VerifyCode::Valid, u"", 1, 0, 3},
        CmsCase{"pss", VerifyCode::Valid, u"", 1, 0, 3},
        CmsCase{"p256", VerifyCode::Valid, u"", 1, 0, 3},
        CmsCase{"keyid", VerifyCode::Valid, u"", 1, 0, 3},
        CmsCase{"noattr", VerifyCode::Valid, u"", 1, 0, 3},
        CmsCase{"nocerts", VerifyCode::NotJudged, u"Signer certificate not found", kNotChecked, -1,
                0},
        CmsCase{"nochain", VerifyCode::NotJudged, u"Issuer certificate not found", 1, -1, 1},
        CmsCase{"selfsigned", VerifyCode::NotJudged, u"Root CA is not trusted", 1, -1, 1},
        CmsCase{"expired", VerifyCode::NotJudged, u"Certificate has expired", 1, -1, 1},
        CmsCase{"notyet", VerifyCode::NotJudged, u"Certificate has expired", 1, -1, 1},
        CmsCase{"badku", VerifyCode::NotJudged, u"Certificate not valid for this usage", 1, -1, 1},
        CmsCase{"serverauth", VerifyCode::NotJudged, u"Certificate not valid for this usage", 1, -1,
                1},
        // The bare key algorithm as the signature algorithm, as some signers write it.
        CmsCase{"rsa-as-key", VerifyCode::Valid, u"", 1, 0, 3},
        CmsCase{"p256-as-key", VerifyCode::Valid, u"", 1, 0, 3},
        // Signers whose signature the check cannot verify, or whose SignerInfo
        // names an algorithm of another key family than their key.
        CmsCase{"ed25519", VerifyCode::NotJudged, u"Unsupported signature algorithm (1.3.101.112)",
                kNotChecked, 0, 3},
        CmsCase{"rsa-as-ecdsa", VerifyCode::NotJudged,
                u"Signature algorithm does not match the signer's key (ecdsa-with-SHA256, RSA key)",
                kNotChecked, 0, 3},
        CmsCase{"rsa-as-dsa", VerifyCode::NotJudged,
                u"Signature algorithm does not match the signer's key (dsa_with_SHA256, RSA key)",
                kNotChecked, 0, 3},
        CmsCase{"p256-as-rsa", VerifyCode::NotJudged,
                u"Signature algorithm does not match the signer's key (sha256WithRSAEncryption, EC "
                u"key)",
                kNotChecked, 0, 3, true},
        // RSASSA-PSS with NULL parameters: no check can be set up, as
        // `openssl cms` stops at "invalid pss parameters"; nothing was compared.
        CmsCase{"pss-null", VerifyCode::NotJudged,
                u"Signature could not be checked (invalid pss parameters)", kNotChecked, 0, 3}),
    CaseName);

// Integrity comes before trust: altered bytes are a mismatch whoever signed
// them, as `openssl cms -verify -noverify` says.
TEST(CmsVerify, AlteredOrMissingSignedBytesAreAMismatch) {
  // Flipping the lowest bit of byte 100 requires data.bin to hold more than 100 bytes. The
  // truncated copy and the empty vector cover the other two ways the signed range can differ.
  Bytes altered = Data();
  altered[100] ^= 1;
  Bytes shorter = Data();
  shorter.pop_back();
  struct Signer {
    const char* fixture;
    int trust;
  };
  // These signers include untrusted and expired ones. A mismatch must be reported as Invalid
  // whether the chain is good or not, while trust is still reported on its own as 0 or -1.
  for (const Signer& signer : {Signer{"rsa", 0}, Signer{"pss", 0}, Signer{"selfsigned", -1},
                               Signer{"nochain", -1}, Signer{"expired", -1}}) {
    // Bytes() reaches the pipeline as a null signed range (see Verify), and it must still read as
    // a mismatch rather than a missing-input error.
    for (const Bytes& data : {altered, shorter, Bytes()}) {
      const ovidex::VerifyResult r = Verify({Signature(signer.fixture), data});
      EXPECT_EQ(r.code, VerifyCode::Invalid) << signer.fixture;
      EXPECT_EQ(Utf8(r.reason), "Signature mismatch: document may have been altered");
      EXPECT_EQ(r.integrity, 0);
      // Trust stays what the chain alone decides: 0 for rsa and pss, -1 for the others. This shows
      // integrity and trust are judged separately.
      EXPECT_EQ(r.trust, signer.trust);
    }
    // `-noverify` skips certificate checks, so a non-zero exit here can only come from the content
    // digest. That agrees with Invalid for every signer, trusted or not.
    testpki::WriteFile(testing::TempDir() + "/altered.bin", altered);
    EXPECT_NE(testpki::Run("openssl cms -verify -noverify -binary -inform DER -in " +
                           FixturePath(std::string("signatures/") + signer.fixture + ".p7s") +
                           " -content " + testing::TempDir() + "/altered.bin -out /dev/null"),
              0);
  }
  // Full verification against the root must also fail over the altered bytes, not only the
  // digest-only run.
  testpki::WriteFile(testing::TempDir() + "/altered.bin", altered);
  EXPECT_NE(testpki::Run("openssl cms -verify -binary -inform DER -in " +
                         FixturePath("signatures/rsa.p7s") + " -content " + testing::TempDir() +
                         "/altered.bin -CAfile " + FixturePath("pki/root.crt") + " -out /dev/null"),
            0);
}

// A signer whose algorithm cannot be set up compared nothing: altered bytes
// cannot show through it either, and `openssl cms` stops before comparing.
TEST(CmsVerify, AlgorithmThatCannotBeSetUpIsNotCheckedOverAlteredBytes) {
  Bytes altered = Data();
  altered[100] ^= 1;
  // Altered content must not turn pss-null into Invalid, because its algorithm is refused before
  // any digest comparison takes place.
  const ovidex::VerifyResult r = Verify({Signature("pss-null"), altered});
  EXPECT_EQ(r.code, VerifyCode::NotJudged);
  EXPECT_EQ(Utf8(r.reason), "Signature could not be checked (invalid pss parameters)");
  EXPECT_EQ(r.integrity, kNotChecked);
  // stderr of the oracle is captured in a file so the test can check that openssl stops for the
  // same reason the pipeline gives.
  const std::string output = testing::TempDir() + "/pss-null.txt";
  EXPECT_NE(testpki::Run("openssl cms -verify -noverify -binary -inform DER -in " +
                         FixturePath("signatures/pss-null.p7s") + " -content " +
                         FixturePath("signatures/data.bin") + " -out /dev/null 2> " + output),
            0);
  const Bytes said = ReadFile(output);
  // The check passes if "invalid pss parameters" appears anywhere in the captured stderr.
  EXPECT_NE(std::string(said.begin(), said.end()).find("invalid pss parameters"),
            std::string::npos);
}

TEST(CmsVerify, ContentsThatAreNotCmsOrMissingAreRejected) {
  // Five ASCII bytes are not DER CMS. The parse failure is reported as NotJudged with integrity
  // kNotChecked, never as a mismatch.
  const ovidex::VerifyResult garbage = Verify({Bytes{'h', 'e', 'l', 'l', 'o'}, Data()});
  EXPECT_EQ(garbage.code, VerifyCode::NotJudged);
  // The expected reasons are compared as raw u16 strings because Utf8 would turn their non-ASCII
  // characters into '?'.
  EXPECT_EQ(garbage.reason, u"CMS 메시지 업데이트 실패");
  EXPECT_EQ(garbage.integrity, kNotChecked);
  // Empty contents become a null pointer in Verify and get their own reason, distinct from the one
  // for unparsable bytes.
  const ovidex::VerifyResult missing = Verify({Bytes(), Data()});
  EXPECT_EQ(missing.code, VerifyCode::NotJudged);
  EXPECT_EQ(missing.reason, u"서명 데이터가 없습니다.");
  EXPECT_EQ(missing.integrity, kNotChecked);
}

TEST(CmsVerify, ZeroPaddingAfterTheSignatureIsIgnored) {
  Bytes padded = Signature("p256");
  // contentsLength counts the 8192 trailing zeros. Verification must stop at the end of the DER
  // structure and still return Valid.
  padded.resize(padded.size() + 8192, 0);
  EXPECT_EQ(Verify({padded, Data()}).code, VerifyCode::Valid);
}

TEST(CmsVerify, SignedRangePastTwoGibIsHashedWhole) {
  // 2^31 + 1 = 2147483649 bytes. That is two more than the largest signed 32-bit value but still
  // fits the uint32_t length field, so any handling of the length as a signed int would go wrong
  // here.
  constexpr std::size_t kSize = (std::size_t{1} << 31) + 1;
  // Untouched anonymous pages all read as the one zero page: no memory is used.
  void* mapped =
      mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // The mapping only reserves address space (MAP_NORESERVE, read-only). The test stops here if the
  // system refuses it.
  ASSERT_NE(mapped, MAP_FAILED);
  madvise(mapped, kSize, MADV_HUGEPAGE);  // fewer page faults: the huge zero page serves
  const auto* bytes = static_cast<const std::uint8_t*>(mapped);
  const testpki::KeyPtr key = testpki::NewP256Key();
  // A null issuer certificate makes the certificate sign itself with its own key, which is why
  // trust is not expected below and only integrity is checked.
  const testpki::X509Ptr cert = testpki::MakeCert(testpki::CertProfile::Leaf("Large Range Signer"),
                                                  key.get(), nullptr, key.get());
  // The signature is made over the whole mapped range, so a matching digest proves the pipeline
  // hashed every one of the 2147483649 bytes.
  const Bytes signature = testpki::SignDetachedRange(bytes, kSize, cert.get(), key.get());
  VerifyRequest request{};
  request.contents = signature.data();
  request.contentsLength = static_cast<uint32_t>(signature.size());
  request.signedData = bytes;
  // The cast is exact because kSize stays below 2^32.
  request.signedDataLength = static_cast<uint32_t>(kSize);
  ovidex::CrlStore crls;
  ovidex::VerifyResult r;
  ovidex::VerifySignatureRequest(crls, r, request);
  // The mapping is released before the assertion, so it is freed even when the expectation fails.
  munmap(mapped, kSize);
  EXPECT_EQ(r.integrity, 1);  // the self-signed signer is not trusted; the bytes are intact
}

TEST(CmsVerify, SignerDetailsAndChainEntriesComeFromTheCertificates) {
  const ovidex::VerifyResult r = Verify({Signature("rsa"), Data()});
  // ASSERT, not EXPECT: the signerChain indexing below needs three entries.
  ASSERT_EQ(r.signerChainCount, 3);
  const testpki::X509Ptr signer = testpki::LoadCert(FixturePath("pki/signer-rsa.crt"));
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get_serialNumber(signer.get()), nullptr);
  char* serialHex = BN_bn2hex(serial);
  // BN_bn2hex gives upper-case hex of the fixture certificate's serial, which serialNumber must
  // match character for character.
  EXPECT_EQ(Utf8(r.serialNumber), serialHex);
  OPENSSL_free(serialHex);
  BN_free(serial);
  EXPECT_EQ(r.signerName, u"Ovidex Test Signer RSA");
  // Certificate dates are shown as "YYYY-MM-DD HH:MM:SS", with nothing before or after.
  const std::regex utcTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(Utf8(r.validFrom), utcTime));
  EXPECT_TRUE(std::regex_match(Utf8(r.validTo), utcTime));
  // signingTime carries both renderings, a UTC part and a local part, in that order (see
  // LocalTimeFollowsTheTimeZone for the exact form).
  EXPECT_TRUE(std::regex_match(Utf8(r.signingTime), std::regex(R"(.* \(UTC\), .* \(Local\))")));

  // Entries run from signer to root: index 0 is the leaf, 1 the CA, 2 the root.
  const ovidex::CertChainEntry& leaf = r.signerChain[0];
  EXPECT_EQ(leaf.isSignerCert, 1);
  EXPECT_EQ(leaf.subject, u"Ovidex Test Signer RSA");
  EXPECT_EQ(leaf.issuer, u"Ovidex Test Intermediate CA");
  EXPECT_EQ(leaf.signatureAlgorithm, u"SHA256withRSA");
  EXPECT_EQ(leaf.signatureAlgorithmOid, u"1.2.840.113549.1.1.11");
  EXPECT_EQ(leaf.certData, testpki::Der(signer.get()));
  // crlChecked is 1 on the leaf even though the overall crlStatus below is -1 because no CRL was
  // found.
  EXPECT_EQ(leaf.crlChecked, 1);
  EXPECT_EQ(leaf.revoked, 0);
  EXPECT_EQ(r.signerChain[1].isCA, 1);
  EXPECT_EQ(r.signerChain[1].subject, u"Ovidex Test Intermediate CA");
  EXPECT_EQ(r.signerChain[2].isRoot, 1);
  EXPECT_EQ(r.signerChain[2].subject, u"Ovidex Test Root CA");
  EXPECT_EQ(r.crlStatus, -1);  // no CRL anywhere, yet valid
  EXPECT_EQ(r.hasTimeStamp, 0);
}

// A serial number reads the same wherever it is shown (certificate details,
// a CRL's revoked list): its content octets, the sign octet included.
TEST(CertText, SerialHexShowsTheEncodedOctets) {
  struct Case {
    long value;
    const char* hex;
  } cases[] = {{0x1002, "1002"}, {0x80, "0080"}, {0, "00"}, {-1, "FF"}};
  for (const Case& c : cases) {
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASSERT_EQ(ASN1_INTEGER_set(serial, c.value), 1);
    std::u16string expected;
    // Widens the ASCII expectation to char16_t one unit at a time.
    for (const char* h = c.hex; *h != 0; ++h) expected.push_back(static_cast<char16_t>(*h));
    EXPECT_EQ(ovidex::SerialHex(serial), expected) << c.value;
    ASN1_INTEGER_free(serial);
  }
  // A null serial yields an empty string rather than failing.
  EXPECT_EQ(ovidex::SerialHex(nullptr), u"");
}

TEST(CmsVerify, SigningTimeFallsBackToTheRequestDate) {
  struct Case {
    const char16_t* pdfDate;
    const char16_t* shown;
  };
  // The date is shown without applying its offset: with or without +09'00', 03:04:05 is displayed
  // as-is. A string one digit short, or one without the D: prefix and with trailing ZZ, gives an
  // empty result.
  for (const Case& c : {Case{u"D:20240102030405+09'00'", u"2024-01-02 03:04:05"},
                        Case{u"D:20240102030405", u"2024-01-02 03:04:05"},
                        Case{u"D:2024010203040", u""}, Case{u"20240102030405ZZ", u""}}) {
    // "noattr" has no signing-time attribute, so the shown time can only come from the request
    // date. Verify must agree with PdfDateText for every case.
    EXPECT_EQ(Verify({Signature("noattr"), Data(), nullptr, c.pdfDate}).signingTime, c.shown);
    EXPECT_EQ(ovidex::PdfDateText(c.pdfDate), c.shown);
  }
}

TEST(CmsVerify, LocalTimeFollowsTheTimeZone) {
  std::tm utc{};
  // struct tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
  utc.tm_year = 124;
  utc.tm_mon = 0;
  utc.tm_mday = 2;
  utc.tm_hour = 3;
  utc.tm_min = 4;
  utc.tm_sec = 5;
  // POSIX TZ strings invert the sign, so "KST-9" is nine hours ahead of UTC. 03:04:05 UTC
  // therefore reads 12:04:05 local.
  setenv("TZ", "KST-9", 1);
  tzset();
  const std::u16string text = ovidex::FormatUtcLocalTime(utc);
  // TZ is set to UTC right after formatting, so later tests that render local time do not inherit
  // the +9 zone.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(text, u"2024-01-02 03:04:05 (UTC), 2024-01-02 12:04:05 (Local)");
}

TEST(CmsVerify, SubFilterChoosesThePath) {
  // The PDF CMS subFilter takes the same CMS path as passing none and gives Valid.
  const ovidex::VerifyResult cms = Verify({Signature("rsa"), Data(), u"adbe.pkcs7.detached"});
  EXPECT_EQ(cms.code, VerifyCode::Valid);
  // Both casings must select the time-stamp path, so the comparison ignores case.
  for (const char16_t* subFilter : {u"ETSI.RFC3161", u"etsi.rfc3161"}) {
    const ovidex::VerifyResult stamp =
        Verify({Signature("rsa"), Data(), subFilter, u"D:20240102030405Z"});
    EXPECT_EQ(stamp.isDocTimeStamp, 1);
    EXPECT_EQ(stamp.hasTimeStamp, 1);
    // A CMS signature is not a time-stamp token: nothing could be checked.
    EXPECT_EQ(stamp.code, VerifyCode::NotJudged);
    // rfind from position 0 returning 0 is a prefix test: only the start of the reason is fixed,
    // because the code in parentheses may vary.
    EXPECT_EQ(Utf8(stamp.reason).rfind("DocTimeStamp verification failed (0x", 0), 0u);
    // On this path the shown signing time comes from the request date, because the token could not
    // supply one.
    EXPECT_EQ(stamp.signingTime, u"2024-01-02 03:04:05");
  }
  // A subFilter that only starts with ETSI.RFC3161 does not count as a match, so the CMS path runs
  // and returns Valid.
  EXPECT_EQ(Verify({Signature("rsa"), Data(), u"ETSI.RFC3161x"}).code, VerifyCode::Valid);
}

TEST(CmsVerify, AnUnknownDigestAlgorithmIsNotReportedAsAlteration) {
  Bytes signature = Signature("p256");
  // The eleven bytes the test names sha256Oid; every place they occur in the fixture is patched
  // below.
  const Bytes sha256Oid{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  int patched = 0;
  // Each search restarts one byte past the previous hit. The patched hit no longer matches, so
  // nothing is counted twice.
  for (auto it =
           std::search(signature.begin(), signature.end(), sha256Oid.begin(), sha256Oid.end());
       it != signature.end();
       it = std::search(it + 1, signature.end(), sha256Oid.begin(), sha256Oid.end())) {
    *(it + 10) = 0x63;
    ++patched;
  }
  // Guards against a fixture that lacks the sequence, which would leave the signature untouched
  // and make the test prove nothing.
  ASSERT_GT(patched, 0);
  const ovidex::VerifyResult r = Verify({signature, Data()});
  // An unknown digest must come out as NotJudged with no comparison made, not as Invalid with a
  // mismatch.
  EXPECT_EQ(r.code, VerifyCode::NotJudged);
  EXPECT_EQ(Utf8(r.reason), "Unsupported signature algorithm (2.16.840.1.101.3.4.2.99)");
  EXPECT_EQ(r.integrity, kNotChecked);
}

TEST(CmsVerify, SignerCertificateFoundInTheUserStores) {
  // Requires XDG_CONFIG_HOME to be set in the test environment; the user store folders are built
  // under it.
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  const std::string my = config + "/Norvale/Ovidex/MY";
  const std::string ca = config + "/Norvale/Ovidex/CA";
  std::filesystem::create_directories(my);
  std::filesystem::create_directories(ca);
  // With only the signer certificate in the MY store, the nocerts signature finds its signer, and
  // the failure moves on to the missing issuer.
  std::filesystem::copy_file(FixturePath("pki/signer-rsa.crt"), my + "/signer.pem");
  EXPECT_EQ(Utf8(Verify({Signature("nocerts"), Data()}).reason), "Issuer certificate not found");
  // The CA store copy is DER while the MY copy is PEM, so both encodings are read from the stores.
  std::filesystem::copy_file(FixturePath("pki/inter.der"), ca + "/inter.der");
  const ovidex::VerifyResult r = Verify({Signature("nocerts"), Data()});
  // Store folders are removed before the expectations run, so a failure does not leave
  // certificates behind for later tests.
  std::filesystem::remove_all(config + "/Norvale");
  EXPECT_EQ(r.code, VerifyCode::Valid);
  EXPECT_EQ(r.signerName, u"Ovidex Test Signer RSA");
  EXPECT_EQ(r.signerChainCount, 3);
}

// Embedded CRLs: the signature carries them, no network is involved.
class EmbeddedCrl : public ::testing::Test {
 protected:
  // Decodes a fixture CRL from DER. d2i_X509_CRL returns null on bad input, so the wrapper can
  // hold null.
  testpki::X509CrlPtr FixtureCrl(const std::string& name) {
    const Bytes der = ReadFile(FixturePath("pki/" + name + ".crl.der"));
    const unsigned char* p = der.data();
    return testpki::X509CrlPtr(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
  }
  // Each test gets freshly loaded root, root key and intermediate certificates from the fixtures.
  testpki::X509Ptr root = testpki::LoadCert(FixturePath("pki/root.crt"));
  testpki::KeyPtr rootKey = testpki::LoadKey(FixturePath("pki/root.key"));
  testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
};

TEST_F(EmbeddedCrl, RevokedSignerAgreesWithOpenSslVerify) {
  const testpki::X509CrlPtr crl = FixtureCrl("inter");
  // The inter fixture CRL is added to the "revoked" signature, so the revocation data travels
  // inside the CMS itself.
  const ovidex::VerifyResult r =
      Verify({testpki::AddCrls(Signature("revoked"), {crl.get()}), Data()});
  EXPECT_EQ(r.code, VerifyCode::Invalid);
  // Trust stays 1 because the chain validated; the revocation alone makes the code Invalid and
  // crlStatus 1.
  EXPECT_EQ(r.trust, 1);
  EXPECT_EQ(r.crlStatus, 1);
  EXPECT_EQ(Utf8(r.reason), "Signer certificate: Certificate revoked (embedded CRL)");
  EXPECT_EQ(r.signerChain[0].revoked, 1);
  // crlData records the exact DER of the CRL that decided the leaf's status.
  EXPECT_EQ(r.signerChain[0].crlData, testpki::Der(crl.get()));
  // openssl verify with the same CRL must also refuse the revoked certificate.
  EXPECT_NE(testpki::Run("openssl verify -crl_check -CAfile " + FixturePath("pki/chain.pem") +
                         " -CRLfile " + FixturePath("pki/inter.crl") + " " +
                         FixturePath("pki/revoked.crt")),
            0);
}

TEST_F(EmbeddedCrl, CurrentCrlsThatListNothingGiveCrlStatusZero) {
  const testpki::X509CrlPtr interCrl = FixtureCrl("inter");
  const testpki::X509CrlPtr rootCrl = FixtureCrl("root");
  // Both the intermediate's and the root's CRLs are carried, so each chain link has a current CRL
  // that lists nothing.
  const ovidex::VerifyResult r =
      Verify({testpki::AddCrls(Signature("rsa"), {interCrl.get(), rootCrl.get()}), Data()});
  EXPECT_EQ(r.code, VerifyCode::Valid);
  EXPECT_EQ(r.crlStatus, 0);
  EXPECT_EQ(r.signerChain[0].crlChecked, 1);
  EXPECT_EQ(r.signerChain[0].revoked, 0);
  // The CA entry is checked too and its crlData is the root's CRL: each entry records the CRL of
  // its own issuer.
  EXPECT_EQ(r.signerChain[1].crlChecked, 1);
  EXPECT_EQ(r.signerChain[1].revoked, 0);
  EXPECT_EQ(r.signerChain[1].crlData, testpki::Der(rootCrl.get()));
  // `-crl_check_all` checks every link, and openssl must accept with the same two CRLs.
  EXPECT_EQ(testpki::Run("openssl verify -crl_check_all -CAfile " + FixturePath("pki/chain.pem") +
                         " -CRLfile " + FixturePath("pki/inter.crl") + " -CRLfile " +
                         FixturePath("pki/root.crl") + " " + FixturePath("pki/signer-rsa.crt")),
            0);
}

TEST_F(EmbeddedCrl, RevokedCaCertificate) {
  const testpki::X509CrlPtr interCrl = FixtureCrl("inter");
  // A root CRL made in place that lists the intermediate, so the revocation falls on the CA link
  // rather than the leaf.
  const testpki::X509CrlPtr rootCrl =
      testpki::MakeCrl(testpki::CrlProfile({inter.get()}), root.get(), rootKey.get());
  const ovidex::VerifyResult r =
      Verify({testpki::AddCrls(Signature("rsa"), {interCrl.get(), rootCrl.get()}), Data()});
  EXPECT_EQ(r.code, VerifyCode::Invalid);
  EXPECT_EQ(r.trust, 1);
  EXPECT_EQ(r.crlStatus, 1);
  EXPECT_EQ(Utf8(r.reason), "CA certificate: Certificate revoked (embedded CRL)");
  // Only index 1 is revoked, and the reason names the CA certificate rather than the signer.
  EXPECT_EQ(r.signerChain[0].revoked, 0);
  EXPECT_EQ(r.signerChain[1].revoked, 1);
}

TEST_F(EmbeddedCrl, ForgedCrlIsNotTrusted) {
  const testpki::KeyPtr otherKey = testpki::NewP256Key();
  // The CRL claims the intermediate as issuer but is signed with an unrelated key, so its
  // signature does not verify under the intermediate.
  const testpki::X509CrlPtr forged =
      testpki::MakeCrl(testpki::CrlProfile(), inter.get(), otherKey.get());
  const ovidex::VerifyResult r =
      Verify({testpki::AddCrls(Signature("rsa"), {forged.get()}), Data()});
  EXPECT_EQ(r.code, VerifyCode::Valid);
  EXPECT_EQ(Utf8(r.reason), "");
  // The forged CRL is ignored: the result stays Valid, crlStatus stays -1 as if no CRL existed,
  // and only crlNote tells why.
  EXPECT_EQ(r.crlStatus, -1);
  EXPECT_EQ(Utf8(r.crlNote), "Signer certificate: revocation not checked (CRL signature invalid)");
}

// A CRL of the issuer that lists the certificate revokes it however old it is;
// one past its next update that does not list it proves nothing either way.
TEST_F(EmbeddedCrl, StaleCrlRevokesButDoesNotClear) {
  const testpki::KeyPtr interKey = testpki::LoadKey(FixturePath("pki/inter.key"));
  const testpki::X509Ptr revoked = testpki::LoadCert(FixturePath("pki/revoked.crt"));
  // The two offsets make this CRL stale, as the comment above describes, while it still lists the
  // revoked certificate.
  const testpki::X509CrlPtr staleRevoking = testpki::MakeCrl(
      testpki::CrlProfile({revoked.get()}, -7200, -3600), inter.get(), interKey.get());
  const ovidex::VerifyResult s =
      Verify({testpki::AddCrls(Signature("revoked"), {staleRevoking.get()}), Data()});
  EXPECT_EQ(s.code, VerifyCode::Invalid);
  EXPECT_EQ(Utf8(s.reason), "Signer certificate: Certificate revoked (embedded CRL)");
  EXPECT_EQ(s.crlStatus, 1);
  // The stale CRL is what decided, and it is recorded as the leaf's crlData.
  EXPECT_EQ(s.signerChain[0].crlData, testpki::Der(staleRevoking.get()));

  const testpki::X509CrlPtr staleEmpty =
      testpki::MakeCrl(testpki::CrlProfile({}, -7200, -3600), inter.get(), interKey.get());
  const ovidex::VerifyResult clear =
      Verify({testpki::AddCrls(Signature("rsa"), {staleEmpty.get()}), Data()});
  EXPECT_EQ(clear.code, VerifyCode::Valid);
  EXPECT_EQ(clear.crlStatus, -1) << "nothing was consulted that speaks for today";
}

// A signature that carries a lookalike of the intermediate (same names and
// key identifiers, another key, expired, its own distribution point) first,
// and a CRL signed with the lookalike's key: revocation still follows the
// chain OpenSSL validated.
TEST_F(EmbeddedCrl, ForgedIntermediateDoesNotHideTheRealRevocation) {
  const testpki::X509Ptr revoked = testpki::LoadCert(FixturePath("pki/revoked.crt"));
  const testpki::KeyPtr revokedKey = testpki::LoadKey(FixturePath("pki/revoked.key"));
  testsupport::LoopbackHttpServer server;
  // A key of the real one's type, or OpenSSL would not take it for an issuer;
  // a short one, so that the DER set of certificates holds the lookalike first.
  const testpki::KeyPtr forgerKey(EVP_RSA_gen(1024));
  // Offsets of thirty days and one day back, as described in the comment above the test, plus a
  // distribution point on the loopback server that must never be fetched.
  const testpki::X509Ptr forged = testpki::MakeLookalike(inter.get(), forgerKey.get(), -86400L * 30,
                                                         -86400, {server.url("/f")});
  const testpki::X509CrlPtr forgedCrl =
      testpki::MakeCrl(testpki::CrlProfile(), forged.get(), forgerKey.get());
  const testpki::X509CrlPtr realCrl = FixtureCrl("inter");
  const Bytes data = Data();
  // The lookalike certificate and its CRL come first, ahead of the real intermediate and the real
  // CRL. The pipeline must still pick the issuer by signature.
  const Bytes signature =
      testpki::SignDetached(data, revoked.get(), revokedKey.get(), {forged.get(), inter.get()},
                            {forgedCrl.get(), realCrl.get()});

  const ovidex::VerifyResult r = Verify({signature, data});
  EXPECT_EQ(r.code, VerifyCode::Invalid);
  EXPECT_EQ(Utf8(r.reason), "Signer certificate: Certificate revoked (embedded CRL)");
  ASSERT_EQ(r.signerChainCount, 3);
  // The chain entry is the real intermediate's DER, not the lookalike's with the same names.
  EXPECT_EQ(r.signerChain[1].certData, testpki::Der(inter.get())) << "the validated issuer";
  EXPECT_EQ(r.signerChain[2].certData, testpki::Der(root.get()));
  // Zero hits on /f show that the lookalike's distribution point was never fetched.
  EXPECT_EQ(server.hits("/f"), 0) << "no URL of an unvalidated certificate is fetched";

  // The issuer lookup of the time-stamp chain weighs signatures, not names.
  const ovidex::CertList carried = [&] {
    ovidex::CertList list;
    list.push_back(ovidex::UpRef(forged.get()));
    list.push_back(ovidex::UpRef(inter.get()));
    return list;
  }();
  // With the lookalike first in the carried list, the issuer lookup must still return the real
  // intermediate, whose key verifies the signer.
  const ovidex::X509Ptr issuer =
      ovidex::FindIssuerCertificate(revoked.get(), &carried, ovidex::CertificateStores::Open());
  ASSERT_NE(issuer, nullptr);
  EXPECT_EQ(testpki::Der(issuer.get()), testpki::Der(inter.get()));
}

// Thousands of carried CRLs are stored and searched without quadratic work,
// and the one that matters still decides.
TEST_F(EmbeddedCrl, TwentyThousandCarriedCrls) {
  const testpki::KeyPtr otherKey = testpki::NewP256Key();
  const testpki::X509Ptr otherCa =
      testpki::MakeCert(testpki::CertProfile::Ca("Other CA"), otherKey.get(), nullptr, nullptr);
  std::vector<testpki::X509CrlPtr> crls;
  std::vector<X509_CRL*> carried;
  for (int i = 0; i < 20000; ++i) {
    // Each CRL gets a different offset (-3600 - i), so no two of the 20000 are alike and none is
    // dropped as a duplicate.
    crls.push_back(
        testpki::MakeCrl(testpki::CrlProfile({}, -3600 - i), otherCa.get(), otherKey.get()));
    carried.push_back(crls.back().get());
  }
  const testpki::X509CrlPtr realCrl = FixtureCrl("inter");
  carried.push_back(realCrl.get());
  // The same CRL pointer is added twice; the store must keep it once.
  carried.push_back(realCrl.get());  // a duplicate is kept once
  const ovidex::VerifyResult r = Verify({testpki::AddCrls(Signature("revoked"), carried), Data()});
  EXPECT_EQ(r.code, VerifyCode::Invalid);
  EXPECT_EQ(Utf8(r.reason), "Signer certificate: Certificate revoked (embedded CRL)");

  // A separate store fed the same list: 20000 + 2 added, 20001 kept.
  ovidex::CrlStore store;
  for (X509_CRL* crl : carried) store.Add(crl);
  EXPECT_EQ(store.Crls().size(), 20001u);
}

// A CA that the test root issued and a signer of that CA whose certificate
// names one distribution point.
struct DistributionPointSigner {
  // Members are already built when the body runs, so the signer can be issued by the new CA with
  // the one distribution point.
  explicit DistributionPointSigner(const std::string& crlUrl) {
    testpki::CertProfile profile = testpki::CertProfile::Leaf("Loopback Signer");
    profile.crlUrls = {crlUrl};
    signer = testpki::MakeCert(profile, signerKey.get(), ca.get(), caKey.get());
  }
  // Declaration order matters: root, rootKey and caKey are declared before ca, which needs them
  // while it is built.
  testpki::X509Ptr root = testpki::LoadCert(FixturePath("pki/root.crt"));
  testpki::KeyPtr rootKey = testpki::LoadKey(FixturePath("pki/root.key"));
  testpki::KeyPtr caKey = testpki::NewP256Key();
  testpki::X509Ptr ca = testpki::MakeCert(testpki::CertProfile::Ca("Loopback CA"), caKey.get(),
                                          root.get(), rootKey.get());
  testpki::KeyPtr signerKey = testpki::NewP256Key();
  // Set only in the constructor body, after the CA exists.
  testpki::X509Ptr signer;
};

// A signer whose certificate names a distribution point on the loopback
// server, under a CA that the test root issued.
TEST(CmsVerify, RevocationThroughTheDistributionPoint) {
  testsupport::LoopbackHttpServer server;
  const DistributionPointSigner pki(server.url("/ca.crl"));
  X509* const ca = pki.ca.get();
  X509* const signer = pki.signer.get();
  EVP_PKEY* const caKey = pki.caKey.get();
  EVP_PKEY* const signerKey = pki.signerKey.get();
  const Bytes data = Data();
  // Only the CA is carried and no CRL, so revocation data can only come from the distribution
  // point.
  const Bytes signature = testpki::SignDetached(data, signer, signerKey, {ca});

  const testpki::X509CrlPtr crl = testpki::MakeCrl(testpki::CrlProfile({signer}), ca, caKey);
  const Bytes crlDer = testpki::Der(crl.get());
  // The server answers the signer's distribution point with a CRL from its CA that lists the
  // signer.
  server.set("/ca.crl", {200, std::string(crlDer.begin(), crlDer.end())});
  const ovidex::VerifyResult r = Verify({signature, data});
  // Deletes the cached copy of the fetched CRL, so later tests have to fetch again instead of
  // reading this test's CRL from the cache.
  std::filesystem::remove(
      ovidex::GetCrlCachePath(ovidex::GetCrlCacheFolder(), server.url("/ca.crl")));
  EXPECT_EQ(r.code, VerifyCode::Invalid);
  // No "(embedded CRL)" suffix: the reason text tells a fetched CRL apart from a carried one.
  EXPECT_EQ(Utf8(r.reason), "Signer certificate: Certificate revoked");
  EXPECT_EQ(r.trust, 1);
  EXPECT_EQ(r.crlStatus, 1);
  EXPECT_EQ(r.signerChain[0].crlData, crlDer);
  // Once the leaf is revoked, the CA link is left unchecked.
  EXPECT_EQ(r.signerChain[1].crlChecked, 0) << "the CA is not checked once the signer is revoked";
  // Exactly one fetch shows the CRL was downloaded once per verification.
  EXPECT_EQ(server.hits("/ca.crl"), 1);
}

// A revoked signer's signature that carries a current CRL of its CA that
// does not list it, but whose scope does not take it in (another partition,
// CA certificates only, an unknown critical extension, a delta CRL) or that
// names no next update: the full CRL on the distribution point revokes it.
// `openssl cms -verify -crl_check_all -extended_crl`, given that full CRL,
// refuses the out-of-scope ones too: revoked, or a CRL it cannot use.
TEST(CmsVerify, CarriedCrlsThatProveNothingCannotClearARevokedSigner) {
  testsupport::LoopbackHttpServer server;
  const std::string dir = testpki::MakeTempDir();
  const DistributionPointSigner pki(server.url("/full.crl"));
  X509* const root = pki.root.get();
  X509* const ca = pki.ca.get();
  X509* const signer = pki.signer.get();
  EVP_PKEY* const rootKey = pki.rootKey.get();
  EVP_PKEY* const caKey = pki.caKey.get();
  EVP_PKEY* const signerKey = pki.signerKey.get();
  const Bytes data = Data();
  testpki::WriteFile(dir + "/data.bin", data);
  // The full CRL on the distribution point lists the signer; each carried CRL below does not.
  const testpki::X509CrlPtr full = testpki::MakeCrl(testpki::CrlProfile({signer}), ca, caKey);
  const Bytes fullDer = testpki::Der(full.get());
  server.set("/full.crl", {200, std::string(fullDer.begin(), fullDer.end())});
  // `openssl cms` takes CRLs from its CA file: the root, its CRL and the full CRL.
  const std::string caFile = dir + "/trust.pem";
  testpki::WritePem(dir + "/full.pem", full.get());
  testpki::WritePem(dir + "/root-crl.pem",
                    testpki::MakeCrl(testpki::CrlProfile(), root, rootKey).get());
  // The oracle reads trust anchors and CRLs from one PEM file: the root, the full CRL and an empty
  // root CRL.
  ASSERT_EQ(testpki::Run("cat " + FixturePath("pki/root.crt") + " " + dir + "/full.pem " + dir +
                         "/root-crl.pem > " + caFile),
            0);

  // Five carried CRL kinds, one per case below; each sets a single property on an otherwise
  // default profile.
  testpki::CrlProfile partition, caOnly, unknownCritical, delta, noNextUpdate;
  partition.scope = testpki::CrlScope{{server.url("/other.crl")}};
  caOnly.scope = testpki::CrlScope{{}, false, true};
  unknownCritical.unknownCritical = true;
  delta.delta = true;
  noNextUpdate.nextUpdateOffset.reset();
  struct Case {
    const char* name;
    // A reference to one of the profiles above, which live for the whole loop.
    const testpki::CrlProfile& carried;
    const char* oracleError;  // null: no oracle
  };
  const char* const revoked = "certificate revoked";
  for (const Case& c :
       {Case{"another partition", partition, revoked},
        Case{"CA certificates only", caOnly, revoked},
        Case{"unknown critical extension", unknownCritical, "unhandled critical CRL extension"},
        Case{"delta", delta, revoked}, Case{"no next update", noNextUpdate, nullptr}}) {
    SCOPED_TRACE(c.name);
    // The cache is cleared on each pass, so every case must fetch the full CRL instead of reusing
    // the previous one.
    std::filesystem::remove_all(ovidex::GetCrlCacheFolder());
    const testpki::X509CrlPtr carried = testpki::MakeCrl(c.carried, ca, caKey);
    const Bytes signature = testpki::SignDetached(data, signer, signerKey, {ca}, {carried.get()});
    const ovidex::VerifyResult r = Verify({signature, data});
    EXPECT_EQ(r.code, VerifyCode::Invalid);
    EXPECT_EQ(Utf8(r.reason), "Signer certificate: Certificate revoked");
    // The fetched full CRL, not the carried one, is recorded as the deciding CRL for every case.
    EXPECT_EQ(r.signerChain[0].crlData, fullDer);
    // The no-next-update case has no oracle, so only the pipeline is checked for it.
    if (!c.oracleError) continue;
    testpki::WriteFile(dir + "/signature.der", signature);
    // The pipeline's exit status is that of grep, so 0 means openssl's combined output named the
    // expected error.
    EXPECT_EQ(testpki::Run("openssl cms -verify -crl_check_all -extended_crl -binary -inform DER "
                           "-in " +
                           dir + "/signature.der -content " + dir + "/data.bin -CAfile " + caFile +
                           " -out /dev/null 2>&1 | grep -q '" + c.oracleError + "'"),
              0);
  }
  std::filesystem::remove_all(ovidex::GetCrlCacheFolder());
  std::filesystem::remove_all(dir);
}

// A digest that collisions have broken cannot vouch for the content, whoever
// signed it; SHA-1 is still accepted.
TEST(CmsVerify, Md5SignaturesAreNotJudged) {
  const testpki::X509Ptr signer = testpki::LoadCert(FixturePath("pki/signer-rsa.crt"));
  const testpki::KeyPtr signerKey = testpki::LoadKey(FixturePath("pki/signer-rsa.key"));
  const testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
  const testpki::KeyPtr selfKey(EVP_RSA_gen(2048));  // no OID names ECDSA with MD5
  const testpki::X509Ptr self =
      testpki::MakeCert(testpki::CertProfile::Leaf("Self"), selfKey.get(), nullptr, nullptr);
  const Bytes data = Data();
  struct Case {
    X509* cert;
    EVP_PKEY* key;
    const char* digest;
    VerifyCode code;
    const char* reason;
  };
  // Both MD5 cases are refused before trust matters: the self-signed signer gets the same reason
  // as the chained one. SHA-1 with the same signer and chain is Valid.
  for (const Case& c : {Case{signer.get(), signerKey.get(), "MD5", VerifyCode::NotJudged,
                             "Unsupported signature algorithm (MD5)"},
                        Case{self.get(), selfKey.get(), "MD5", VerifyCode::NotJudged,
                             "Unsupported signature algorithm (MD5)"},
                        Case{signer.get(), signerKey.get(), "SHA1", VerifyCode::Valid, ""}}) {
    const Bytes signature = testpki::SignDetached(data, c.cert, c.key, {inter.get()}, {}, c.digest);
    const ovidex::VerifyResult r = Verify({signature, data});
    EXPECT_EQ(r.code, c.code) << c.digest;
    EXPECT_EQ(Utf8(r.reason), c.reason);
    // Integrity is 1 only when the signature was Valid; a refused digest never gets compared, so
    // it reads kNotChecked.
    EXPECT_EQ(r.integrity, c.code == VerifyCode::Valid ? 1 : kNotChecked);
  }
}

// The system bundle is read once and again only when its file changes.
TEST(CmsVerify, SystemBundleIsReadAgainWhenItChanges) {
  // A bundle in a fresh temporary directory, removed with that directory at the end.
  const std::string bundle = testpki::MakeTempDir() + "/bundle.pem";
  // Requires SSL_CERT_FILE to be set so its value can be put back afterwards.
  const std::string saved = std::getenv("SSL_CERT_FILE");
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr unrelated =
      testpki::MakeCert(testpki::CertProfile::Ca("Unrelated Root"), key.get(), nullptr, nullptr);
  testpki::WritePem(bundle, unrelated.get());
  setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  const VerifyCode before = Verify({Signature("rsa"), Data()}).code;
  // Overwriting the bundle file in place with the test root must make the next verification read
  // it again.
  std::filesystem::copy_file(FixturePath("pki/root.crt"), bundle,
                             std::filesystem::copy_options::overwrite_existing);
  const VerifyCode after = Verify({Signature("rsa"), Data()}).code;
  // The variable is restored and the directory removed before the expectations, so a failure
  // leaves neither behind.
  setenv("SSL_CERT_FILE", saved.c_str(), 1);
  std::filesystem::remove_all(std::filesystem::path(bundle).parent_path());
  // NotJudged while the bundle held only the unrelated root, and Valid after it changed. This
  // shows the first read was not cached past the change.
  EXPECT_EQ(before, VerifyCode::NotJudged);
  EXPECT_EQ(after, VerifyCode::Valid);
}

}  // namespace
