/*
 * Exercises round-trips and error paths of AlgorithmIdentifier, SubjectPublicKeyInfo, Extension,
 * Extensions, ExtKeyUsageSyntax and Validity. Each test decodes DER built from hex, from
 * generation config or from an openssl key, and checks both the fields and the re-encoding. It
 * then feeds malformed encodings and pins the returned step code. Where the wording matters it
 * also pins the error text, whose line numbers masked() hides. Error texts nest caller before
 * callee, so a failure deep in X680UTCTIME surfaces as one string that names every layer.
 */
#include <gtest/gtest.h>

#include <string>

#include "../X680/X680TestUtil.h"
#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "ASN1Module/ASN1ExtKeyUsageSyntax.h"
#include "ASN1Module/ASN1Extension.h"
#include "ASN1Module/ASN1Extensions.h"
#include "ASN1Module/ASN1SubjectPublicKeyInfo.h"
#include "ASN1Module/ASN1Validity.h"

using testsupport::derFromGenconf;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {
// The encoded algorithm OID, identifier and length included, reused as the algorithm component of
// most encodings below.
const std::string kSha256Rsa = "06092a864886f70d01010b";
}

TEST(ASN1AlgorithmIdentifier, ParametersAreKeptWholeAndNullIsAddedWhenMissing) {
  ASN1AlgorithmIdentifier id;
  // With parameters absent m_ucPresence stays 0. makeX680Object still appends a NULL (0500) and
  // sets the presence bit, so encoding changes the object's state.
  ASSERT_EQ(id.parseX680Object(hexBs("300b" + kSha256Rsa)), 0);
  EXPECT_EQ(id.m_ucPresence, 0);
  EXPECT_EQ(str(id.getAlgorithm()), "1 2 840 113549 1 1 11");
  EXPECT_EQ(hex(id.makeX680Object()), "300d" + kSha256Rsa + "0500");
  EXPECT_EQ(id.m_ucPresence, 0x01);

  // Parameters that are present are kept whole as encoded, whether a NULL or a SEQUENCE.
  ASSERT_EQ(id.parseX680Object(hexBs("300d" + kSha256Rsa + "0500")), 0);
  EXPECT_EQ(id.m_ucPresence, 0x01);
  EXPECT_EQ(hex(id.m_parameters), "0500");
  ASSERT_EQ(id.parseX680Object(hexBs("3010" + kSha256Rsa + "3003020101")), 0);
  EXPECT_EQ(hex(id.m_parameters), "3003020101");
  // A second decode without parameters keeps nothing of the first.
  ASSERT_EQ(id.parseX680Object(hexBs("300b" + kSha256Rsa)), 0);
  EXPECT_EQ(id.m_parameters.m_nLength, 0);

  // An empty SEQUENCE gives 2, a first component that is not an OID gives 4, and an outer value
  // that is not a SEQUENCE gives 1.
  EXPECT_EQ(id.parseX680Object(hexBs("3000")), 2);
  EXPECT_EQ(masked(id.m_bstrErrorText),
            "[ASN1AlgorithmIdentifier.cpp:#]ASN1AlgorithmIdentifier::parseX680Object-nCount(2),"
            "At least 1 component is required.");
  EXPECT_EQ(id.parseX680Object(hexBs("3003020101")), 4);
  EXPECT_EQ(id.parseX680Object(hexBs("0400")), 1);
}

TEST(ASN1AlgorithmIdentifier, EcdsaAndMlDsaStayWithoutParameters) {
  // ecdsa-with-SHA256 and ML-DSA-65
  for (const std::string der : {"300a06082a8648ce3d040302", "300b0609608648016503040312"}) {
    ASN1AlgorithmIdentifier id;
    ASSERT_EQ(id.parseX680Object(hexBs(der)), 0) << der;
    EXPECT_EQ(hex(id.makeX680Object()), der);
  }
}

