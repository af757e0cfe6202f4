// The certificate utilities against `openssl x509 -text`: version, serial
// number, the extensions in order and their slots, the extended key usage,
// the SubjectPublicKeyInfo and the subject name.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ASN1Module/ASN1Extension.h"
#include "ProcessPKI/UtilAlgorithmChange.h"
#include "ProcessPKI/UtilCertParse.h"
#include "ProcessPKI/UtilCertParse2.h"
#include "ProcessPKI/UtilExtKeyUsage.h"
#include "ProcessPKI/UtilPublicKeyInfo.h"
#include "ProcessPKITestUtil.h"

using pkitest::bs;
using pkitest::fixture;
using pkitest::fixtureBs;
using pkitest::str;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

// What `openssl x509` says about a DER certificate.
struct OpenSslView {
  int version = 0;  // as printed: 1 or 3
  std::string serialHex;
  std::vector<std::string> extensionOids;  // blank-separated text
  // Set by any line of the text output that mentions Time Stamping, not only by the extended key
  // usage line.
  bool timeStamping = false;
  bool hasExtendedKeyUsage = false;
  // SubjectPublicKeyInfo as DER, re-encoded by `openssl pkey` from the PEM key that `x509 -pubkey`
  // prints.
  std::string spkiDer;
  std::string subject;  // RFC 2253 with lower-case keys
};

// Turns an extension name from `openssl x509 -text` into the blank-separated OID text that
// ASN1Extension::getExtensionID returns, so extensionOidAt can compare the two. A name missing
// from the table is taken to be a dotted OID: "1.3.6.1.4.1.55555.1" becomes "1 3 6 1 4 1 55555 1".
std::string oidText(const std::string& name) {
  static const std::map<std::string, std::string> kNames = {
      {"X509v3 Subject Key Identifier", "2 5 29 14"},
      {"X509v3 Authority Key Identifier", "2 5 29 35"},
      {"X509v3 Basic Constraints", "2 5 29 19"},
      {"X509v3 Key Usage", "2 5 29 15"},
      {"X509v3 Extended Key Usage", "2 5 29 37"},
      {"X509v3 Subject Alternative Name", "2 5 29 17"},
      {"X509v3 CRL Distribution Points", "2 5 29 31"},
      {"X509v3 Certificate Policies", "2 5 29 32"},
      {"Authority Information Access", "1 3 6 1 5 5 7 1 1"}};
  const auto it = kNames.find(name);
  if (it != kNames.end()) return it->second;
  std::string text = name;  // an unnamed OID in dotted form
  std::replace(text.begin(), text.end(), '.', ' ');
  return text;
}

// Lower-cases attribute types and leaves values alone. An '=' ends a key and a ',' starts the next
// one, so "CN=Test TSA,O=Example" gives "cn=Test TSA,o=Example".
std::string lowerKeys(const std::string& rfc2253) {
  std::string out;
  bool inKey = true;
  for (char c : rfc2253) {
    if (c == '=') inKey = false;
    if (c == ',') inKey = true;
    out += inKey ? char(std::tolower(static_cast<unsigned char>(c))) : c;
  }
  return out;
}

// Runs openssl four times on the certificate: the text dump once, then the serial, the public key
// and the subject. The expected view is read from their output.
OpenSslView opensslView(const std::string& path) {
  const std::string cert = "openssl x509 -inform DER -in " + shellQuote(path);
  OpenSslView view;
  std::istringstream text(runCommand(cert + " -noout -text"));
  std::string line;
  bool inExtensions = false;
  while (std::getline(text, line)) {
    // The prefix is 17 characters long, so std::stoi reads the leading number of "3 (0x2)" and
    // stops at the blank.
    if (line.rfind("        Version: ", 0) == 0) view.version = std::stoi(line.substr(17));
    if (line == "        X509v3 extensions:") {
      inExtensions = true;
      continue;
    }
    // The extension block ends at the outer "Signature Algorithm" line, indented four spaces,
    // which follows it in the dump.
    if (inExtensions && line.rfind("    Signature Algorithm", 0) == 0) inExtensions = false;
    // Extension names sit at exactly twelve spaces and their values are indented deeper, so
    // line[12] != ' ' keeps only the names. The name is cut at its ':', so "X509v3 Key Usage:
    // critical" gives "X509v3 Key Usage".
    if (inExtensions && line.size() > 12 && line.rfind("            ", 0) == 0 && line[12] != ' ') {
      const std::string name = line.substr(12, line.find(':', 12) - 12);
      view.extensionOids.push_back(oidText(name));
      view.hasExtendedKeyUsage |= name == "X509v3 Extended Key Usage";
    }
    if (line.find("Time Stamping") != std::string::npos) view.timeStamping = true;
  }
  // Output looks like "serial=...", so the hex begins after the 7-character prefix.
  std::string serial = runCommand(cert + " -noout -serial");
  view.serialHex = serial.substr(7, serial.find('\n') - 7);
  view.spkiDer = runCommand(cert + " -noout -pubkey | openssl pkey -pubin -outform DER");
  // Output looks like "subject=...", so the name begins after the 8-character prefix.
  std::string subject = runCommand(cert + " -noout -subject -nameopt RFC2253");
  view.subject = lowerKeys(subject.substr(8, subject.find('\n') - 8));
  return view;
}

