// The SignedData processor against `openssl cms -verify -noverify` over the
// CMS fixtures (openssl-made and edited copies), its getters and the signer
// certificate lookup.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "ASN1Module/ASN1SignerInfo.h"
#include "ProcessPKI/PkiContentInfo.h"
#include "ProcessPKI/PkiRFC3852SignedDataProcess.h"
#include "ProcessPKITestUtil.h"
#include "X680/X680SEQUENCE.h"

using pkitest::bs;
using pkitest::fixture;
using pkitest::fixtureBs;
using pkitest::str;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

bool opensslVerifies(const std::string& path) {
  return pkitest::commandSucceeds("openssl cms -verify -noverify -binary -inform DER -in " +
                                  shellQuote(path) + " -out /dev/null");
}

// Every report of this class in an error text names the file and line of a
// statement that reports: the line of that file calls fail(.
void expectReportsNameTheirStatements(const std::string& text) {
  static const std::regex kReport(R"(\[([^:\]]+):(\d+)\]PkiRFC3852SignedDataProcess::)");
  int reports = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), kReport), end; it != end; ++it) {
    ++reports;
    std::ifstream source(std::string(OVIDEX_SOURCE_DIR "/pkicore/ProcessPKI/") + (*it)[1].str());
    ASSERT_TRUE(source) << (*it)[0];
    std::string line;
    for (int n = std::stoi((*it)[2].str()); n > 0 && std::getline(source, line); --n) {
    }
    EXPECT_NE(line.find("fail("), std::string::npos) << (*it)[0] << " reads: " << line;
  }
  EXPECT_GT(reports, 0) << text;
}

int parseVerified(const std::string& name) {
  PkiRFC3852SignedDataProcess process;
  return process.parseSignedData(fixtureBs("cms/" + name + ".der"), true);
}

}  // namespace

// Each message's verdict agrees with OpenSSL's; the codes are the failing steps.
TEST(SignedDataProcess, VerdictsAgreeWithOpenSsl) {
  std::map<std::string, int> cases = {
      {"cms-rsa", 0},         {"cms-keyid", 0},      {"cms-noattr", 0},  {"cms-pss", 0},
      {"cms-two-signers", 0}, {"cms-stream", 0},     {"cms-md-sha1", 0}, {"cms-md-sha512", 0},
      {"smime", 0},           {"cms-nocerts", 4113},
  };
  for (const auto& [name, code] : pkitest::expectedCodes("cms-")) cases[name] = code;
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(parseVerified(name), code);
    // OpenSSL does not look at counter-signatures: those are checked by their codes alone.
    if (name.find("countersigned") == std::string::npos) {
      EXPECT_EQ(opensslVerifies(fixture("cms/" + name + ".der")), code == 0);
    }
  }
}