TEST(ASN1AlgorithmIdentifier, TaggingIsRecordedAndReproduced) {
  ASN1AlgorithmIdentifier id;
  const std::string plain = "300d" + kSha256Rsa + "0500";
  // An outer a2 wrapper is recorded as explicit tagging (m_ucTaggedType 2), with tag number 2 and
  // context class 0x80. Re-encoding restores the wrapper.
  ASSERT_EQ(id.parseX680Object(hexBs("a20f" + plain)), 0);
  EXPECT_EQ(id.m_ucTaggedType, 2);
  EXPECT_EQ(id.m_nOptionTagNo, 2);
  EXPECT_EQ(id.m_ucClass, 0x80);
  EXPECT_EQ(hex(id.makeX680Object()), "a20f" + plain);
  // Parsing an untagged encoding resets m_ucTaggedType to 0, so tagging from an earlier decode
  // does not carry over.
  ASSERT_EQ(id.parseX680Object(hexBs(plain)), 0);
  EXPECT_EQ(id.m_ucTaggedType, 0);
  EXPECT_EQ(hex(id.makeX680Object()), plain);
  id.m_ucTaggedType = 1;  // implicit [2]: the identifier octet A2 replaces 30
  id.m_nOptionTagNo = 2;
  id.m_ucClass = 0x80;
  EXPECT_EQ(hex(id.makeX680Object()), "a20d" + kSha256Rsa + "0500");
}

TEST(ASN1SubjectPublicKeyInfo, OpenSslKeysSurviveParseAndMake) {
  const std::string pki = std::string(OVIDEX_FIXTURE_DIR) + "/pki/";
  for (const char* key : {"signer-rsa.key", "signer-p256.key"}) {
    SCOPED_TRACE(key);
    // The openssl command line extracts the public part of each fixture key as DER.
    const BString der = bs(testsupport::runCommand("openssl pkey -in " + pki + key +
                                                   " -pubout -outform DER -out /dev/stdout"));
    ASN1SubjectPublicKeyInfo spki;
    ASSERT_EQ(spki.parseX680Object(der), 0) << masked(spki.m_bstrErrorText);
    EXPECT_EQ(hex(spki.makeX680Object()), hex(der));
    const BString bits(spki.getSubjectPublicKey());
    EXPECT_EQ(spki.m_nErrorCode, 0);
    // What getSubjectPublicKey returns must equal the final m_nLength bytes of the DER.
    EXPECT_EQ(hex(der).substr(hex(der).size() - bits.m_nLength * 2), hex(bits));
  }
  ASN1SubjectPublicKeyInfo spki;
  // A third component gives 2, an OCTET STRING in place of the BIT STRING gives 8, and an INTEGER
  // in place of the algorithm gives 5.
  EXPECT_EQ(spki.parseX680Object(hexBs("3015 300d" + kSha256Rsa + "0500 03020000 0500")), 2);
  EXPECT_EQ(spki.parseX680Object(hexBs("3014 300d" + kSha256Rsa + "0500 0403000000")), 8);
  EXPECT_EQ(spki.parseX680Object(hexBs("3009 020101 0304000a0b0c")), 5);
}

TEST(ASN1Extension, CriticalDefaultsToFalseOnEveryDecode) {
  ASN1Extension ext;
  ASSERT_EQ(ext.parseX680Object(hexBs("300c 0603551d0f 0101ff 0402 0500")), 0);
  EXPECT_EQ(hex(ext.m_critical.getValue()), "ff");
  // When critical is absent, the next decode sets it to 00 and does not keep the earlier ff.
  ASSERT_EQ(ext.parseX680Object(hexBs("3009 0603551d0f 0402 0500")), 0);
  EXPECT_EQ(hex(ext.m_critical.getValue()), "00");
  EXPECT_EQ(str(ext.getExtensionID()), "2 5 29 15");
  EXPECT_EQ(hex(ext.m_extnValue.getValue()), "0500");

  struct Case {
    const char* der;
    int step;
    const char* text;
  };
  // Each malformed extension pairs a step code with a fragment of the error text. The cases are a
  // missing OCTET STRING, too many components, a non-OID identifier, and a non-BOOLEAN where
  // critical belongs.
  for (const Case& c :
       {Case{"3008 0603551d0f 0101ff", 11, "extnValue component is not X680_TAG_OCTETSTRING."},
        Case{"300e 0603551d0f 0101ff 0402 0500 0500", 2,
             "asnSeq.getComponentCount()(2),The number of components is not 2 or 3."},
        Case{"3007 020101 0402 0500", 5, "m_extnID(5),extnID component is not X680_TAG_OID."},
        Case{"300c 0603551d0f 020101 0402 0500", 8,
             "critical component is not X680_TAG_BOOLEAN."}}) {
    EXPECT_EQ(ext.parseX680Object(hexBs(c.der)), c.step) << c.der;
    EXPECT_NE(str(ext.m_bstrErrorText).find(c.text), std::string::npos) << str(ext.m_bstrErrorText);
  }
}