// `openssl -serial` prints no sign octet, while the parsed INTEGER keeps the leading zero that DER
// puts before a first octet with its high bit set. So one leading "00" is dropped when more digits
// follow: "00C3..." becomes "C3...". A one-octet zero serial stays "00". The result is upper-cased
// to match openssl.
std::string upperHexWithoutSignOctet(const BString& b) {
  std::string hex = str(BString(b).toHex());
  if (hex.size() > 2 && hex.rfind("00", 0) == 0) hex = hex.substr(2);
  std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
  return hex;
}

// Decodes the extension at `position` and returns its OID text. A decode failure is recorded with
// EXPECT, so the loop goes on to the other positions.
std::string extensionOidAt(UtilCertParse& parser, int position) {
  ASN1Extension ext;
  EXPECT_EQ(ext.parseX680Object(parser.m_pExtensions->get(position)), 0);
  return str(ext.getExtensionID());
}

// Named slots must hold the position of their OID. Every other extension's position fills the
// further slots in certificate order. Named slots whose OID is absent must hold -1.
void expectSlotsMatch(UtilCertParse& parser, const std::vector<std::string>& oids) {
  std::vector<int> further;
  for (int i = 0; i < int(oids.size()); ++i) {
    bool named = false;
    for (int slot = 0; slot < UtilCertParse::kNamedSlots; ++slot) {
      if (oids[i] == UtilCertParse::namedSlotOid(slot)) {
        EXPECT_EQ(parser.m_nExtensionSlots[slot], i) << oids[i];
        named = true;
      }
    }
    if (!named) further.push_back(i);
  }
  // Only the first kFurtherSlots unnamed extensions are expected to be kept. The rest are not
  // checked.
  further.resize(std::min<size_t>(further.size(), UtilCertParse::kFurtherSlots));
  EXPECT_EQ(parser.m_nFurtherSlotCount, int(further.size()));
  for (size_t k = 0; k < further.size(); ++k) EXPECT_EQ(parser.m_nFurtherSlots[k], further[k]);
  for (int slot = 0; slot < UtilCertParse::kNamedSlots; ++slot) {
    const bool present =
        std::find(oids.begin(), oids.end(), UtilCertParse::namedSlotOid(slot)) != oids.end();
    if (!present) {
      EXPECT_EQ(parser.m_nExtensionSlots[slot], -1) << slot;
    }
  }
}

class UtilCertParseAgainstOpenSsl : public testing::TestWithParam<const char*> {};