TEST(SignedDataProcess, FailureReportsChainTheInnerSteps) {
  struct Case {
    const char* name;
    const char* tail;
  } cases[] = {
      {"cms-countersigned-wrong-digest", "processCounterSignature-Signed Attribute(13),"},
      {"cms-countersigned-unknown", "Because there is not signer certificate."},
      {"cms-rsa-signature", "processSignerInfos-pulicKey(4112),"},
      {"cms-nocerts", "Can't verify signature. Because there is not signer certificate."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PkiRFC3852SignedDataProcess process;
    process.parseSignedData(fixtureBs(std::string("cms/") + c.name + ".der"), true);
    const std::string text = str(process.m_bstrErrorText);
    EXPECT_EQ(text.rfind("[PkiRFC3852SignedDataProcess.cpp:", 0), 0u) << text;
    EXPECT_NE(text.find(c.tail), std::string::npos) << text;
    expectReportsNameTheirStatements(text);
  }
}

TEST(SignedDataProcess, BareAndWrappedSignedDataParseAlike) {
  const BString wrapped = fixtureBs("cms/cms-rsa.der");
  PkiContentInfo contentInfo;
  BString type, content;
  ASSERT_EQ(contentInfo.processContentInfo(wrapped, type, content), 0);
  EXPECT_EQ(str(type), "1 2 840 113549 1 7 2");

  PkiRFC3852SignedDataProcess bare, full;
  ASSERT_EQ(bare.parseSignedData(content, true), 0);
  ASSERT_EQ(full.parseSignedData(wrapped, true), 0);
  EXPECT_EQ(str(bare.m_bsEContent), str(full.m_bsEContent));
  EXPECT_EQ(str(full.m_bsEContent), testsupport::readFile(fixture("cms/message.txt")));
  EXPECT_EQ(str(full.m_bsEContentType), "1 2 840 113549 1 7 1");
  EXPECT_EQ(full.m_bPkcs7Content, 0);
  // chain.pem (two CA certificates) and the signer's.
  EXPECT_EQ(full.m_nCerts, 3);
}

TEST(SignedDataProcess, StructuralEdgeCases) {
  // A ContentInfo of another type than signedData.
  const std::string data = testsupport::derFromGenconf(
      "asn1=SEQUENCE:ci\n[ci]\ntype=OID:1.2.840.113549.1.7.1\ncontent=EXPLICIT:0,OCTETSTRING:x\n");
  PkiRFC3852SignedDataProcess notSigned;
  EXPECT_EQ(notSigned.parseSignedData(bs(data), false), 4);
  EXPECT_NE(str(notSigned.m_bstrErrorText).find("It is not signedData."), std::string::npos);

  // No certificates: 4113 whether or not the signers are verified.
  PkiRFC3852SignedDataProcess noCerts;
  EXPECT_EQ(noCerts.parseSignedData(fixtureBs("cms/cms-nocerts.der"), false), 4113);

  // Certificates and CRLs without a signer: parses, but there is nothing to verify.
  PkiRFC3852SignedDataProcess degenerate;
  ASSERT_EQ(degenerate.parseSignedData(fixtureBs("cms/crl2pkcs7.der"), false), 0);
  EXPECT_EQ(degenerate.getSignerInfoCnt(), 0);
  EXPECT_EQ(degenerate.processSignerInfos(), 27);

  PkiRFC3852SignedDataProcess unparsed;
  EXPECT_EQ(unparsed.getSignerInfoCnt(), 1);
  BString out;
  EXPECT_EQ(unparsed.getSignerInfo(out), 1);
  EXPECT_EQ(unparsed.processSignerInfos(), 1);
  EXPECT_EQ(unparsed.getSignerCert().m_nLength, 0);
  EXPECT_EQ(unparsed.m_nErrorCode, 1);
}

// DER identifier and length octets, then the contents.
std::string tlv(unsigned char tag, const std::string& contents) {
  std::string length(1, static_cast<char>(contents.size()));
  if (contents.size() > 0x7F) {
    length.clear();
    for (std::size_t rest = contents.size(); rest > 0; rest >>= 8)
      length.insert(length.begin(), static_cast<char>(rest & 0xFF));
    length.insert(length.begin(), static_cast<char>(0x80 | length.size()));
  }
  return std::string(1, static_cast<char>(tag)) + length + contents;
}

// A large certificate set keeps every certificate, in order; attribute
// certificates count in m_nCerts but are left out of the list.
TEST(SignedDataProcess, CertificateListKeepsEveryCertificateInOrder) {
  const std::string signer = testsupport::readFile(fixture("pki/signer-rsa.der"));
  const std::string inter = testsupport::readFile(fixture("pki/inter.der"));
  const std::string attributeCert = tlv(0xA1, tlv(0x30, tlv(0x02, "\x01")));
  std::string certificates;
  for (int i = 0; i < 1500; ++i) certificates += signer + attributeCert + inter;
  const std::string idData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
  const std::string idSignedData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
  const std::string signedData = tlv(0x30, tlv(0x02, "\x01") + tlv(0x31, "") + tlv(0x30, idData) +
                                               tlv(0xA0, certificates) + tlv(0x31, ""));
  PkiRFC3852SignedDataProcess process;
  ASSERT_EQ(process.parseSignedData(bs(tlv(0x30, idSignedData + tlv(0xA0, signedData))), false), 0)
      << str(process.m_bstrErrorText);
  EXPECT_EQ(process.m_nCerts, 4500);
  ASSERT_EQ(process.m_pCerts->m_nComponentCount, 3000);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(str(process.m_pCerts->getComponent(i)), i % 2 == 0 ? signer : inter) << i;
  }
}

