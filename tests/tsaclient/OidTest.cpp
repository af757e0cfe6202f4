/*
 * Tests the ASN.1 layer's OID text parser, its tag encoder and the mapping between blank-separated
 * hash OIDs and numeric algorithm codes. It also checks that several structure encoders give back
 * exactly the bytes they parsed. DER made by the OpenSSL command line serves as the oracle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "ASN1Module/ASN1ContentInfo.h"
#include "ASN1Module/ASN1Extensions.h"
#include "ASN1Module/ASN1MessageImprint.h"
#include "ASN1Module/ASN1TSTInfo.h"
#include "ProcessPKI/UtilAlgorithmChange.h"
#include "X680/X680INTEGER.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "pkicore/X680/X680TestUtil.h"
#include "tsaclient/TsaTestSupport.h"

using testsupport::derFromGenconf;
using testsupport::derFromGenstr;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// The length comes from strlen, which must not get a null pointer, so the null case calls setOID
// directly.
int setOID(X680OBJECTIDENTIFIER& oid, const char* text) {
  return oid.setOID(text, static_cast<int>(std::strlen(text)));
}

// Builds a blank-separated OID of exactly count arcs: "1 2" followed by 2, 3, ... up to count-1.
// For example, arcs(4) is "1 2 2 3". arcs(19) is accepted and arcs(20) refused.
std::string arcs(int count) {
  std::string text = "1 2";
  for (int i = 2; i < count; ++i) text += " " + std::to_string(i);
  return text;
}

}  // namespace

TEST(SetOID, EncodesLikeOpenssl) {
  // text as given, and the dotted form for the oracle
  const std::pair<std::string, std::string> cases[] = {
      {"2 16 840 1 101 3 4 2 1", "2.16.840.1.101.3.4.2.1"},
      {"1.3.14.3.2.26", "1.3.14.3.2.26"},
      {"2 999 3", "2.999.3"},
      {" 1,  2 ,840;113549. ", "1.2.840.113549"},
      {"0 39", "0.39"},
      {"2 16 2147483647", "2.16.2147483647"},
      {arcs(19), ""},
  };
  for (const auto& [text, dotted] : cases) {
    std::string expected = dotted;
    if (expected.empty()) {
      for (char c : text) expected += c == ' ' ? '.' : c;
    }
    X680OBJECTIDENTIFIER oid;
    ASSERT_EQ(setOID(oid, text.c_str()), 0) << text;
    const std::string der = derFromGenstr("OID:" + expected);
    // derFromGenstr returns a whole DER OID. substr(2) drops its tag and one-byte length, so only
    // the content octets are compared with m_bstrValue.
    EXPECT_EQ(str(oid.m_bstrValue), der.substr(2)) << text;
  }
  X680OBJECTIDENTIFIER oid;
  ASSERT_EQ(setOID(oid, "2 999 3"), 0);
  // The first two arcs merge into 2*40+999 = 1079, written in base 128 as 0x88 0x37 (8*128+55),
  // followed by arc 3 as 0x03.
  EXPECT_EQ(hex(oid.m_bstrValue), "883703");
}

TEST(SetOID, RefusesAndKeepsTheValue) {
  // Code 1 marks out-of-range values: 20 arcs, a first arc above 2, a second arc of 40 or more
  // under 0 or 1, or an arc beyond 2147483647. Code 2 marks texts with fewer than two arcs or no
  // numbers at all.
  const std::pair<std::string, int> cases[] = {
      {arcs(20), 1},          {"3 1", 1}, {"1 40", 1}, {"0 40", 1}, {"1 2 2147483648", 1},
      {"1 2 99999999999", 1}, {"1", 2},   {"abc", 2},  {"", 2},     {". .", 2},
  };
  for (const auto& [text, code] : cases) {
    X680OBJECTIDENTIFIER oid;
    // A valid value is set first, so the check can show that a refused text leaves it at 2a03, the
    // encoding of "1 2 3" (1*40+2 = 0x2a, then 0x03).
    ASSERT_EQ(setOID(oid, "1 2 3"), 0);
    EXPECT_EQ(setOID(oid, text.c_str()), code) << text;
    EXPECT_EQ(hex(oid.m_bstrValue), "2a03") << text;
    EXPECT_NE(str(oid.m_bstrErrorText).find("Value(" + text + ") is not ASN1 OID Format"),
              std::string::npos)
        << str(oid.m_bstrErrorText);
  }
  X680OBJECTIDENTIFIER oid;
  EXPECT_EQ(oid.setOID(nullptr, 0), 2);
}

TEST(EncodeTag, WritesBase128Groups) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "00"}, {127, "7f"}, {128, "8100"}, {16384, "818000"}, {0xFFFFFFFFu, "8fffffff7f"}};
  for (const auto& [number, expected] : cases) {
    X680OBJECT object;
    BString out;
    EXPECT_EQ(object.encodeTag(number, out, false), static_cast<int>(std::strlen(expected)) / 2);
    EXPECT_EQ(hex(out), expected);
  }
  X680OBJECT context;
  context.m_ucClass = 0x80;
  BString out;
  // With the flag true and class 0x80, a leading octet 0x9f (the class bits with the low five bits
  // all set) comes before the group 0x1f for tag 31, giving two octets.
  EXPECT_EQ(context.encodeTag(31, out, true), 2);
  EXPECT_EQ(hex(out), "9f1f");
}

TEST(AlgorithmCodes, Oid2CodeTakesOnlyTheBlankSeparatedHashOids) {
  const std::pair<const char*, int> found[] = {
      {"1 2 840 113549 2 2", 1001},  {"1 2 840 113549 2 4", 1002},     {"1 2 840 113549 2 5", 1003},
      {"1 3 14 3 2 26", 1004},       {"2 16 840 1 101 3 4 2 1", 1005}, {"1 2 410 200004 1 2", 1006},
      {"1 2 410 200004 1 25", 1008}, {"2 16 840 1 101 3 4 2 3", 1011}};
  for (const auto& [oid, code] : found) {
    UtilAlgorithmChange util;
    int got = 0;
    EXPECT_EQ(util.oid2code(oid, got), 0);
    EXPECT_EQ(got, code);
  }
  // Only the blank-separated form matches. The dotted form, a trailing blank and null all return
  // 29, with the text (empty for null) inside the not-found message. Known non-hash OIDs return
  // their own codes with "pMode is NULL.", and no refusal changes the output.
  const std::pair<const char*, int> refused[] = {{"1 3 14 3 2 6", 8},
                                                 {"1 3 14 3 2 7", 10},
                                                 {"1 2 410 200004 1 3", 12},
                                                 {"1 2 410 200004 1 4", 14},
                                                 {"1 2 840 113549 3 2", 16},
                                                 {"1 2 840 113549 3 7", 19},
                                                 {"1 2 410 100001 1 3", 21},
                                                 {"1 2 410 200004 5 100 3 1", 23},
                                                 {"1 2 410 200004 5 100 2 1", 25},
                                                 {"2 16 840 1 101 3 4 1 2", 27},
                                                 {"2.16.840.1.101.3.4.2.1", 29},
                                                 {"2 16 840 1 101 3 4 2 1 ", 29},
                                                 {nullptr, 29}};
  for (const auto& [oid, code] : refused) {
    UtilAlgorithmChange util;
    int got = -1;
    EXPECT_EQ(util.oid2code(oid, got), code) << (oid ? oid : "null");
    EXPECT_EQ(got, -1);
    const std::string message =
        code == 29 ? "Algorithm OID not found [" + std::string(oid ? oid : "") + "]."
                   : std::string("pMode is NULL.");
    EXPECT_NE(str(util.m_bstrErrorText).find(message), std::string::npos)
        << str(util.m_bstrErrorText);
  }
}

TEST(AlgorithmCodes, MakeAlgorithmIDWritesNullParameters) {
  const std::pair<int, const char*> cases[] = {
      {1001, "1.2.840.113549.2.2"},     {1003, "1.2.840.113549.2.5"}, {1004, "1.3.14.3.2.26"},
      {1005, "2.16.840.1.101.3.4.2.1"}, {1006, "1.2.410.200004.1.2"}, {1008, "1.2.410.200004.1.25"},
      {1011, "2.16.840.1.101.3.4.2.3"}};
  for (const auto& [code, dotted] : cases) {
    UtilAlgorithmChange util;
    ASN1AlgorithmIdentifier id;
    ASSERT_EQ(util.makeAlgorithmID(code, id), 0);
    // The parameters flag is set only for codes 1001 to 1003, yet the expected DER carries NULL
    // parameters for every code.
    EXPECT_EQ((id.m_ucPresence & ASN1AlgorithmIdentifier::kParametersPresent) != 0, code <= 1003);
    const std::string expected = derFromGenconf(std::string("asn1=SEQUENCE:alg\n[alg]\noid=OID:") +
                                                dotted + "\nparams=NULL\n");
    EXPECT_EQ(str(id.makeX680Object()), expected) << code;
  }
  // Codes lying between the known ones, plus zero and negatives, are refused with 8 and leave the
  // algorithm OID empty.
  for (int code : {1007, 1009, 1010, 0, -1}) {
    UtilAlgorithmChange util;
    ASN1AlgorithmIdentifier id;
    EXPECT_EQ(util.makeAlgorithmID(code, id), 8);
    EXPECT_EQ(id.m_algorithm.m_bstrValue.m_nLength, 0);
    EXPECT_EQ(masked(util.m_bstrErrorText),
              "[UtilAlgorithmChange.cpp:#]UtilAlgorithmChange::makeAlgorithmID-nAlg(8),nAlg (" +
                  std::to_string(code) + ") is unknown algorithm code.");
  }
}

TEST(SerialNumber, MagnitudeWithoutSignOctetAndNegativeRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"0080", "80"}, {"7f", "7f"}, {"01020304", "01020304"}, {"00", "00"}};
  for (const auto& [value, expected] : cases) {
    ASN1TSTInfo info;
    info.m_serialNumber.setValue(hexBs(value));
    BString out;
    EXPECT_EQ(info.getSerialNumber(out), 0);
    EXPECT_EQ(hex(out), expected);
  }
  ASN1TSTInfo info;
  // A bare 0x80 INTEGER is negative in DER, so it is refused with 1 and the output still holds
  // "kept".
  info.m_serialNumber.setValue(hexBs("80"));
  BString out = bs("kept");
  EXPECT_EQ(info.getSerialNumber(out), 1);
  EXPECT_EQ(str(out), "kept");
  EXPECT_EQ(masked(info.m_bstrErrorText),
            "[ASN1TSTInfo.cpp:#]ASN1TSTInfo::getSerialNumber-m_serialNumber(1),"
            "serial number is not negative");
}

TEST(Encoders, ContentInfoExtensionsAndImprintEncodeAgainAsReceived) {
  const std::string contentInfo = derFromGenconf(
      "asn1=SEQUENCE:ci\n[ci]\ntype=OID:1.2.840.113549.1.7.2\n"
      "content=EXPLICIT:0,SEQUENCE:inner\n[inner]\nv=INTEGER:3\ns=SET:empty\n[empty]\n");
  ASN1ContentInfo info;
  ASSERT_EQ(info.parseX680Object(bs(contentInfo)), 0);
  // Parsing and re-encoding must return the received bytes, here including explicit [0] content;
  // the content-less ContentInfo below must round-trip the same way.
  EXPECT_EQ(str(info.makeX680Object()), contentInfo);

  const std::string typeOnly =
      derFromGenconf("asn1=SEQUENCE:ci\n[ci]\ntype=OID:1.2.840.113549.1.7.1\n");
  ASN1ContentInfo bare;
  ASSERT_EQ(bare.parseX680Object(bs(typeOnly)), 0);
  EXPECT_EQ(str(bare.makeX680Object()), typeOnly);

  const std::string extensions = derFromGenconf(
      "asn1=SEQUENCE:exts\n[exts]\ne=SEQUENCE:ext\n[ext]\nid=OID:2.5.29.19\n"
      "critical=BOOLEAN:TRUE\nv=FORMAT:HEX,OCTETSTRING:3000\n");
  ASN1Extensions exts;
  ASSERT_EQ(exts.parseX680Object(bs(extensions)), 0);
  EXPECT_EQ(str(exts.makeX680Object()), extensions);

  const std::string imprint = derFromGenconf(
      "asn1=SEQUENCE:mi\n[mi]\nalg=SEQUENCE:alg\nh=FORMAT:HEX,OCTETSTRING:0102030405\n"
      "[alg]\noid=OID:1.3.14.3.2.26\np=NULL\n");
  ASN1MessageImprint mi;
  ASSERT_EQ(mi.parseX680Object(bs(imprint)), 0);
  EXPECT_EQ(str(mi.makeX680Object()), imprint);
}