TEST_P(UtilCertParseAgainstOpenSsl, ReadsWhatOpenSslReads) {
  const std::string path = fixture(GetParam());
  const OpenSslView expected = opensslView(path);
  UtilCertParse parser;
  ASSERT_EQ(parser.parseCertificate(fixtureBs(GetParam())), 0) << str(parser.m_bstrErrorText);

  // m_nVersion is the DER value, which openssl prints plus one: v3 gives 2 and v1 gives 0.
  EXPECT_EQ(parser.m_nVersion, expected.version - 1);
  EXPECT_EQ(upperHexWithoutSignOctet(parser.m_bstrSerialNumber), expected.serialHex);
  EXPECT_EQ(parser.m_nExtensionCount, int(expected.extensionOids.size()));
  for (int i = 0; i < parser.m_nExtensionCount; ++i)
    EXPECT_EQ(extensionOidAt(parser, i), expected.extensionOids[i]) << i;
  expectSlotsMatch(parser, expected.extensionOids);

  // The parser's SubjectPublicKeyInfo must equal openssl's re-encoding octet for octet. Its getter
  // must leave error code 0.
  EXPECT_EQ(str(parser.getSubjectPublicKeyInfo()), expected.spkiDer);
  EXPECT_EQ(parser.m_nErrorCode, 0);

  // getExtendedKeyUsage sets m_nErrorCode. When the extension is absent it returns empty with
  // kNoExtendedKeyUsage and a fixed error tail.
  const std::string eku = str(parser.getExtendedKeyUsage());
  if (expected.hasExtendedKeyUsage) {
    EXPECT_EQ(parser.m_nErrorCode, 0);
    // Starts at -1 so that a parse which never writes the flag fails both the 1 and the 0
    // expectation.
    int timeStamping = -1;
    UtilExtKeyUsage usage;
    EXPECT_EQ(usage.parseExtKeyUsage(bs(eku), timeStamping), 0);
    EXPECT_EQ(timeStamping, expected.timeStamping ? 1 : 0);
  } else {
    EXPECT_EQ(parser.m_nErrorCode, UtilCertParse::kNoExtendedKeyUsage);
    EXPECT_EQ(eku, "");
    EXPECT_TRUE(pkitest::endsWith(str(parser.m_bstrErrorText),
                                  "-m_nExtendedKeyUsage(4096),ExtendedKeyUsage dose not exist."));
  }

  // UtilCertParse2 parses the same bytes on its own, independent of `parser`.
  UtilCertParse2 names;
  const std::string subject = str(names.getSubjectDN(fixtureBs(GetParam())));
  EXPECT_EQ(names.m_nErrorCode, 0);
  // OpenSSL's short names agree with ours for these keys (multi.der has others).
  if (expected.subject.find("dnqualifier=") == std::string::npos) {
    EXPECT_EQ(subject, expected.subject);
  }

  // The SPKI from openssl, reparsed by UtilPublicKeyInfo, must give the same algorithm OID as the
  // certificate parser's own SubjectPublicKeyInfo.
  UtilPublicKeyInfo keyInfo;
  ASSERT_EQ(keyInfo.parsePubKeyInfo(bs(expected.spkiDer)), 0) << str(keyInfo.m_bstrErrorText);
  EXPECT_EQ(str(keyInfo.m_bstrAlgorithm),
            str(parser.m_pSubjectPublicKeyInfo->m_algorithm.getAlgorithm()));
}

// One run of ReadsWhatOpenSslReads per fixture. They cover v1 and v3, RSA, P-256 and PSS keys,
// certificates with and without extended key usage, and unknown extensions.
INSTANTIATE_TEST_SUITE_P(Fixtures, UtilCertParseAgainstOpenSsl,
                         testing::Values("pki/root.der", "pki/inter.der", "pki/signer-rsa.der",
                                         "pki/signer-p256.der", "pki/tsa.der", "engine/ext-eku.der",
                                         "engine/ext-client.der", "engine/ext-unknown11.der",
                                         "engine/v1.der", "engine/pss-cert.der",
                                         "certs/multi.der"));

// Slots are indexed from zero: the extended key usage at position 2 (third) sits in
// m_nExtensionSlots[12], the thirteenth slot.
TEST(UtilCertParse, ExtendedKeyUsageAsThirdExtensionIsInSlot13) {
  UtilCertParse parser;
  ASSERT_EQ(parser.parseCertificate(fixtureBs("engine/ext-eku.der")), 0);
  EXPECT_EQ(parser.m_nExtendedKeyUsage, 2);
  EXPECT_EQ(parser.m_nExtensionSlots[12], 2);
}

// A failed second parse on the same object must drop the first certificate. m_nExtendedKeyUsage
// returns to -1, and the SPKI getter reports code 1 as on a fresh parser.
TEST(UtilCertParse, RefusesTwoExtensionsOfOneOidAndHoldsNoCertificateAfterwards) {
  UtilCertParse parser;
  ASSERT_EQ(parser.parseCertificate(fixtureBs("engine/ext-eku.der")), 0);
  EXPECT_EQ(parser.parseCertificate(fixtureBs("engine/ext-dup.der")), 9);
  EXPECT_TRUE(
      pkitest::endsWith(str(parser.m_bstrErrorText),
                        "-extension(9),The extension(1 3 6 1 4 1 55555 1) appears more than once."))
      << str(parser.m_bstrErrorText);
  EXPECT_EQ(parser.m_nExtendedKeyUsage, -1);
  parser.getSubjectPublicKeyInfo();
  EXPECT_EQ(parser.m_nErrorCode, 1);
}