// The getters hand out what OpenSSL signs and verifies: the signed attributes
// as a SET and the signature over them, by the signer's public key.
TEST(SignedDataProcess, GettersGiveTheFirstSignersFields) {
  PkiRFC3852SignedDataProcess process;
  ASSERT_EQ(process.parseSignedData(fixtureBs("cms/cms-two-signers.der"), false), 0);
  EXPECT_EQ(process.getSignerInfoCnt(), 2);
  BString alg, signature, attrs;
  ASSERT_EQ(process.getSignerInfo_SignAlg(alg), 0);
  // DER orders the SET: the P-256 signer comes first.
  EXPECT_EQ(str(alg), "1 2 840 10045 4 3 2");
  ASSERT_EQ(process.getSignerInfo_Signature(signature), 0);
  ASSERT_EQ(process.getSignerInfo_SignedAttributes(attrs), 0);
  ASSERT_GT(attrs.m_nLength, 0);
  EXPECT_EQ(static_cast<unsigned char>(attrs.m_pData[0]), 0x31);

  testsupport::TempFile attrsFile(str(attrs)), signatureFile(str(signature));
  const std::string pub = runCommand(
      "openssl x509 -in " + shellQuote(fixture("pki/signer-p256.crt")) + " -noout -pubkey");
  testsupport::TempFile pubFile(pub);
  EXPECT_NE(runCommand("openssl dgst -sha256 -verify " + pubFile.path() + " -signature " +
                       signatureFile.path() + " " + attrsFile.path())
                .find("Verified OK"),
            std::string::npos);

  // getSignerCert answers for the first signer too.
  EXPECT_EQ(str(process.getSignerCert()), testsupport::readFile(fixture("pki/signer-p256.der")));
}

// The lookup by subjectKeyIdentifier and by issuer and serial number finds the
// certificate that `openssl cms -verify -signer` names.
TEST(SignedDataProcess, SignerCertificateMatchesOpenSsl) {
  for (const char* name : {"cms-rsa", "cms-keyid", "smime"}) {
    SCOPED_TRACE(name);
    const std::string path = fixture(std::string("cms/") + name + ".der");
    testsupport::TempFile signerOut("");
    runCommand("openssl cms -verify -noverify -binary -inform DER -in " + shellQuote(path) +
               " -signer " + signerOut.path() + " -out /dev/null 2>/dev/null");
    const std::string expected =
        runCommand("openssl x509 -in " + signerOut.path() + " -outform DER");
    PkiRFC3852SignedDataProcess process;
    ASSERT_EQ(process.parseSignedData(bs(testsupport::readFile(path)), true), 0);
    EXPECT_EQ(str(process.getSignerCert()), expected);
  }
}

// A subjectKeyIdentifier matches the certificate whose key it names (OpenSSL
// writes the SHA-1 of the key bits) and nothing else; a miss leaves the index.
TEST(SignedDataProcess, KeyIdentifierMatchesOnlyItsKey) {
  PkiRFC3852SignedDataProcess process;
  ASSERT_EQ(process.parseSignedData(fixtureBs("cms/cms-keyid.der"), false), 0);
  BString signerInfoDer;
  ASSERT_EQ(process.getSignerInfo(signerInfoDer), 0);
  ASN1SignerInfo signerInfo(signerInfoDer);
  ASSERT_EQ(signerInfo.m_nErrorCode, 0);
  ASSERT_EQ(signerInfo.m_sid.m_ucBitMask, ASN1SignerIdentifier::kSubjectKeyIdentifier);

  const std::string keyBits =
      runCommand("openssl x509 -in " + shellQuote(fixture("pki/signer-p256.crt")) +
                 " -noout -pubkey | openssl pkey -pubin -outform DER | tail -c 65");
  const std::string keyHash = runCommand("printf %s " + shellQuote(testsupport::toHex(keyBits)) +
                                         " | xxd -r -p | openssl dgst -sha1 -binary");
  signerInfo.m_sid.m_subjectKeyIdentifier.setValue(bs(keyHash));
  int index = -1;
  BString key;
  EXPECT_EQ(process.haveValidSignerIdentifier(signerInfo.m_sid, index, key), 0);
  EXPECT_GE(index, 0);

  signerInfo.m_sid.m_subjectKeyIdentifier.setValue(bs(std::string(20, '\x42')));
  index = -1;
  EXPECT_EQ(process.haveValidSignerIdentifier(signerInfo.m_sid, index, key), 4113);
  EXPECT_EQ(index, -1);
}
