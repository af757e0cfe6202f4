/*
 * Checks the public-key and domain-parameter decoders against keys written by OpenSSL and against
 * small hand-built DER. Each test decodes and compares fields, or the re-encoding, with OpenSSL's
 * own output or the fixture's components. It then pins the return code and error text of each
 * refused shape. It also checks that a later decode leaves nothing of an earlier one, and how
 * getters set and clear m_nErrorCode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ASN1Module/ASN1DHPublicKey.h"
#include "ASN1Module/ASN1DSAPublicKey.h"
#include "ASN1Module/ASN1KCDSAParameters.h"
#include "ASN1Module/ASN1RSAPublicKey.h"
#include "ASN1Module/ASN1SubjectPublicKeyInfo.h"
#include "ASN1Module/ASN1ecpkParameters.h"
#include "StructureTestUtil.h"

using structuretest::componentsOf;
using structuretest::fixture;
using structuretest::fixtureBs;
using structuretest::hexSequenceOf;
using structuretest::sequenceOf;
using testsupport::runCommand;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// OpenSSL prints hex in upper case.
std::string lower(std::string text) {
  // Lower-cases openssl's modulus output so it can be compared with hex(), which gives lower case.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TEST(ASN1RSAPublicKey, OpenSslKeyAndItsSize) {
  const BString der = fixtureBs("cms/rsa-pub.der");
  ASN1RSAPublicKey key;
  ASSERT_EQ(key.parseX680Object(der), 0) << masked(key.m_bstrErrorText);
  // The leading sign octet is not counted: 256 of the 257 octets times 8 gives 2048.
  EXPECT_EQ(key.m_nKeyLength, 2048);  // not the 2056 bits of its 257 content octets
  const std::string modulus = runCommand(
      "openssl rsa -RSAPublicKey_in -inform DER -noout -modulus -in " + fixture("cms/rsa-pub.der"));
  EXPECT_EQ("modulus=" + hex(key.getModulus()) + "\n", lower(modulus));
  EXPECT_EQ(key.m_nErrorCode, 0);
  EXPECT_EQ(key.m_publicExponent.getInt(), 65537);
  EXPECT_EQ(hex(key.makeX680Object()), hex(der));

  // Three components give 2, and a non-INTEGER exponent gives 8.
  EXPECT_EQ(key.parseX680Object(hexBs(hexSequenceOf({"020101", "020103", "020105"}))), 2);
  EXPECT_EQ(key.parseX680Object(hexBs(hexSequenceOf({"020101", "0101ff"}))), 8);
  EXPECT_NE(str(key.m_bstrErrorText).find("publicExponent component is not X680_TAG_INTEGER."),
            std::string::npos);
  // With a sign octet, the modulus 8f11 has 2 octets, so 16 bits.
  ASSERT_EQ(key.parseX680Object(hexBs(hexSequenceOf({"0203008f11", "020103"}))), 0);
  EXPECT_EQ(hex(key.getModulus()), "8f11");
  EXPECT_EQ(key.m_nKeyLength, 16);
  // Without the sign octet, the same octets still come back, but getModulus flags them with error
  // 1.
  ASSERT_EQ(key.parseX680Object(hexBs(hexSequenceOf({"02028f11", "020103"}))), 0);
  EXPECT_EQ(hex(key.getModulus()), "8f11");
  EXPECT_EQ(key.m_nErrorCode, 1);
}

TEST(ASN1DSAPublicKey, ParametersAndKeyFromAnOpenSslKeyInfo) {
  ASN1SubjectPublicKeyInfo spki;
  ASSERT_EQ(spki.parseX680Object(fixtureBs("cms/dsa-pub.der")), 0);
  ASN1DSAPublicKey key;
  // setParam takes p, q and g from the AlgorithmIdentifier parameters; setKey takes y from the
  // subjectPublicKey. Both are needed before makeX680Object.
  ASSERT_EQ(key.setParam(spki.m_algorithm.m_parameters), 0) << masked(key.m_bstrErrorText);
  ASSERT_EQ(key.setKey(BString(spki.getSubjectPublicKey())), 0);
  const std::vector<std::string> pqg = componentsOf(fixtureBs("cms/dsa-params.der"));
  ASSERT_EQ(pqg.size(), 3u);
  // The re-encoding orders y first, then p, q, g, as the fixture's components give them.
  EXPECT_EQ(hex(key.makeX680Object()),
            hexSequenceOf({hex(spki.getSubjectPublicKey()), pqg[0], pqg[1], pqg[2]}));
  EXPECT_EQ(key.m_nErrorCode, 0);
  EXPECT_EQ(key.m_ucTaggedType, 0);

  // Two parameters give 2, a non-INTEGER q gives 8, and a non-INTEGER key gives 1.
  EXPECT_EQ(key.setParam(hexBs(hexSequenceOf({pqg[0], pqg[1]}))), 2);
  EXPECT_EQ(key.setParam(hexBs(hexSequenceOf({pqg[0], "0500", pqg[2]}))), 8);
  EXPECT_EQ(masked(key.m_bstrErrorText),
            "[ASN1DSAPublicKey.cpp:#]ASN1DSAPublicKey::setParam-asnSeq(8),"
            "q component is not X680_TAG_INTEGER.");
  EXPECT_EQ(key.setKey(hexBs("0500")), 1);
  EXPECT_NE(masked(key.m_bstrErrorText).find("ASN1DSAPublicKey::setKey-m_y(1),"),
            std::string::npos);
}

TEST(ASN1DHPublicKey, DomainParametersAreCopiedOut) {
  ASN1SubjectPublicKeyInfo spki;
  ASSERT_EQ(spki.parseX680Object(fixtureBs("cms/dhx-pub.der")), 0);
  ASN1DHPublicKey key;
  ASSERT_EQ(key.setParam(spki.m_algorithm.m_parameters), 0) << masked(key.m_bstrErrorText);
  ASSERT_EQ(key.setKey(BString(spki.getSubjectPublicKey())), 0);
  const std::vector<std::string> pgq = componentsOf(fixtureBs("cms/dhx-params.der"));
  // The DH re-encoding orders p, g and q first and the key last, the reverse of the DSA order.
  EXPECT_EQ(hex(key.makeX680Object()),
            hexSequenceOf({pgq[0], pgq[1], pgq[2], hex(spki.getSubjectPublicKey())}));
  // m_domainParameters is allocated by setParam; presence 0 means no optional fields followed p, g
  // and q.
  ASSERT_TRUE(key.m_domainParameters);
  EXPECT_EQ(key.m_domainParameters->m_ucPresence, 0);

  // A value without its sign octet gets one back: 0x80 needs 00 80.
  ASSERT_EQ(key.setParam(hexBs(hexSequenceOf({"020200ff", "020103", "02020080"}))), 0);
  EXPECT_EQ(hex(key.m_p.getValue()), "00ff");
  EXPECT_EQ(hex(key.m_q.getValue()), "0080");

  // setParam returns 1 for the wrapped decode, and the text nests the domain parameters' own code
  // 2.
  EXPECT_EQ(key.setParam(hexBs(hexSequenceOf({pgq[0], pgq[2]}))), 1);
  EXPECT_EQ(masked(key.m_bstrErrorText),
            "[ASN1DHPublicKey.cpp:#]ASN1DHPublicKey::setParam-m_domainParameters(1),"
            "[ASN1DomainParameters.cpp:#]ASN1DomainParameters::parseX680Object-nCount(2),"
            "At least 3 components are required.");
  // A generator with its top bit set is refused with 3.
  EXPECT_EQ(key.setParam(hexBs(hexSequenceOf({"020101", "0201ff", "020101"}))), 3);
  EXPECT_NE(str(key.m_bstrErrorText).find("m_g(3),"), std::string::npos);
  EXPECT_NE(str(key.m_bstrErrorText).find("Generator is negative."), std::string::npos);
}

TEST(ASN1KCDSAParameters, OptionalTailAndGetters) {
  const std::string p = "020117", q = "02010b", g = "020102";
  struct Case {
    std::vector<std::string> parts;
    int code;
    int presence;
  };
  // Presence bits seen here: 0x02 for an OCTET STRING fourth, 0x05 for two trailing INTEGERs, and
  // 0x07 for all three. A decoded input must re-encode to the same bytes.
  for (const Case& c : {Case{{p, q, g}, 0, 0}, Case{{p, q, g, "0402abcd"}, 0, 0x02},
                        Case{{p, q, g, "020102", "020105"}, 0, 0x05},
                        Case{{p, q, g, "020102", "0402abcd", "020105"}, 0, 0x07},
                        Case{{p, q}, 2, 0}, Case{{p, "0500", g}, 8, 0}}) {
    SCOPED_TRACE(hexSequenceOf(c.parts));
    ASN1KCDSAParameters params;
    const BString der = sequenceOf(c.parts);
    ASSERT_EQ(params.parseX680Object(der), c.code);
    EXPECT_EQ(params.m_ucPresence, c.presence);
    if (c.code == 0) {
      EXPECT_EQ(hex(params.makeX680Object()), hex(der));
    }
  }
  ASN1KCDSAParameters params;
  // getOddPrime still returns the octets of a negative p but sets error 1.
  ASSERT_EQ(params.parseX680Object(sequenceOf({"0201fb", q, g})), 0);  // p = -5
  EXPECT_EQ(hex(params.getOddPrime()), "fb");
  EXPECT_EQ(params.m_nErrorCode, 1);
  EXPECT_EQ(masked(params.m_bstrErrorText),
            "[ASN1KCDSAParameters.cpp:#]ASN1KCDSAParameters::getOddPrime-m_p(1),"
            "OddPrime(P) is negative.");
  // A getter that succeeds clears the error code.
  EXPECT_EQ(hex(params.getGenerator()), "02");
  EXPECT_EQ(params.m_nErrorCode, 0);
  EXPECT_EQ(hex(params.getFactor()), "0b");
}

TEST(ASN1ecpkParameters, Alternatives) {
  // The constructor decodes, and m_ucBitMask tells which CHOICE alternative was found.
  ASN1ecpkParameters named(fixtureBs("cms/ec-named.der"));
  ASSERT_EQ(named.m_nErrorCode, 0);
  EXPECT_EQ(named.m_ucBitMask, ASN1ecpkParameters::kNamedCurve);
  EXPECT_EQ(str(named.getNamedCurve()), "1 2 840 10045 3 1 7");

  // NULL selects implicitlyCA; an INTEGER matches no alternative and gives 5.
  ASN1ecpkParameters implicitCa(hexBs("0500"));
  EXPECT_EQ(implicitCa.m_nErrorCode, 0);
  EXPECT_EQ(implicitCa.m_ucBitMask, ASN1ecpkParameters::kImplicitlyCA);
  ASN1ecpkParameters integer(hexBs("020101"));
  EXPECT_EQ(integer.m_nErrorCode, 5);
  EXPECT_EQ(masked(integer.m_bstrErrorText),
            "[ASN1ecpkParameters.cpp:#]ASN1ecpkParameters::parseX680Object-asnObj(5),"
            "Any component does not chosen.");

  // OpenSSL's explicit form writes the base point as an OCTET STRING.
  ASN1ecpkParameters explicitParams(fixtureBs("cms/ec-explicit.der"));
  EXPECT_EQ(explicitParams.m_nErrorCode, 4);
  EXPECT_NE(str(explicitParams.m_bstrErrorText).find("m_ecParameters(4),"), std::string::npos);
  EXPECT_NE(str(explicitParams.m_bstrErrorText).find("base component is not X680_TAG_SEQUENCE."),
            std::string::npos);

  // With the base as an INTEGER and without cofactor they decode.
  std::vector<std::string> parts = componentsOf(fixtureBs("cms/ec-explicit.der"));
  // Replaces the base at index 3 with an INTEGER and drops the last component, the cofactor.
  parts[3] = "020104";
  parts.pop_back();
  ASN1ecpkParameters integers(sequenceOf(parts));
  ASSERT_EQ(integers.m_nErrorCode, 0) << masked(integers.m_bstrErrorText);
  EXPECT_EQ(integers.m_ucBitMask, ASN1ecpkParameters::kEcParameters);
  ASN1ECParameters& ec = integers.m_ecParameters;
  EXPECT_EQ(ec.m_ucPresence, 0);
  EXPECT_EQ(str(ec.m_fieldID.m_fieldType.getOID()), "1 2 840 10045 1 1");
  // m_parameters keeps the second component of the fieldID SEQUENCE.
  EXPECT_EQ(hex(ec.m_fieldID.m_parameters), componentsOf(hexBs(parts[1]))[1]);
  EXPECT_EQ(ec.m_curve.m_ucPresence, ASN1Curve::kSeedPresent);
  EXPECT_EQ(hex(ec.m_curve.m_FieldElement_b.getValue()),
            "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b");
  // A named curve decoded next leaves no explicit parameters behind.
  ASSERT_EQ(integers.parseX680Object(fixtureBs("cms/ec-named.der")), 0);
  EXPECT_EQ(integers.m_ecParameters.m_curve.m_ucPresence, 0);
  EXPECT_EQ(integers.m_ecParameters.m_base.getValue().m_nLength, 0);
}

TEST(ASN1Curve, SeedAndSteps) {
  ASN1Curve curve;
  // Two OCTET STRINGs without a seed give presence 0; one alone gives 2.
  EXPECT_EQ(curve.parseX680Object(hexBs(hexSequenceOf({"040101", "040102"}))), 0);
  EXPECT_EQ(curve.m_ucPresence, 0);
  EXPECT_EQ(curve.parseX680Object(hexBs(hexSequenceOf({"040101"}))), 2);
  EXPECT_EQ(
      masked(curve.m_bstrErrorText),
      "[ASN1Curve.cpp:#]ASN1Curve::parseX680Object-nCount(2),At least 2 comonents are required.");
  ASN1ECParameters ec;
  // A curve with one component makes ECParameters return 10, with the curve's own text nested
  // after it.
  EXPECT_EQ(ec.parseX680Object(
                hexBs(hexSequenceOf({"020101", hexSequenceOf({"06072a8648ce3d0101", "020117"}),
                                     hexSequenceOf({"040101"}), "020104", "020105"}))),
            10);
  EXPECT_NE(masked(ec.m_bstrErrorText)
                .find("ASN1ECParameters::parseX680Object-m_curve(10),[ASN1Curve.cpp:#]"),
            std::string::npos);
  ASN1FieldID field;
  // A FieldID without parameters gives 2; a non-OID type gives 5.
  EXPECT_EQ(field.parseX680Object(hexBs(hexSequenceOf({"06072a8648ce3d0101"}))), 2);
  EXPECT_EQ(field.parseX680Object(hexBs(hexSequenceOf({"020101", "020117"}))), 5);
}

TEST(ASN1DomainParameters, OptionalPartsAndGetters) {
  const std::string p = "020117", g = "020102", q = "02010b";
  const std::string validation = hexSequenceOf({"03020780", "020103"});
  struct Case {
    std::vector<std::string> parts;
    int code;
    int presence;
  };
  // Presence bit 0x01 marks an INTEGER fourth and 0x02 a validation SEQUENCE. A validation with
  // one component gives 15, and a non-INTEGER g gives 8.
  for (const Case& c :
       {Case{{p, g, q, validation}, 0, 0x02}, Case{{p, g, q, "020105"}, 0, 0x01},
        Case{{p, g, q, "020105", validation}, 0, 0x03},
        Case{{p, g, q, hexSequenceOf({"03020780"})}, 15, 0}, Case{{p, "0500", q}, 8, 0}}) {
    SCOPED_TRACE(hexSequenceOf(c.parts));
    ASN1DomainParameters params;
    ASSERT_EQ(params.parseX680Object(sequenceOf(c.parts)), c.code);
    EXPECT_EQ(params.m_ucPresence, c.presence);
  }
  ASN1DomainParameters params;
  ASSERT_EQ(params.parseX680Object(sequenceOf({"0201fb", g, q})), 0);
  EXPECT_EQ(hex(params.getOddPrime()), "fb");
  EXPECT_EQ(params.m_nErrorCode, 1);
  EXPECT_NE(str(params.m_bstrErrorText).find("getOddPrime-m_p(1),OddPrime is negative."),
            std::string::npos);
  // As with KCDSA, a getter that succeeds resets m_nErrorCode to 0.
  EXPECT_EQ(hex(params.getFactor()), "0b");
  EXPECT_EQ(params.m_nErrorCode, 0);
  ASN1ValidationParms validationParms;
  // Validation parameters in reversed order give 5.
  EXPECT_EQ(validationParms.parseX680Object(hexBs(hexSequenceOf({"020103", "03020780"}))), 5);
}