// Each malformed input must stop at its step and carry that step's label. m_bstrTBS must stay
// empty whatever the step. The truncated case is the real certificate less its last octet.
TEST(UtilCertParse, ReportsTheFailingStep) {
  const std::string cert = testsupport::readFile(fixture("engine/ext-eku.der"));
  const struct {
    std::string der;
    int step;
    const char* label;
  } cases[] = {
      {"", 1, "-asnSeq(1),"},
      {std::string("\x30\x00", 2), 2, "-asnSeq(2),"},
      {"\x02\x01\x01", 1, "-asnSeq(1),"},
      {cert.substr(0, cert.size() - 1), 1, "-asnSeq(1),"},
      {std::string("\x30\x03\x02\x01\x01", 5), 3, "-m_pCert(3),"},
  };
  for (const auto& c : cases) {
    UtilCertParse parser;
    EXPECT_EQ(parser.parseCertificate(bs(c.der)), c.step) << testsupport::toHex(c.der);
    EXPECT_NE(str(parser.m_bstrErrorText).find(c.label), std::string::npos)
        << str(parser.m_bstrErrorText);
    EXPECT_EQ(parser.m_bstrTBS.m_nLength, 0);
  }
  // A parser that never parsed has no SubjectPublicKeyInfo. The getter returns empty with code 1
  // and the NULL message.
  UtilCertParse fresh;
  EXPECT_EQ(str(fresh.getSubjectPublicKeyInfo()), "");
  EXPECT_EQ(fresh.m_nErrorCode, 1);
  EXPECT_TRUE(
      pkitest::endsWith(str(fresh.m_bstrErrorText),
                        "-m_pSubjectPublicKeyInfo(1),The m_pSubjectPublicKeyInfo is NULL."));
}

TEST(UtilCertParse2, NotACertificateGivesAnEmptyNameAndCode1) {
  UtilCertParse2 names;
  EXPECT_EQ(str(names.getSubjectDN(bs("not a certificate"))), "");
  EXPECT_EQ(names.m_nErrorCode, 1);
  EXPECT_NE(str(names.m_bstrErrorText).find("UtilCertParse2::getSubjectDN-cert(1)"),
            std::string::npos);
}

