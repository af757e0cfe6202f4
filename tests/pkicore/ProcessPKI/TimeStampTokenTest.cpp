// The time-stamp token processor against `openssl ts -verify` (and `openssl
// cms -verify` for RSASSA-PSS tokens, which `ts -verify` does not take) over
// the token fixtures, and its getters against `openssl ts -reply -text`.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "ASN1Module/ASN1TSTInfo.h"
#include "ProcessPKI/PkiRFC3161ResProcess.h"
#include "ProcessPKITestUtil.h"

using pkitest::bs;
using pkitest::fixture;
using pkitest::fixtureBs;
using pkitest::str;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

bool opensslAcceptsToken(const std::string& name) {
  const std::string path = shellQuote(fixture("cms/" + name + ".der"));
  if (name == "ts-pss")
    return pkitest::commandSucceeds("openssl cms -verify -noverify -inform DER -in " + path +
                                    " -out /dev/null");
  const std::string ca = "<(cat " + shellQuote(fixture("pki/root.crt")) + " " +
                         shellQuote(fixture("pki/inter.crt")) + ")";
  return pkitest::commandSucceeds(
      "bash -c " + shellQuote("openssl ts -verify -token_in -in " + path + " -data " +
                              shellQuote(fixture("cms/message.txt")) + " -CAfile " + ca));
}

// A line of `openssl ts -reply -text` after its label, e.g. "Serial number: ".
std::string textField(const std::string& name, const std::string& label) {
  const std::string text = testsupport::readFile(fixture("cms/" + name + ".txt"));
  const auto at = text.find(label);
  if (at == std::string::npos) return "";
  const auto start = at + label.size();
  return text.substr(start, text.find('\n', start) - start);
}

std::string hexOfInteger(X680INTEGER& integer) {
  BString value;
  integer.getUnsigned(value, false);
  std::string hex = testsupport::toHex(str(value));
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + hex;
}

}  // namespace

TEST(TimeStampToken, VerdictsAgreeWithOpenSsl) {
  std::map<std::string, int> cases = {
      {"ts-full", 0}, {"ts-sha1-imprint", 0}, {"ts-plain", 0}, {"ts-p256", 0}, {"ts-p256-sha1", 0},
  };
  for (const auto& [name, code] : pkitest::expectedCodes("ts-")) cases[name] = code;
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    PkiRFC3161ResProcess process;
    EXPECT_EQ(process.parseTimeStampToken(fixtureBs("cms/" + name + ".der")), code)
        << str(process.m_bstrErrorText);
    EXPECT_EQ(opensslAcceptsToken(name), code == 0);
  }
}