TEST(ASN1Extensions, GetByIndexAndKeyPurposes) {
  ASN1Extensions list;
  // The list arrives inside an explicit [3] wrapper (a3), recorded as tagged type 2 with tag
  // number 3.
  ASSERT_EQ(list.parseX680Object(hexBs("a30d 300b 3009 0603551d0f 0402 0500")), 0);
  EXPECT_EQ(list.m_ucTaggedType, 2);
  EXPECT_EQ(list.m_nOptionTagNo, 3);
  EXPECT_EQ(list.m_SEQ.m_nComponentCount, 1);
  EXPECT_EQ(hex(list.get(0)), "30090603551d0f04020500");
  // An index past the end returns empty and sets m_nErrorCode to 1. The SEQUENCE's own error text
  // is nested after the list's.
  EXPECT_EQ(list.get(1).m_nLength, 0);
  EXPECT_EQ(list.m_nErrorCode, 1);
  EXPECT_EQ(
      masked(list.m_bstrErrorText),
      "[ASN1Extensions.cpp:#]ASN1Extensions::get-m_SEQ(1),"
      "[X680SEQUENCE.cpp:#]X680SEQUENCE::getComponent-index(1),Component No(1) <= index(1) Error");

  ASN1ExtKeyUsageSyntax eku;
  // The parse accepts an INTEGER among the purposes. get on it returns empty with code 2, and get
  // past the end returns empty with code 1.
  ASSERT_EQ(
      eku.parseX680Object(bs(derFromGenconf(
          "asn1=SEQUENCE:eku\n[eku]\na=OID:timeStamping\nb=INTEGER:5\nc=OID:1.3.6.1.5.5.7.3.2\n"))),
      0);
  EXPECT_EQ(str(eku.get(0)), "1 3 6 1 5 5 7 3 8");
  EXPECT_EQ(eku.get(1).m_nLength, 0);
  EXPECT_EQ(eku.m_nErrorCode, 2);
  EXPECT_EQ(str(eku.get(2)), "1 3 6 1 5 5 7 3 2");
  EXPECT_EQ(eku.get(3).m_nLength, 0);
  EXPECT_EQ(eku.m_nErrorCode, 1);
}

TEST(ASN1Validity, ChainsDownToTheTimeCheck) {
  ASN1Validity validity;
  ASSERT_EQ(validity.parseX680Object(bs(derFromGenconf(
                "asn1=SEQUENCE:v\n[v]\na=UTCTIME:240101000000Z\nb=GENTIME:20510101000000Z\n"))),
            0);
  // UTCTime is choice 1 and GeneralizedTime is choice 2, both turned into seconds since the Unix
  // epoch: 240101000000Z gives 1704067200.
  EXPECT_EQ(validity.m_notBefore.m_ucChoice, 1);
  EXPECT_EQ(validity.m_notBefore.m_time, 1704067200);
  EXPECT_EQ(validity.m_notAfter.m_ucChoice, 2);
  EXPECT_EQ(validity.m_notAfter.m_time, 2556144000);
  // A month of 13 in notAfter fails with 6, and the error text names each layer from Validity down
  // to checkUTCTime.
  const std::string month13 = "170d" + testsupport::toHex("241301000000Z");
  EXPECT_EQ(
      validity.parseX680Object(hexBs("301e 170d" + testsupport::toHex("240101000000Z") + month13)),
      6);
  EXPECT_EQ(masked(validity.m_bstrErrorText),
            "[ASN1Validity.cpp:#]ASN1Validity::parseX680Object-m_notAfter(6),"
            "[ASN1Time.cpp:#]ASN1Time::parseX680Object-asnUtcTime(2),"
            "[X680UTCTIME.cpp:#]X680UTCTIME::parseX680Object-m_ucPrimitiveTag(3),"
            "[X680UTCTIME.cpp:#]X680UTCTIME::checkUTCTime-nMonth(4),241301000000Z : month error");
  // A third component gives 2, and an INTEGER where a time belongs gives 4 with "Unknown component
  // is chosen.".
  EXPECT_EQ(
      validity.parseX680Object(bs(derFromGenconf(
          "asn1=SEQUENCE:v\n[v]\na=UTCTIME:240101000000Z\nb=UTCTIME:240101000000Z\nc=NULL\n"))),
      2);
  EXPECT_EQ(validity.parseX680Object(
                bs(derFromGenconf("asn1=SEQUENCE:v\n[v]\na=INTEGER:1\nb=UTCTIME:240101000000Z\n"))),
            4);
  EXPECT_NE(str(validity.m_bstrErrorText).find("Unknown component is chosen."), std::string::npos);
}
