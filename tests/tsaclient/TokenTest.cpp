/*
 * Drives TSAClientToolkit end to end against the test TSA. makeRequest produces DER, the TSA
 * answers through OpenSSL, and checkIssuedToken, verifyToken or parseToken fill seven strings that
 * the caller releases with free; these are then compared with OpenSSL's text output. The toolkit
 * keeps its request between makeRequest and checkIssuedToken, so only the toolkit that made a
 * request can check its response; a fresh toolkit returns kNoRequest. Nonce mismatches map to 7,
 * hash mismatches to 999, and parse or signature failures to 1, each with a text in m_message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1UtilDNSet.h"
#include "ProcessPKI/PkiRFC3161ResProcess.h"
#include "pkicore/X680/X680TestUtil.h"
#include "tsaclient/TSAClientToolkit.h"
#include "tsaclient/TsaTestSupport.h"

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::toHex;
using x680test::bs;
using x680test::masked;
using x680test::str;

namespace {

const std::string kData = "the signed bytes of a document";

// The seven outputs of one toolkit call, released at the end.
class Outputs {
 public:
  Outputs() = default;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  // Every slot is released with free whether or not it was filled, since free on null does
  // nothing. Copying is deleted so no two Outputs free the same pointers.
  ~Outputs() {
    for (char* text : m_texts) std::free(text);
  }
  // Hands out the addresses of the seven slots in Field order, so the toolkit can store each
  // allocated string in place.
  TSAClientToolkit::Fields fields() {
    return {&m_texts[0], &m_texts[1], &m_texts[2], &m_texts[3],
            &m_texts[4], &m_texts[5], &m_texts[6]};
  }
  bool present(int i) const { return m_texts[i] != nullptr; }
  bool nonePresent() const {
    for (char* text : m_texts) {
      if (text != nullptr) return false;
    }
    return true;
  }
  // An absent field reads as "(null)", so a comparison fails visibly instead of building a string
  // from a null pointer.
  std::string operator[](int i) const { return m_texts[i] ? m_texts[i] : "(null)"; }

 private:
  char* m_texts[7] = {};
};

// Indices into Outputs, matching the order that fields() passes.
enum Field { kCn, kDn, kPolicy, kDigest, kHash, kSerial, kGenTime };

// The request that the toolkit makes, as bytes.
std::string makeRequest(TSAClientToolkit& toolkit, const std::string& data = kData) {
  void* request = nullptr;
  int length = 0;
  EXPECT_EQ(toolkit.makeRequest(data.data(), static_cast<int>(data.size()), &request, &length), 0)
      << str(toolkit.m_message);
  // The toolkit's buffer is copied and released with free at once.
  std::string bytes(static_cast<char*>(request), static_cast<std::size_t>(length));
  std::free(request);
  return bytes;
}

int check(TSAClientToolkit& toolkit, const std::string& response, Outputs& out) {
  return toolkit.checkIssuedToken(response.data(), static_cast<int>(response.size()), out.fields());
}

int verify(const std::string& token, Outputs& out, const std::string& data = kData) {
  TSAClientToolkit toolkit;
  return toolkit.verifyToken(data.data(), static_cast<int>(data.size()), token.data(),
                             static_cast<int>(token.size()), out.fields());
}

// One line of `openssl ts -reply -text` after its label.
std::string textField(const std::string& text, const std::string& label) {
  // Returns empty when the label is missing. The value runs up to the next newline.
  const std::size_t at = text.find(label + ": ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + label.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

// Our generation time as OpenSSL prints a GeneralizedTime.
std::string asOpensslTime(const std::string& ours) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[80];
  // The month digits pick the name (03 gives Mar), and the day is right-aligned in two columns as
  // OpenSSL prints it. Any fraction after the seconds is kept ahead of the year.
  std::snprintf(text, sizeof text, "%s %2d %s:%s:%s%s %s GMT",
                kMonths[std::stoi(ours.substr(4, 2)) - 1], std::stoi(ours.substr(6, 2)),
                ours.substr(8, 2).c_str(), ours.substr(10, 2).c_str(), ours.substr(12, 2).c_str(),
                ours.substr(14).c_str(), ours.substr(0, 4).c_str());
  return text;
}

// The octets of the "Message data:" dump ("    0000 - 76 4e ...-db 47 ...   text").
std::string messageDataHex(const std::string& text) {
  const std::size_t start = text.find("Message data:");
  const std::size_t end = text.find("Serial number:", start);
  std::string hex;
  // Each dump line starts with 11 characters of indent and offset. The next 47 characters hold 16
  // columns of two hex digits, each followed by a blank or by the '-' between the eighth and
  // ninth. Blank columns on a short last line are skipped.
  std::size_t at = text.find('\n', start) + 1;
  while (at < end) {
    const std::size_t lineEnd = text.find('\n', at);
    const std::string octets = text.substr(at + 11, 47);
    for (std::size_t i = 0; i + 1 < octets.size(); i += 3) {
      if (octets[i] != ' ') hex += octets.substr(i, 2);
    }
    at = lineEnd + 1;
  }
  return hex;
}

std::string flipByteAt(std::string bytes, std::size_t offset) {
  // Flipping the lowest bit changes exactly one octet, enough to break a signature or hash.
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
  return bytes;
}

}  // namespace

TEST(IssuedToken, FieldsMatchOpensslAndTheTokenIsTheResponsesToken) {
  struct Case {
    int hashSelection;
    const char* section;
    const char* digestOid;
    int fractionDigits;  // at most
  };
  const Case cases[] = {{1, "full", "2 16 840 1 101 3 4 2 1", 0},
                        {2, "full", "2 16 840 1 101 3 4 2 3", 0},
                        {1, "plain", "2 16 840 1 101 3 4 2 1", 0},
                        {1, "precision0", "2 16 840 1 101 3 4 2 1", 0},
                        {1, "precision3", "2 16 840 1 101 3 4 2 1", 3},
                        {1, "precision6", "2 16 840 1 101 3 4 2 1", 6}};
  tsatest::TestTsa tsa;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    // hashSelection picks the request digest: 1 gives the SHA-256 OID and 2 the SHA-512 OID, as
    // the digestOid column shows.
    TSAClientToolkit toolkit(c.hashSelection);
    const std::string request = makeRequest(toolkit);
    const std::string response = tsa.reply(request, c.section);
    Outputs out;
    ASSERT_EQ(check(toolkit, response, out), 0) << str(toolkit.m_message);
    EXPECT_TRUE(tsa.opensslVerifies(request, response));
    // The toolkit keeps the token it extracted, which must equal the token OpenSSL cuts out of the
    // same response.
    EXPECT_EQ(str(toolkit.m_token), tsa.tokenOf(response));

    const std::string text = tsa.replyText(response);
    EXPECT_EQ(out[kCn], "Ovidex Test TSA");
    EXPECT_EQ(out[kDn], "cn=Ovidex Test TSA,o=Ovidex Test,c=KR");
    EXPECT_EQ(out[kPolicy], "1 2 410 200004 5 2 1 1");
    EXPECT_EQ(out[kDigest], c.digestOid);
    std::string serialText = textField(text, "Serial number");  // "0x0A"
    EXPECT_EQ("0x" + out[kSerial], std::regex_replace(serialText, std::regex("0x0*"), "0x0"))
        << serialText;
    const std::string genTime = out[kGenTime];
    EXPECT_GE(genTime.size(), 14u);
    // The time has at least 14 digits, plus at most a dot and fractionDigits digits when the
    // section allows a fraction.
    EXPECT_LE(genTime.size(), 14u + (c.fractionDigits ? c.fractionDigits + 1 : 0));
    EXPECT_EQ(asOpensslTime(genTime), textField(text, "Time stamp"));
    EXPECT_EQ(out[kHash], messageDataHex(text));
  }
}

TEST(IssuedToken, OtherResponsesGetTheirCodes) {
  tsatest::TestTsa tsa;
  struct Case {
    const char* name;
    int code;
    const char* inMessage;
  };
  TSAClientToolkit probe;
  const std::string request = makeRequest(probe);
  const std::string good = tsa.reply(request, "plain");
  const std::string tsaCert = readFile(tsatest::pkiPath("tsa.der"));
  // The certificate's offset lets one case flip a byte in the middle of it.
  const std::size_t certAt = good.find(tsaCert);
  ASSERT_NE(certAt, std::string::npos);
  const std::size_t genTimeAt = good.find("\x18\x0f");  // GeneralizedTime without fraction
  ASSERT_NE(genTimeAt, std::string::npos);

  // Each response is checked by the toolkit that made `request`.
  const std::pair<std::string, Case> cases[] = {
      {tsa.reply(tsa.opensslQuery(kData, "-sha256 -no_nonce"), "plain"),
       {"no nonce", 7, "Nonce is not matched.  TST-[]-REQUEST-["}},
      {tsa.reply(tsa.opensslQuery(kData, "-sha256"), "plain"),
       {"other nonce", 7, "Nonce is not matched."}},
      {tsa.reply(tsa.opensslQuery("other data", "-sha256"), "plain"),
       {"other data", 999, "Hash is not matched.  TST-["}},
      {tsa.reply(request, "nodigest"), {"rejected", 1, "PKIStatus = 2, statusString = ["}},
      {flipByteAt(good, genTimeAt + 10), {"tampered TSTInfo", 1, "CODE-5 "}},
      {flipByteAt(good, good.size() - 1), {"tampered signature", 1, "CODE-5 "}},
      {flipByteAt(good, certAt + tsaCert.size() / 2), {"tampered certificate", 1, "CODE-5 "}},
      {std::string("\x30\x05\x30\x03\x02\x01\x00", 7), {"granted without token", 1, "CODE-3 "}},
      {std::string("\x30\x05\x30\x03\x02\x01\x07", 7), {"unknown status", 1, "out of range"}},
      {std::string("\x30\x02\x30\x00", 4), {"no status", 1, "CODE-1 "}},
  };
  // Every response is checked by probe, whose stored request carries a nonce, so a reply to any
  // other query fails the nonce comparison with 7.
  for (const auto& [response, c] : cases) {
    SCOPED_TRACE(c.name);
    Outputs out;
    const int code = check(probe, response, out);
    EXPECT_EQ(code, c.code) << str(probe.m_message);
    EXPECT_NE(str(probe.m_message).find(c.inMessage), std::string::npos) << str(probe.m_message);
    if (c.code == 1) {
      EXPECT_TRUE(out.nonePresent());
      EXPECT_EQ(str(probe.m_message).rfind("Token parsing error. [", 0), 0u);
    } else {
      EXPECT_TRUE(out.present(kHash));  // left for the caller to release
    }
    // OpenSSL must refuse each response too, which shows every case is really bad.
    EXPECT_FALSE(tsa.opensslVerifies(request, response));
  }
  TSAClientToolkit fresh;
  Outputs out;
  // A toolkit that never ran makeRequest has no request to compare with, even for the good
  // response.
  EXPECT_EQ(check(fresh, good, out), TSAClientToolkit::kNoRequest);
}

TEST(IssuedToken, RejectionTextCarriesStatusTextAndFailInfo) {
  tsatest::TestTsa tsa;
  TSAClientToolkit toolkit;
  const std::string response = tsa.reply(makeRequest(toolkit), "nodigest");
  PkiRFC3161ResProcess process;
  BString token = bs("unchanged");
  // A rejected response returns 2 and leaves the token untouched, while the status, status text
  // and failInfo are kept on the process.
  EXPECT_EQ(process.parseTimeStampResponse(bs(response), &token), 2);
  EXPECT_EQ(process.m_nErrorCode, 2);
  EXPECT_EQ(str(token), "unchanged");
  EXPECT_EQ(process.m_nStatus, 2);
  EXPECT_EQ(str(process.m_bstrStatusText), "Message digest algorithm is not supported.");
  EXPECT_EQ(process.m_nFailInfo, static_cast<int>(0x80000000u));  // badAlg, bit 0
  EXPECT_EQ(masked(process.m_bstrErrorText),
            "[PkiRFC3161ResProcess.cpp:#]PkiRFC3161ResProcess::parseTimeStampResponse-"
            "pPKIStatusInfo(2),PKIStatus = 2, statusString = [Message digest algorithm is not "
            "supported.], failInfo = 0x80000000");
}

TEST(Token, VerifyChecksTheImprintWithTheTokensOwnAlgorithm) {
  tsatest::TestTsa tsa;
  for (const char* digest : {"-sha1", "-sha256", "-sha512"}) {
    SCOPED_TRACE(digest);
    // The third reply argument yields the bare token. verifyToken hashes the data with the
    // algorithm named inside the token, so SHA-1, SHA-256 and SHA-512 all pass, and other data
    // gives 999 with the hash still output.
    const std::string token =
        tsa.reply(tsa.opensslQuery(kData, std::string(digest) + " -no_nonce"), "plain", true);
    Outputs out;
    EXPECT_EQ(verify(token, out), 0);
    Outputs other;
    EXPECT_EQ(verify(token, other, "other data"), 999);
    EXPECT_TRUE(other.present(kHash));
  }
  // MD5 is refused as too weak with kUnsupportedHash before any hash comparison.
  const std::string md5 = tsa.reply(tsa.opensslQuery(kData, "-md5 -no_nonce"), "plain", true);
  Outputs out;
  TSAClientToolkit toolkit;
  EXPECT_EQ(toolkit.verifyToken(kData.data(), static_cast<int>(kData.size()), md5.data(),
                                static_cast<int>(md5.size()), out.fields()),
            TSAClientToolkit::kUnsupportedHash);
  EXPECT_EQ(str(toolkit.m_message),
            "Hash algorithm [1 2 840 113549 2 5] is too weak for a time-stamp.");
}

TEST(Token, SignerWithoutTimeStampingPurposeIsRefused) {
  tsatest::TestTsa tsa;
  const testsupport::TempDir& dir = tsa.dir();
  const std::string token = tsa.reply(tsa.opensslQuery(kData, "-sha256 -no_nonce"), "plain", true);
  dir.write("good.der", token);
  // Extracts the TSTInfo without checking the signer, then re-signs it with a fixture signer
  // certificate, keeping the time-stamp content type.
  runCommand("openssl cms -verify -noverify -binary -inform DER -in " + dir.file("good.der") +
             " -out " + dir.file("tstinfo.der") + " 2>/dev/null");
  runCommand(
      "openssl cms -sign -binary -nodetach -cades -nosmimecap -outform DER -md sha256"
      " -econtent_type 1.2.840.113549.1.9.16.1.4 -in " +
      dir.file("tstinfo.der") + " -signer " + tsatest::pkiPath("signer-rsa.crt") + " -inkey " +
      tsatest::pkiPath("signer-rsa.key") + " -out " + dir.file("resigned.der") + " 2>/dev/null");
  const std::string resigned = readFile(dir.file("resigned.der"));
  Outputs out;
  TSAClientToolkit toolkit;
  EXPECT_EQ(toolkit.verifyToken(kData.data(), static_cast<int>(kData.size()), resigned.data(),
                                static_cast<int>(resigned.size()), out.fields()),
            1);
  EXPECT_NE(str(toolkit.m_message).find("This certificate is not for time stamp."),
            std::string::npos)
      << str(toolkit.m_message);
  EXPECT_TRUE(out.nonePresent());
  Outputs good;
  // The original token still verifies, so the refusal above comes from the signer certificate
  // alone.
  EXPECT_EQ(verify(token, good), 0);
}

TEST(Token, ParseModesAndGetters) {
  tsatest::TestTsa tsa;
  const std::string response = tsa.reply(tsa.opensslQuery(kData, "-sha256 -no_nonce"), "plain");
  const std::string token = tsa.tokenOf(response);
  Outputs fromResponse, fromToken;
  TSAClientToolkit toolkit;
  // Mode 0 takes a whole response and keeps its token in m_token; mode 1 takes a bare token and
  // leaves m_token empty. Both must yield the same seven fields.
  ASSERT_EQ(toolkit.parseToken(0, response.data(), static_cast<int>(response.size()),
                               fromResponse.fields()),
            0);
  EXPECT_EQ(str(toolkit.m_token), token);
  ASSERT_EQ(toolkit.parseToken(1, token.data(), static_cast<int>(token.size()), fromToken.fields()),
            0);
  EXPECT_EQ(toolkit.m_token.m_nLength, 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fromResponse[i], fromToken[i]);

  PkiRFC3161ResProcess process;
  ASSERT_EQ(process.parseTimeStampToken(bs(token)), 0);
  const std::string serial = str(process.getSerialNum());
  // The token has no nonce, so getNonce sets error 4096 and leaves m_bstrResult as getSerialNum
  // set it.
  process.getNonce();
  EXPECT_EQ(process.m_nErrorCode, 4096);
  EXPECT_EQ(str(process.m_bstrResult), serial);  // unchanged
  EXPECT_EQ(str(process.getPolicy()), "1 2 410 200004 5 2 1 1");

  Outputs bad;
  // Mode 1 given a whole response fails with 1 and fills no output.
  EXPECT_EQ(toolkit.parseToken(1, response.data(), static_cast<int>(response.size()), bad.fields()),
            1);
  EXPECT_TRUE(bad.nonePresent());
}

TEST(Toolkit, MakeRequestRefusesMissingInput) {
  TSAClientToolkit toolkit;
  // The sentinel values show that a refused call resets the outputs to null and zero.
  void* request = reinterpret_cast<void*>(1);
  int length = 5;
  EXPECT_EQ(toolkit.makeRequest(nullptr, 10, &request, &length), 1);
  EXPECT_EQ(str(toolkit.m_message), "Input is null.");
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(toolkit.makeRequest("x", 0, &request, &length), 2);
  EXPECT_EQ(str(toolkit.m_message), "Length is zero.");
}

TEST(Toolkit, CommonNameIsTheSubjectsAttributeNotTextInsideAnother) {
  const std::pair<const char*, const char*> cases[] = {
      {"/C=KR/O=Example/CN=Time Stamp Authority", "Time Stamp Authority"},
      {"/C=KR/O=x cn=Fake,/CN=Real", "Real"},
      {"/C=KR/O=No common name", ""},
      {"/CN=First/O=Example/CN=Second", "Second"},  // the text form's first cn=
  };
  tsatest::TestTsa tsa;
  for (const auto& [subject, expected] : cases) {
    SCOPED_TRACE(subject);
    // Makes a self-signed certificate with the given subject and the fixture key, valid for one
    // day.
    runCommand("openssl req -x509 -new -key " + tsatest::pkiPath("signer-rsa.key") + " -subj " +
               testsupport::shellQuote(subject) + " -days 1 -outform DER -out " +
               tsa.dir().file("cert.der") + " 2>/dev/null");
    ASN1Certificate certificate;
    ASSERT_EQ(certificate.parseX680Object(bs(readFile(tsa.dir().file("cert.der")))), 0);
    BString commonName = bs("old");
    // attributeText looks up attribute OID 2 5 4 3 in the parsed subject. So "cn=Fake" inside an O
    // value does not count, a subject without the attribute gives empty text with 0, and with two
    // of them the later one is returned.
    EXPECT_EQ(
        ASN1UtilDNSet::attributeText(certificate.m_tbsCertificate.m_subject, "2 5 4 3", commonName),
        0);
    EXPECT_EQ(str(commonName), expected);
  }
}