// Tampered tokens fail in the signer verification with the inner step that
// the report chain names.
TEST(TimeStampToken, TamperedTokensNameTheirFault) {
  struct Case {
    const char* name;
    const char* inner;
  } cases[] = {
      {"ts-full-imprint", "Content Hash value is not same.[MessageDigestHashAlgo:"},
      {"ts-full-signature", "pulicKey(4112)"},
      {"ts-full-signing-time", "pulicKey(4112)"},
      {"ts-plain-swapped", "pulicKey(4112)"},
      {"ts-full-ess-other", "Invalid CertHash value."},
      {"ts-plain-ess-other", "Invalid CertHash value."},
      {"ts-plain-no-digest", "exactly one content-type and one message-digest"},
      {"ts-eku-noncritical", "This certificate is not for time stamp."},
      {"ts-plain-tsa-uri", "tsa field MUST correspond to one of the subject names"},
      {"ts-plain-tsa-other",
       "CTimeStampResponseProcess::parseTimeStampToken-CompareByName(14),nRet = 1, bsTSA = "
       "[cn=Another TSA], bsSubjectDN = ["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PkiRFC3161ResProcess process;
    EXPECT_NE(process.parseTimeStampToken(fixtureBs(std::string("cms/") + c.name + ".der")), 0);
    EXPECT_NE(str(process.m_bstrErrorText).find(c.inner), std::string::npos)
        << str(process.m_bstrErrorText);
  }
}

// The getters and the TSTInfo agree with `openssl ts -reply -text` and the
// fixtures the token was made from.
TEST(TimeStampToken, FieldsMatchOpenSslText) {
  const std::string imprint =
      runCommand("openssl dgst -sha256 -binary " + shellQuote(fixture("cms/message.txt")));
  const std::map<std::string, std::string> tsaCert = {
      {"ts-full", "pki/tsa.der"}, {"ts-plain", "pki/tsa.der"}, {"ts-p256", "cms/tsa-p256.crt"}};
  for (const auto& [name, certFile] : tsaCert) {
    SCOPED_TRACE(name);
    PkiRFC3161ResProcess process;
    ASSERT_EQ(process.parseTimeStampToken(fixtureBs("cms/" + name + ".der")), 0);
    EXPECT_EQ(str(process.getHashAlg()), "2 16 840 1 101 3 4 2 1");
    EXPECT_EQ(str(process.getHashedMsg()), imprint);
    const std::string cert =
        runCommand("openssl x509 -outform DER -in " + shellQuote(fixture(certFile)));
    EXPECT_EQ(str(process.getTSACert()), cert);
    EXPECT_EQ(process.m_nErrorCode, 0);
    EXPECT_EQ(process.m_nSigningCertificate, 1);

    ASN1TSTInfo& tst = *process.m_pTSTInfo;
    EXPECT_EQ(hexOfInteger(tst.m_serialNumber), textField(name, "Serial number: "));
    const std::string nonce = textField(name, "Nonce: ");
    EXPECT_EQ((tst.m_ucPresence & ASN1TSTInfo::kNoncePresent) != 0, nonce != "unspecified");
    if (nonce != "unspecified") {
      EXPECT_EQ(hexOfInteger(tst.m_nonce), nonce);
    }
    EXPECT_EQ((tst.m_ucPresence & ASN1TSTInfo::kTsaPresent) != 0,
              textField(name, "TSA: ") != "unspecified");
  }
}

TEST(TimeStampToken, EdgeCases) {
  // A message whose content is data, not a TSTInfo: the signature holds, step 5 fails.
  PkiRFC3161ResProcess notTst;
  EXPECT_EQ(notTst.parseTimeStampToken(fixtureBs("cms/cms-rsa.der")), 5);
  // A ContentInfo of type data.
  const std::string data = testsupport::derFromGenconf(
      "asn1=SEQUENCE:ci\n[ci]\ntype=OID:1.2.840.113549.1.7.1\ncontent=EXPLICIT:0,OCTETSTRING:x\n");
  PkiRFC3161ResProcess notSigned;
  EXPECT_EQ(notSigned.parseTimeStampToken(bs(data)), 2);

  // Without a parsed token getTSACert passes the lookup's failure on.
  PkiRFC3161ResProcess empty;
  EXPECT_EQ(empty.getTSACert().m_nLength, 0);
  EXPECT_EQ(empty.m_nErrorCode, 1);
  // A SignedData without signers: 4096.
  PkiRFC3161ResProcess degenerate;
  EXPECT_EQ(degenerate.parseTimeStampToken(fixtureBs("cms/crl2pkcs7.der")), 3);
  degenerate.getTSACert();
  EXPECT_EQ(degenerate.m_nErrorCode, PkiRFC3161ResProcess::kNoSignerCert);
  // A missing TSTInfo is reported, not followed.
  PkiRFC3161ResProcess noTst;
  noTst.m_pTSTInfo.reset();
  EXPECT_EQ(noTst.parseTimeStampToken(fixtureBs("cms/ts-full.der")), 6);
  noTst.getHashAlg();
  EXPECT_EQ(noTst.m_nErrorCode, 1);
}

// Tokens of an ML-DSA-87 authority: our verdict follows noble's on the
// signature over the signed attributes, and the content and ESS checks on top.
TEST(TimeStampToken, MlDsa87TokensAgreeWithNoble) {
  const std::string dir = MLDSA_TSA_DIR;
  std::ifstream in(dir + "/verdicts.txt");
  std::string name, noble;
  int code = 0;
  int count = 0;
  while (in >> name >> noble >> code) {
    SCOPED_TRACE(name);
    ++count;
    PkiRFC3161ResProcess process;
    const int result =
        process.parseTimeStampToken(bs(testsupport::readFile(dir + "/" + name + ".der")));
    EXPECT_EQ(result, code) << str(process.m_bstrErrorText);
    const bool signatureFailed =
        str(process.m_bstrErrorText).find("pulicKey(4112)") != std::string::npos;
    EXPECT_EQ(signatureFailed, noble == "invalid") << str(process.m_bstrErrorText);
    if (result == 0) {
      EXPECT_EQ(str(process.getTSACert()), testsupport::readFile(dir + "/tsa.der"));
      const std::string imprint =
          runCommand("openssl dgst -sha256 -binary " + shellQuote(dir + "/message.txt"));
      EXPECT_EQ(str(process.getHashedMsg()), imprint);
    }
  }
  EXPECT_EQ(count, 4);
}
