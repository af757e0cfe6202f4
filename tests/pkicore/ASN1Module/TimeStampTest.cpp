/*
 * Checks decoding of RFC 3161 time-stamp tokens and their parts. Tokens made by OpenSSL are
 * decoded through ContentInfo, SignedData and TSTInfo, then compared field by field with OpenSSL's
 * text dump of the same reply. Their signing-certificate attributes are matched against
 * certificate digests computed by openssl. Hand-built TSTInfo, MessageImprint, Accuracy,
 * SigningCertificate, ESSCertID and IssuerSerial encodings then pin the presence bits and the step
 * code each decoder returns on malformed input. Several expected values come from running openssl
 * and date, so both tools must be available.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "ASN1Module/ASN1Attribute.h"
#include "ASN1Module/ASN1ContentInfo.h"
#include "ASN1Module/ASN1ESSCertID.h"
#include "ASN1Module/ASN1SignedData.h"
#include "ASN1Module/ASN1SignerInfo.h"
#include "ASN1Module/ASN1SigningCertificate.h"
#include "ASN1Module/ASN1TSTInfo.h"
#include "ASN1Module/ASN1UtilDNSet.h"
#include "StructureTestUtil.h"

using structuretest::fixture;
using structuretest::fixtureBs;
using structuretest::hexSequenceOf;
using structuretest::sequenceOf;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::shellQuote;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// OIDs in the space-separated form that getContentType and getAttrType produce: the TSTInfo
// content type, then the two signing-certificate attribute types.
const char kTstInfoOid[] = "1 2 840 113549 1 9 16 1 4";
const char kSigningCertificateOid[] = "1 2 840 113549 1 9 16 2 12";
const char kSigningCertificateV2Oid[] = "1 2 840 113549 1 9 16 2 47";

// The fields of `openssl ts -reply -text`, by their names.
std::map<std::string, std::string> openSslFields(const std::string& textFile) {
  std::map<std::string, std::string> fields;
  const std::string text = readFile(fixture(textFile));
  std::size_t start = 0;
  // Only lines that contain ": " and do not start with a space are kept, so indented continuation
  // lines are skipped. A repeated name keeps its last value.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos && line[0] != ' ')
      fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

// OpenSSL's "0x..." form of an INTEGER.
std::string openSslHex(X680INTEGER& value) {
  BString octets;
  value.getUnsigned(octets, false);
  std::string digits = hex(octets);
  // Hex of the unsigned octets, uppercased to match OpenSSL's "0x..." text.
  std::transform(digits.begin(), digits.end(), digits.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "0x" + digits;
}

// "/C=KR/O=Ovidex Test/CN=Ovidex Test TSA" as our name text "cn=...,o=...,c=KR".
std::string ourNameText(const std::string& openSslName) {
  std::vector<std::string> parts;
  // start=1 skips the leading '/'. The parts are then emitted in reverse with every key
  // lowercased, so "/C=KR/O=X/CN=T" becomes "cn=T,o=X,c=KR".
  std::size_t start = 1;
  for (std::size_t slash; (slash = openSslName.find('/', start)) != std::string::npos;
       start = slash + 1) {
    parts.push_back(openSslName.substr(start, slash - start));
  }
  parts.push_back(openSslName.substr(start));
  std::string text;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    const std::size_t equals = it->find('=');
    std::string key = it->substr(0, equals);
    if (key != "C") std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    // substr(equals) keeps the '=' together with the value.
    text += (text.empty() ? "" : ",") + (key == "C" ? "c" : key) + it->substr(equals);
  }
  return text;
}

// The hex digest of a file, from `openssl dgst`.
std::string digestOf(const std::string& algorithm, const std::string& path) {
  const std::string line = runCommand("openssl dgst -" + algorithm + " -r " + path);
  // With -r, openssl prints the digest, then a space and the path, so the text before the first
  // space is the hex digest.
  return line.substr(0, line.find(' '));
}

// The signer of a token and its TSTInfo.
struct Token {
  ASN1SignedData signedData;
  ASN1TSTInfo tstInfo;
};

// The ASSERTs return only from this helper. A caller then goes on with a partly filled token, but
// the test is already marked failed.
void decodeToken(const std::string& file, Token& token) {
  ASN1ContentInfo info;
  ASSERT_EQ(info.parseX680Object(fixtureBs(file)), 0);
  ASSERT_EQ(token.signedData.parseX680Object(info.m_bstrContent), 0)
      << masked(token.signedData.m_bstrErrorText);
  ASN1EncapsulatedContentInfo& content = token.signedData.m_encapContentInfo;
  // The encapsulated content must be TSTInfo and present before its OCTET STRING value is decoded.
  ASSERT_EQ(str(content.getContentType()), kTstInfoOid);
  ASSERT_EQ(content.m_ucPresence, 1);
  ASSERT_EQ(token.tstInfo.parseX680Object(content.m_eContent.getValue()), 0)
      << masked(token.tstInfo.m_bstrErrorText);
}

}  // namespace

TEST(ASN1TSTInfo, OpenSslTokensMatchItsTextFieldForField) {
  const std::string message = fixture("cms/message.txt");
  // Each token has a matching .txt dump. "plain" is the only one without accuracy, and the Hash
  // Algorithm field chooses between the sha1 and sha256 OIDs.
  for (const char* name : {"full", "sha1-imprint", "plain"}) {
    SCOPED_TRACE(name);
    Token token;
    decodeToken(std::string("cms/ts-") + name + ".der", token);
    ASN1TSTInfo& tst = token.tstInfo;
    std::map<std::string, std::string> expected =
        openSslFields(std::string("cms/ts-") + name + ".txt");

    EXPECT_EQ(std::to_string(tst.m_version.getInt()), expected["Version"]);
    EXPECT_EQ(str(tst.m_policy.getOID()), "1 2 3 4 1");  // the TSA's default policy
    const std::string algorithm = expected["Hash Algorithm"];
    EXPECT_EQ(str(tst.m_messageImprint.getHashAlgorithm()),
              algorithm == "sha1" ? "1 3 14 3 2 26" : "2 16 840 1 101 3 4 2 1");
    EXPECT_EQ(hex(tst.m_messageImprint.getHashedMessage()), digestOf(algorithm, message));
    EXPECT_EQ(tst.m_messageImprint.m_nErrorCode, 0);
    EXPECT_EQ(openSslHex(tst.m_serialNumber), expected["Serial number"]);
    // genTime is compared as epoch seconds, with date converting OpenSSL's time text.
    EXPECT_EQ(tst.m_genTime.m_time,
              std::stoll(runCommand("date -u -d " + shellQuote(expected["Time stamp"]) + " +%s")));

    const bool full = std::string(name) != "plain";
    EXPECT_EQ(tst.m_ucPresence & ASN1TSTInfo::kAccuracyPresent, full ? 0x01 : 0);
    EXPECT_EQ(expected["Accuracy"], full ? openSslHex(tst.m_accuracy.m_seconds) + " seconds, " +
                                               openSslHex(tst.m_accuracy.m_millis) + " millis, " +
                                               openSslHex(tst.m_accuracy.m_micros) + " micros"
                                         : "unspecified");
    // ordering reads ff only when OpenSSL prints yes, and 00 otherwise.
    EXPECT_EQ(hex(tst.m_ordering.getValue()), expected["Ordering"] == "yes" ? "ff" : "00");
    const bool nonce = expected["Nonce"] != "unspecified";
    EXPECT_EQ((tst.m_ucPresence & ASN1TSTInfo::kNoncePresent) != 0, nonce);
    if (nonce) {
      EXPECT_EQ(openSslHex(tst.m_nonce), expected["Nonce"]);
    }
    const bool tsa = expected["TSA"] != "unspecified";
    // The presence bit is asserted because the name check below depends on it. OpenSSL prints the
    // name as "DirName:/C=.../CN=...", which ourNameText rewrites.
    ASSERT_EQ((tst.m_ucPresence & ASN1TSTInfo::kTsaPresent) != 0, tsa);
    if (tsa) {
      EXPECT_EQ(tst.m_tsa.m_ucBitMask, ASN1GeneralName::kDirectoryName);
      EXPECT_EQ(str(tst.m_tsa.getDNformDirectoryName()),
                ourNameText(expected["TSA"].substr(std::string("DirName:").size())));
    }
    // None of the tokens carries extensions.
    EXPECT_EQ(tst.m_ucPresence & ASN1TSTInfo::kExtensionsPresent, 0);
  }
}

TEST(ASN1SigningCertificate, TokensNameTheTsaCertificate) {
  for (const char* name : {"full", "plain"}) {
    SCOPED_TRACE(name);
    Token token;
    decodeToken(std::string("cms/ts-") + name + ".der", token);
    // The first SignerInfo's signed attributes are searched for the signing-certificate attribute:
    // version 1 in "full" and version 2 in "plain".
    ASN1SignerInfo signer(token.signedData.m_signerInfos.getSignerInfo(0));
    ASSERT_EQ(signer.m_nErrorCode, 0);
    const bool v1 = std::string(name) == "full";
    bool found = false;
    for (int i = 0; i < signer.m_signedAttrs.m_SET.m_nComponentCount; ++i) {
      ASN1Attribute attribute;
      ASSERT_EQ(attribute.parseX680Object(BString(signer.m_signedAttrs.get(i))), 0);
      if (!attribute.getAttrType().equals(v1 ? kSigningCertificateOid : kSigningCertificateV2Oid))
        continue;
      found = true;
      // Both versions share the outer form: certs and optional policies.
      ASN1SigningCertificate signing;
      ASSERT_EQ(signing.parseX680Object(BString(attribute.m_attrValues.getComponent(0))), 0);
      // Presence 0 means neither token carries policies.
      EXPECT_EQ(signing.m_ucPresence, 0);
      ASN1ESSCertID certId;
      if (!v1) {
        // SHA-256 (the ESSCertIDv2 default) is no hash of an ESSCertID.
        EXPECT_EQ(certId.parseX680Object(BString(signing.getESSCertID())), 8);
        EXPECT_NE(str(certId.m_bstrErrorText).find("m_certHash(8),"), std::string::npos);
        continue;
      }
      // The TSA's own entry, then its chain's (OpenSSL names the issuer only there).
      ASSERT_EQ(certId.parseX680Object(BString(signing.getESSCertID())), 0);
      EXPECT_EQ(hex(certId.getCertHash()), digestOf("sha1", fixture("pki/tsa.der")));
      EXPECT_EQ(certId.m_ucPresence, 0);
      // The chain gives three ESSCertIDs. Index 1 belongs to the intermediate certificate and
      // carries issuerSerial.
      ASSERT_EQ(signing.m_essCertID.m_nComponentCount, 3);
      ASSERT_EQ(certId.parseX680Object(BString(signing.m_essCertID.getComponent(1))), 0);
      EXPECT_EQ(hex(certId.getCertHash()), digestOf("sha1", fixture("pki/inter.der")));
      ASSERT_EQ(certId.m_ucPresence, ASN1ESSCertID::kIssuerSerialPresent);
      ASN1IssuerSerial& issuerSerial = certId.m_issuerSerial;
      EXPECT_EQ(issuerSerial.m_issuer.m_SEQ.m_nComponentCount, 1);
      ASN1GeneralName issuer;
      ASSERT_EQ(issuer.parseX680Object(BString(issuerSerial.m_issuer.get(0))), 0);
      EXPECT_EQ(str(issuer.getDNformDirectoryName()), "cn=Ovidex Test Root CA,o=Ovidex Test,c=KR");
      const std::string serial =
          runCommand("openssl x509 -inform DER -noout -serial -in " + fixture("pki/inter.der"));
      // openssl prints "serial=HEX". substr(2) drops the "0x" from openSslHex so the two texts
      // line up.
      EXPECT_EQ("serial=" + openSslHex(issuerSerial.m_serialNumber).substr(2) + "\n", serial);
    }
    EXPECT_TRUE(found);
  }
}

namespace {

// Hex components of a minimal TSTInfo, in order: version, policy, imprint, serial and genTime. The
// imprint holds a hash algorithm with NULL parameters and a 32-byte hash of 0x11 bytes. genTime is
// a GeneralizedTime.
const std::string kVersion = "020101";
const std::string kPolicy = "06032a0304";
const std::string kImprint = hexSequenceOf(
    {hexSequenceOf({"0609608648016503040201", "0500"}), "0420" + std::string(64, '1')});
const std::string kSerial = "020102";
const std::string kGenTime = "180f" + testsupport::toHex("20240101000000Z");
// Optional parts: an accuracy holding only seconds, and a nonce.
const std::string kAccuracy = hexSequenceOf({"020101"});
const std::string kNonce = "020105";
// [0] holding the directory name cn=T.
const std::string kDirectoryName = hexSequenceOf(
    {hexSequenceOf({hexSequenceOf({hexSequenceOf({"0603550403", "0c0154"})}, 0x31)})}, 0xA4);
// An explicit [0] (0xA0) around the directory name. The nested calls above build A4 { SEQUENCE {
// SET { SEQUENCE { type, value } } } }.
const std::string kTsa = hexSequenceOf({kDirectoryName}, 0xA0);

// Appends the optional parts in the given order after the five mandatory ones, leaving it to the
// decoder to accept or skip them.
BString tstInfo(std::vector<std::string> optional) {
  std::vector<std::string> parts = {kVersion, kPolicy, kImprint, kSerial, kGenTime};
  parts.insert(parts.end(), optional.begin(), optional.end());
  return sequenceOf(parts);
}

}  // namespace

TEST(ASN1TSTInfo, OptionalPartIsWalkedOnce) {
  struct Case {
    const char* name;
    BString der;
    int presence;
  };
  // Presence bits as these cases show them: 0x01 accuracy, 0x02 ordering, 0x04 nonce, 0x08 tsa,
  // 0x10 extensions. Ordering after a nonce is not recorded, and neither is an unknown part. A tsa
  // holding two names still decodes as cn=T.
  const Case cases[] = {
      {"mandatory only", tstInfo({}), 0x00},
      {"accuracy, nonce, tsa", tstInfo({kAccuracy, kNonce, kTsa}), 0x0D},
      {"ordering and nonce", tstInfo({"0101ff", kNonce}), 0x06},
      {"nonce before ordering", tstInfo({kNonce, "0101ff"}), 0x04},
      {"extensions", tstInfo({hexSequenceOf({hexSequenceOf({"0603551d0f", "04020500"})}, 0xA1)}),
       0x10},
      {"two names in the tsa", tstInfo({hexSequenceOf({kDirectoryName, "820141"}, 0xA0)}), 0x08},
      {"unknown", tstInfo({"0500"}), 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASN1TSTInfo tst;
    ASSERT_EQ(tst.parseX680Object(c.der), 0) << masked(tst.m_bstrErrorText);
    EXPECT_EQ(tst.m_ucPresence, c.presence);
    // ordering reads 00 whenever its bit is clear.
    EXPECT_EQ(hex(tst.m_ordering.getValue()), c.presence & 0x02 ? "ff" : "00");
    if (c.presence & 0x08) {
      EXPECT_EQ(str(tst.m_tsa.getDNformDirectoryName()), "cn=T");
    }
  }
  // A second decode keeps nothing optional of the first.
  ASN1TSTInfo tst;
  ASSERT_EQ(tst.parseX680Object(tstInfo({kAccuracy, "0101ff", kNonce, kTsa})), 0);
  ASSERT_EQ(tst.parseX680Object(tstInfo({})), 0);
  EXPECT_EQ(tst.m_ucPresence, 0);
  EXPECT_EQ(tst.m_nonce.getValue().m_nLength, 0);
  EXPECT_EQ(tst.m_accuracy.m_ucPresence, 0);
  EXPECT_EQ(tst.m_tsa.m_ucBitMask, 0);
  EXPECT_EQ(hex(tst.m_ordering.getValue()), "00");
}

TEST(ASN1TSTInfo, StepsOfTheDecoder) {
  struct Case {
    const char* name;
    BString der;
    int code;
  };
  // Step codes by failing part: 2 for too few components, 8 for a non-OID policy, 10 for an
  // undecodable imprint, and 16 for a genTime in 1960. A UTCTime in place of a GeneralizedTime
  // gives 17, a bad accuracy 19, an empty tsa wrapper 25, and a tsa that is not a GeneralName 26.
  // Version 2 is accepted.
  const Case cases[] = {
      {"version 2", sequenceOf({"020102", kPolicy, kImprint, kSerial, kGenTime}), 0},
      {"four", sequenceOf({kVersion, kPolicy, kImprint, kSerial}), 2},
      {"policy INTEGER", sequenceOf({kVersion, "020101", kImprint, kSerial, kGenTime}), 8},
      {"imprint undecodable", sequenceOf({kVersion, kPolicy, hexSequenceOf({}), kSerial, kGenTime}),
       10},
      {"1960",
       sequenceOf(
           {kVersion, kPolicy, kImprint, kSerial, "180f" + testsupport::toHex("19600101000000Z")}),
       16},
      {"UTCTime",
       sequenceOf(
           {kVersion, kPolicy, kImprint, kSerial, "170d" + testsupport::toHex("240101000000Z")}),
       17},
      {"empty tsa", tstInfo({"a000"}), 25},
      {"bad tsa", tstInfo({hexSequenceOf({"0500"}, 0xA0)}), 26},
      {"bad accuracy", tstInfo({hexSequenceOf({"a0020101"})}), 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASN1TSTInfo tst;
    EXPECT_EQ(tst.parseX680Object(c.der), c.code) << masked(tst.m_bstrErrorText);
  }
  ASN1TSTInfo tst;
  // cases[5] is the UTCTime case, whose error text is pinned in full.
  tst.parseX680Object(cases[5].der);
  EXPECT_EQ(masked(tst.m_bstrErrorText),
            "[ASN1TSTInfo.cpp:#]ASN1TSTInfo::parseX680Object-asnSeq(17),"
            "genTime component is not X680_TAG_GENERALIZEDTIME.");
}

TEST(ASN1MessageImprint, StepsAndGetters) {
  ASN1MessageImprint imprint;
  // Three components give 2. A NULL where the hash OCTET STRING belongs gives 8.
  EXPECT_EQ(imprint.parseX680Object(
                hexBs(hexSequenceOf({hexSequenceOf({"0609608648016503040201"}), "0400", "0500"}))),
            2);
  EXPECT_EQ(imprint.parseX680Object(
                hexBs(hexSequenceOf({hexSequenceOf({"0609608648016503040201"}), "0500"}))),
            8);
  // A getter that succeeds clears the error code an earlier one left.
  ASN1MessageImprint fresh;
  // Before any decode, the getter returns empty and sets code 1.
  EXPECT_EQ(fresh.getHashAlgorithm().m_nLength, 0);
  EXPECT_EQ(fresh.m_nErrorCode, 1);
  ASSERT_EQ(fresh.parseX680Object(hexBs(kImprint)), 0);
  EXPECT_EQ(str(fresh.getHashAlgorithm()), "2 16 840 1 101 3 4 2 1");
  EXPECT_EQ(fresh.m_nErrorCode, 0);
  EXPECT_EQ(hex(fresh.getHashedMessage()), std::string(64, '1'));
}

TEST(ASN1Accuracy, FieldsByTag) {
  struct Case {
    std::string der;
    int code;
    int presence;
  };
  // Accuracy fields are chosen by tag: a universal INTEGER for seconds (0x01), [0] for millis
  // (0x02) and [1] for micros (0x04). Millis after micros is not recorded, and a constructed [0]
  // fails with 6.
  for (const Case& c : {Case{hexSequenceOf({"810164"}), 0, 0x04}, Case{hexSequenceOf({}), 0, 0x00},
                        Case{hexSequenceOf({"020101", "800201f4", "810164"}), 0, 0x07},
                        Case{hexSequenceOf({"810164", "800201f4"}), 0, 0x04},
                        Case{hexSequenceOf({"a0020500"}), 6, 0}}) {
    SCOPED_TRACE(c.der);
    ASN1Accuracy accuracy;
    ASSERT_EQ(accuracy.parseX680Object(hexBs(c.der)), c.code);
    EXPECT_EQ(accuracy.m_ucPresence, c.presence);
    if (c.presence & 0x04) {
      EXPECT_EQ(accuracy.m_micros.getInt(), 100);
    }
  }
}

TEST(ASN1SigningCertificate, StructureCases) {
  // A 20-byte OCTET STRING hash, in an ESSCertID that holds only the hash, wrapped in the certs
  // SEQUENCE.
  const std::string hash = "0414" + std::string(40, '5');
  const std::string certId = hexSequenceOf({hash});
  const std::string certs = hexSequenceOf({certId});
  struct Case {
    std::string der;
    int code;
    int presence;
  };
  // A second SEQUENCE is read as policies and sets presence 1, while a second part that is not a
  // SEQUENCE is ignored. An empty SEQUENCE gives 2, and a certs part that is not a SEQUENCE gives
  // 5.
  for (const Case& c :
       {Case{hexSequenceOf({certs}), 0, 0}, Case{hexSequenceOf({certs, hexSequenceOf({})}), 0, 1},
        Case{hexSequenceOf({certs, "020101"}), 0, 0}, Case{hexSequenceOf({}), 2, 0},
        Case{hexSequenceOf({"0500"}), 5, 0}}) {
    SCOPED_TRACE(c.der);
    ASN1SigningCertificate signing;
    ASSERT_EQ(signing.parseX680Object(hexBs(c.der)), c.code);
    EXPECT_EQ(signing.m_ucPresence, c.presence);
    if (c.code == 0) {
      EXPECT_EQ(hex(signing.getESSCertID()), certId);
    }
  }
  ASN1SigningCertificate empty;
  // An empty certs list decodes. getESSCertID then returns empty and leaves 1 in the inner
  // SEQUENCE's error code.
  ASSERT_EQ(empty.parseX680Object(hexBs(hexSequenceOf({hexSequenceOf({})}))), 0);
  EXPECT_EQ(empty.getESSCertID().m_nLength, 0);
  EXPECT_EQ(empty.m_essCertID.m_nErrorCode, 1);

  ASN1ESSCertID id;
  ASSERT_EQ(id.parseX680Object(hexBs(certId)), 0);
  EXPECT_EQ(id.m_ucPresence, 0);
  EXPECT_EQ(hex(id.getCertHash()), std::string(40, '5'));
  // The hash must be 20 bytes: 19 or 0 bytes fail with 8. A NULL in its place gives 5, and an
  // empty SEQUENCE gives 2.
  EXPECT_EQ(id.parseX680Object(hexBs(hexSequenceOf({"0413" + std::string(38, '5')}))), 8);
  EXPECT_EQ(id.parseX680Object(hexBs(hexSequenceOf({"0400"}))), 8);
  EXPECT_EQ(id.parseX680Object(hexBs(hexSequenceOf({"0500"}))), 5);
  EXPECT_EQ(id.parseX680Object(hexBs(hexSequenceOf({}))), 2);
}

TEST(ASN1IssuerSerial, StructureCases) {
  const std::string names = hexSequenceOf({kDirectoryName});
  struct Case {
    std::string der;
    int code;
    int presence;
  };
  for (const Case& c :
       {Case{hexSequenceOf({names, "020107", "03020780"}), 0, 1},
        Case{hexSequenceOf({names, "020107"}), 0, 0},
        Case{hexSequenceOf({names, "020107", "0500"}), 0, 0}, Case{hexSequenceOf({names}), 2, 0},
        Case{hexSequenceOf({names, "040107"}), 8, 0},
        Case{hexSequenceOf({"0500", "020107"}), 5, 0}}) {
    SCOPED_TRACE(c.der);
    ASN1IssuerSerial issuerSerial;
    ASSERT_EQ(issuerSerial.parseX680Object(hexBs(c.der)), c.code);
    EXPECT_EQ(issuerSerial.m_ucPresence, c.presence);
    if (c.code == 0) {
      EXPECT_EQ(issuerSerial.m_issuer.m_SEQ.m_nComponentCount, 1);
      EXPECT_EQ(issuerSerial.m_serialNumber.getInt(), 7);
    }
  }
}