// The RSA SubjectPublicKeyInfo is accepted with its NULL parameters. The same key is refused at
// step 2 once the NULL is cut out.
TEST(UtilPublicKeyInfo, RsaParametersMustBeNull) {
  const std::string spki =
      testsupport::runCommand("openssl x509 -inform DER -in " + fixture("engine/rsa1024.der") +
                              " -noout -pubkey | openssl pkey -pubin -outform DER");
  // SEQUENCE { SEQUENCE { OID rsaEncryption, NULL }, BIT STRING }: drop the NULL.
  std::string noParams = spki;
  // The 15-octet AlgorithmIdentifier with parameters is replaced by the 13-octet form without
  // them. The inner length and the outer length at index 2 each drop by two.
  const std::string withNull =
      std::string("\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00", 15);
  const size_t at = noParams.find(withNull);
  ASSERT_NE(at, std::string::npos);
  noParams.replace(at, withNull.size(),
                   std::string("\x30\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 13));
  noParams[2] = char(noParams[2] - 2);  // outer length (two-octet length form: 30 81 xx)

  UtilPublicKeyInfo info;
  ASSERT_EQ(info.parsePubKeyInfo(bs(spki)), 0);
  EXPECT_EQ(str(info.m_bstrAlgorithm), "1 2 840 113549 1 1 1");
  EXPECT_EQ(str(info.m_bstrParameters), std::string("\x05\x00", 2));
  // The key is the SPKI less 22 octets: the 3-octet outer header, the 15-octet
  // AlgorithmIdentifier, and the BIT STRING's tag, two length octets and unused-bits octet.
  EXPECT_EQ(info.m_bstrSubjectPublicKey.m_nLength, int(spki.size()) - 22);

  EXPECT_EQ(info.parsePubKeyInfo(bs(noParams)), 2);
  EXPECT_TRUE(pkitest::endsWith(str(info.m_bstrErrorText),
                                "-pubKeyInfo(2),The parameter of RSAEncryption is not NULL."));
  // Input that is not a SubjectPublicKeyInfo at all stops at step 1.
  EXPECT_EQ(info.parsePubKeyInfo(bs("junk")), 1);
}

// Each OID is wrapped in a one-field SEQUENCE and parsed as an AlgorithmIdentifier. A hash OID and
// its RSA signature OID must give the same code.
TEST(UtilAlgorithmChange, MapsHashAndSignatureOids) {
  const struct {
    const char* genstr;
    int result;
    int code;
  } cases[] = {{"OID:sha1", 0, 1004},
               {"OID:sha1WithRSAEncryption", 0, 1004},
               {"OID:sha256", 0, 1005},
               {"OID:sha256WithRSAEncryption", 0, 1005},
               {"OID:sha512", 0, 1011},
               {"OID:sha512WithRSAEncryption", 0, 1011},
               {"OID:md2", 0, 1001},
               {"OID:md4", 0, 1002},
               {"OID:md5", 0, 1003},
               {"OID:1.2.410.200004.1.2", 0, 1006},
               {"OID:1.2.410.200004.1.25", 0, 1008},
               {"OID:sha384", 0, 1012},
               {"OID:sha384WithRSAEncryption", 0, 1012},
               {"OID:sha224", 9, -7},
               {"OID:rsassaPss", 9, -7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.genstr);
    ASN1AlgorithmIdentifier id;
    const std::string der =
        testsupport::derFromGenconf(std::string("asn1=SEQUENCE:a\n[a]\no=") + c.genstr + "\n");
    ASSERT_EQ(id.parseX680Object(bs(der)), 0);
    UtilAlgorithmChange change;
    // The code starts at -7, so the refused OIDs (result 9, expected -7) show that a refusal
    // leaves it untouched.
    int code = -7;
    EXPECT_EQ(change.parseHashAlgorithmID(id, code), c.result);
    EXPECT_EQ(code, c.code);
    if (c.result == 9) {
      EXPECT_NE(str(change.m_bstrErrorText)
                    .find("UtilAlgorithmChange::parseHashAlgID-bsHashAlg(9),bsHashAlg ("),
                std::string::npos);
    }
  }
}

// Reads the PSS parameters of a real certificate, then the defaults for absent parameters, then
// six malformed encodings.
TEST(UtilAlgorithmChange, ReadsRsaPssParameters) {
  UtilCertParse cert;
  ASSERT_EQ(cert.parseCertificate(fixtureBs("engine/pss-cert.der")), 0);
  UtilAlgorithmChange change;
  RsaPssParameters params;
  ASSERT_EQ(change.parsePssParameters(cert.m_pCert->m_signatureAlgorithm.m_parameters, params), 0)
      << str(change.m_bstrErrorText);
  EXPECT_EQ(params.hashAlgorithm, 1005);
  EXPECT_EQ(params.maskGenHashAlgorithm, 1005);
  EXPECT_EQ(params.saltLength, 32);
  EXPECT_EQ(params.trailerField, 1);

  // saltLength is set to 99 before parsing empty parameters. Reading 20 afterwards shows the
  // absent case writes every field.
  params.saltLength = 99;
  ASSERT_EQ(change.parsePssParameters(BString(), params), 0);
  EXPECT_EQ(params.hashAlgorithm, 1004);
  EXPECT_EQ(params.maskGenHashAlgorithm, 1004);
  EXPECT_EQ(params.saltLength, 20);
  EXPECT_EQ(params.trailerField, 1);

  // The malformed cases stop at these steps. Step 2: a sha224 hash. Step 3: a mask generation
  // field holding only a bare sha256 OID. Step 5: a salt length of -1, or of 0x0100000000 (2^32).
  // Step 6: a trailer of 0x10000. Step 1: input that is an INTEGER instead of a SEQUENCE.
  const struct {
    const char* conf;
    int step;
  } bad[] = {
      {"asn1=SEQUENCE:p\n[p]\nh=EXP:0,SEQUENCE:h\n[h]\no=OID:sha224\n", 2},
      {"asn1=SEQUENCE:p\n[p]\nm=EXP:1,SEQUENCE:m\n[m]\no=OID:sha256\n", 3},
      {"asn1=SEQUENCE:p\n[p]\ns=EXP:2,INTEGER:-1\n", 5},
      {"asn1=SEQUENCE:p\n[p]\ns=EXP:2,INTEGER:0x0100000000\n", 5},
      {"asn1=SEQUENCE:p\n[p]\nt=EXP:3,INTEGER:0x10000\n", 6},
      {"asn1=INTEGER:5\n", 1},
  };
  // saltLength starts at 77 and must still be 77 after each failure, so a failed parse writes
  // nothing into the output.
  for (const auto& c : bad) {
    RsaPssParameters untouched;
    untouched.saltLength = 77;
    EXPECT_EQ(change.parsePssParameters(bs(testsupport::derFromGenconf(c.conf)), untouched), c.step)
        << c.conf << str(change.m_bstrErrorText);
    EXPECT_EQ(untouched.saltLength, 77);
  }
}

}  // namespace
