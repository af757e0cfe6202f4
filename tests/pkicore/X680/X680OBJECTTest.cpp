/*
 * Tests X680OBJECT and its typed subclasses in both directions. parseX680Object fills the tag,
 * tagging, tag number, class, constructed flag and value. It returns a code that names the step
 * that failed and chains error text from the typed class inwards. makeX680Object, encodeLength and
 * encodeTag produce DER. The rebuild helper ties both directions together: DER from OpenSSL's
 * configuration generator and from fixture certificates must come back byte for byte after being
 * split and rebuilt.
 */
#include "X680/X680OBJECT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "X680/X680INTEGER.h"
#include "X680/X680OCTETSTRING.h"
#include "X680/X680SEQUENCE.h"
#include "X680/X680SET.h"
#include "X680TestUtil.h"

using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// Holds one decode input and its expected code. The remaining fields are checked only when the
// code is 0, and tagNo -1 is what untagged inputs report.
struct DecodeCase {
  const char* input;
  int code;
  int tag = 0;
  int tagging = 0;
  int tagNo = -1;
  const char* value = "";
  int constructed = 0;
};

std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.input; }

class PlainDecode : public testing::TestWithParam<DecodeCase> {};

// Rebuilds DER through the object model: every SEQUENCE and SET is split into
// its components, each rebuilt and added again, and the whole encoded anew.
BString rebuild(const BString& der) {
  // A generic parse comes first, only to learn the tagging and the universal tag that decide how
  // to rebuild.
  X680OBJECT probe;
  EXPECT_EQ(probe.parseX680Object(der), 0) << masked(probe.m_bstrErrorText);
  if (probe.m_ucTaggedType == X680_TAGGING_IMPLICIT) {
    X680OCTETSTRING primitive;  // any primitive value under an implicit tag
    EXPECT_EQ(primitive.parseX680Object(der), 0);
    return BString(primitive.makeX680Object());
  }
  // Anything other than a SEQUENCE or SET is re-encoded straight from the generic parse.
  if (probe.m_ucPrimitiveTag != X680_TAG_SEQUENCE && probe.m_ucPrimitiveTag != X680_TAG_SET) {
    return BString(probe.makeX680Object());
  }
  X680SEQUENCE parsedSeq, builtSeq;
  X680SET parsedSet, builtSet;
  const bool isSet = probe.m_ucPrimitiveTag == X680_TAG_SET;
  // X680SET binds to an X680SEQUENCE reference, so one loop serves both, and only the parsed tag
  // chooses which class does the work.
  X680SEQUENCE& parsed = isSet ? parsedSet : parsedSeq;
  X680SEQUENCE& built = isSet ? builtSet : builtSeq;
  EXPECT_EQ(parsed.parseX680Object(der), 0) << masked(parsed.m_bstrErrorText);
  // The tagging, tag number and class are copied so that an explicit or implicit tag around the
  // SEQUENCE or SET is written again.
  built.m_ucTaggedType = parsed.m_ucTaggedType;
  built.m_nOptionTagNo = parsed.m_nOptionTagNo;
  built.m_ucClass = parsed.m_ucClass;
  // Components are rebuilt recursively and added in the order they were parsed.
  for (int i = 0; i < parsed.m_nComponentCount; ++i) {
    const BString component(parsed.getComponent(i));
    EXPECT_EQ(built.addComponent(rebuild(component)), 0);
  }
  return BString(built.makeX680Object());
}

}  // namespace

TEST_P(PlainDecode, DecodesIdentifierLengthAndValue) {
  const DecodeCase& c = GetParam();
  X680OBJECT obj;
  const int code = obj.parseX680Object(hexBs(c.input));
  ASSERT_EQ(code, c.code) << masked(obj.m_bstrErrorText);
  if (code != 0) return;
  EXPECT_EQ(obj.m_ucPrimitiveTag, c.tag);
  EXPECT_EQ(obj.m_ucTaggedType, c.tagging);
  EXPECT_EQ(obj.m_nOptionTagNo, c.tagNo);
  EXPECT_EQ(hex(obj.getValue()), c.value);
  EXPECT_EQ(obj.m_ucConstructed, c.constructed);
}

// a003020101 is an explicit [0] around INTEGER 1, so it reports tag 2, tagging 2, number 0 and
// value 01. a005a103020101 has another tag inside, so its tag is 255 and its value is the whole
// inner element. 9f81800001 reads its number as (1*128 + 0)*128 + 0 = 16384. Among the failures,
// 0488 with eight length octets holding 1 is accepted, while nine octets holding 2^64 + 1 fail
// with 9 instead of wrapping to 1.
INSTANTIATE_TEST_SUITE_P(
    X680OBJECT, PlainDecode,
    testing::Values(
        DecodeCase{"020105", 0, 2, 0, -1, "05"},
        DecodeCase{"020105ffff", 0, 2, 0, -1, "05"},  // trailing bytes ignored
        DecodeCase{"3080020105 0000", 0, 16, 0, -1, "020105", 0x20},
        DecodeCase{"a003020101", 0, 2, 2, 0, "01"},
        DecodeCase{"a005a103020101", 0, 255, 2, 0, "a103020101"},
        DecodeCase{"800107", 0, 255, 1, 0, "07"}, DecodeCase{"bf1f03020109", 0, 2, 2, 31, "09"},
        DecodeCase{"9f81800001 07", 0, 255, 1, 16384, "07"},  // three octets after the first
        DecodeCase{"0484000000 05 0102030405", 0, 4, 0, -1, "0102030405"},
        DecodeCase{"a080 3080 020101 0000 0000", 0, 16, 2, 0, "020101", 0x20},
        DecodeCase{"a000", 0, 255, 2, 0, ""}, DecodeCase{"0400", 0, 4, 0, -1, ""},
        // Failures, one per step.
        DecodeCase{"", 1}, DecodeCase{"02", 1}, DecodeCase{"0d00", 2}, DecodeCase{"1f00", 2},
        DecodeCase{"9f8180800001 00", 3},  // four octets after the first
        DecodeCase{"9f8180", 3},           // high tag number cut short
        DecodeCase{"bf1f", 4},             // no length after the identifiers
        DecodeCase{"a084 00000010 020101", 4}, DecodeCase{"a084ffffffff 00", 4},  // above INT32_MAX
        DecodeCase{"a080 020101", 5},  // no end-of-contents
        DecodeCase{"a005 020101", 7}, DecodeCase{"a003 0d0100", 8},
        DecodeCase{"a00102", 9},         // inner element without length
        DecodeCase{"a004 02820001", 9},  // inner long form past the outer contents
        DecodeCase{"0482 01", 9},        // length octets cut short
        DecodeCase{"0484 00000100 0102030405", 9},
        DecodeCase{"0488 0000000000000001 00", 0, 4, 0, -1, "00"},
        DecodeCase{"0489 010000000000000001 00", 9},  // 2^64 + 1 must not wrap
        DecodeCase{"3080 020101", 10},
        DecodeCase{"0480 0000", 10},  // a primitive element cannot be indefinite
        DecodeCase{"3080 0480 0000 0000", 10}, DecodeCase{"0203 0102", 12}));

TEST(X680OBJECT, ErrorTextsChainFromTheTypedClassInwards) {
  X680INTEGER integer;
  EXPECT_EQ(integer.parseX680Object(hexBs("02")), 1);
  // The text is shown with # for each line number. Each level names the function it called and the
  // code that function returned.
  EXPECT_EQ(masked(integer.m_bstrErrorText),
            "[X680INTEGER.cpp:#]X680INTEGER::parseX680Object-X680OBJECT::parseX680Object(1),"
            "[X680OBJECT.cpp:#]X680OBJECT::parseX680Object-baData(1),ASN1 Format(Length) Error");
  EXPECT_EQ(integer.parseX680Object(hexBs("0d00")), 1);
  EXPECT_EQ(masked(integer.m_bstrErrorText),
            "[X680INTEGER.cpp:#]X680INTEGER::parseX680Object-X680OBJECT::parseX680Object(1),"
            "[X680OBJECT.cpp:#]X680OBJECT::parseX680Object-checkASN1Member(2),"
            "[X680OBJECT.cpp:#]X680OBJECT::CheckASN1Member-tag(1),Tag(13) is not  ASN1 Member");
  X680OBJECT obj;
  EXPECT_EQ(obj.parseX680Object(hexBs("9f818080000100")), 3);
  EXPECT_EQ(masked(obj.m_bstrErrorText),
            "[X680OBJECT.cpp:#]X680OBJECT::parseX680Object-GetHighTag(3),"
            "[X680OBJECT.cpp:#]X680OBJECT::GetHighTag-nTagValue(0),Too Long(>4)");
  // An indefinite SEQUENCE without 0000 fails in findIndefiniteLengEnd with 5, which
  // parseX680Object reports as 10.
  EXPECT_EQ(obj.parseX680Object(hexBs("3080020101")), 10);
  EXPECT_EQ(masked(obj.m_bstrErrorText),
            "[X680OBJECT.cpp:#]X680OBJECT::parseX680Object-Value Length(10),"
            "[X680OBJECT.cpp:#]X680OBJECT::findIndefiniteLengEnd-Value Length(5),"
            "Error at finding Indefinitive Length End(0x00 0x00)");
}

TEST(X680OBJECT, TypedClassesCheckTheUniversalTag) {
  X680INTEGER integer;
  // An OCTET STRING, tag 4, handed to X680INTEGER fails at the tag check with code 2.
  EXPECT_EQ(integer.parseX680Object(hexBs("040100")), 2);
  EXPECT_EQ(masked(integer.m_bstrErrorText),
            "[X680INTEGER.cpp:#]X680INTEGER::parseX680Object-m_ucPrimitiveTag(2),"
            "TagType(4)is not X680_TAG_INTEGER");
  // An implicit tag takes the class's own type.
  EXPECT_EQ(integer.parseX680Object(hexBs("810105")), 0);
  EXPECT_EQ(integer.m_ucPrimitiveTag, X680_TAG_INTEGER);
  EXPECT_EQ(integer.getInt(), 5);
  // An explicit tag around nothing, or around another tag, is not an INTEGER.
  EXPECT_EQ(integer.parseX680Object(hexBs("a000")), 2);
  EXPECT_EQ(integer.parseX680Object(hexBs("a003810105")), 2);
  EXPECT_EQ(integer.parseX680Object(hexBs("a003020107")), 0);
  EXPECT_EQ(integer.getInt(), 7);
}

// Decoding into a used object must reset every field, or the explicit SEQUENCE of the first input
// would carry into the later ones.
TEST(X680OBJECT, ASecondDecodeKeepsNothingOfTheFirst) {
  X680OBJECT obj;
  ASSERT_EQ(obj.parseX680Object(hexBs("a0053003020101")), 0);
  EXPECT_EQ(obj.m_ucConstructed, 0x20);
  ASSERT_EQ(obj.parseX680Object(hexBs("800107")), 0);
  EXPECT_EQ(obj.m_ucPrimitiveTag, X680_TAG_ANY);  // not the SEQUENCE of before
  EXPECT_EQ(obj.m_ucConstructed, 0);
  ASSERT_EQ(obj.parseX680Object(hexBs("020105")), 0);
  EXPECT_EQ(obj.m_nOptionTagNo, -1);
  EXPECT_EQ(obj.m_ucTaggedType, X680_TAGGING_NONE);
  EXPECT_EQ(obj.m_ucClass, 0);
}

TEST(X680OBJECT, IndefiniteNestingHasADepthLimit) {
  std::string deep;
  // 200 nested indefinite levels exceed the limit and fail with 10, while 10 levels decode.
  for (int i = 0; i < 200; ++i) deep += "3080";
  deep += "0500";
  for (int i = 0; i < 200; ++i) deep += "0000";
  X680OBJECT obj;
  EXPECT_EQ(obj.parseX680Object(hexBs(deep)), 10);
  // Realistic nesting is fine.
  std::string shallow;
  for (int i = 0; i < 10; ++i) shallow += "3080";
  shallow += "0500";
  for (int i = 0; i < 10; ++i) shallow += "0000";
  EXPECT_EQ(obj.parseX680Object(hexBs(shallow)), 0);
}

TEST(X680OBJECT, EncodesDerLengthsAndTags) {
  X680SEQUENCE seq;
  seq.setValue(std::string(128, 'x').c_str());
  // 128 octets of contents need the long form 81 80 after tag 30.
  EXPECT_EQ(hex(seq.makeX680Object()).substr(0, 6), "308180");

  X680OBJECT tagged(X680_TAG_INTEGER);
  tagged.setValue("\x05", 1);
  tagged.m_ucTaggedType = X680_TAGGING_IMPLICIT;
  tagged.m_ucClass = X680_CLASS_CONTEXT;
  tagged.m_nOptionTagNo = 31;
  // Tag number 31 does not fit the low five bits, so the identifier becomes 9f followed by 1f,
  // then length 01 and value 05.
  EXPECT_EQ(hex(tagged.makeX680Object()), "9f1f0105");
  tagged.m_ucTaggedType = X680_TAGGING_EXPLICIT;
  tagged.m_ucClass = X680_CLASS_CONTEXT | X680_CONSTRUCTED;
  tagged.m_nOptionTagNo = 1;
  // Explicit tagging wraps the whole 020105 in a1 03, and the class given here carries the
  // constructed bit.
  EXPECT_EQ(hex(tagged.makeX680Object()), "a103020105");
  X680SEQUENCE implicitSeq;
  implicitSeq.m_ucTaggedType = X680_TAGGING_IMPLICIT;
  implicitSeq.m_ucClass = X680_CLASS_CONTEXT;
  implicitSeq.m_nOptionTagNo = 2;
  // An implicitly tagged SEQUENCE keeps the constructed bit, giving a2 rather than 82.
  EXPECT_EQ(hex(implicitSeq.makeX680Object()), "a200");

  for (const auto& [length, expected] :
       std::vector<std::pair<int, std::string>>{{0, "00"},
                                                {127, "7f"},
                                                {128, "8180"},
                                                {255, "81ff"},
                                                {256, "820100"},
                                                {65536, "83010000"},
                                                {INT32_MAX, "847fffffff"}}) {
    BString out;
    // encodeLength returns how many octets it wrote: for example, 256 gives 82 01 00 and returns
    // 3.
    EXPECT_EQ(X680OBJECT::encodeLength(length, out), static_cast<int>(expected.size() / 2));
    EXPECT_EQ(hex(out), expected);
  }
  X680OBJECT obj;
  // Without the identifier octet only the base-128 number is written. 16384 splits into the groups
  // 1, 0, 0 and gives 81 80 00, and 0xFFFFFFFF needs five groups, 8f ff ff ff 7f.
  for (const auto& [number, expected] : std::vector<std::pair<unsigned, std::string>>{
           {0, "00"}, {127, "7f"}, {128, "8100"}, {16384, "818000"}, {0xFFFFFFFFu, "8fffffff7f"}}) {
    BString out;
    obj.encodeTag(number, out, false);
    EXPECT_EQ(hex(out), expected);
  }
  obj.m_ucClass = X680_CLASS_CONTEXT;
  BString out;
  // With the identifier included, the context class and the high-form marker give 9f, then 1f
  // encodes 31, two octets in all.
  EXPECT_EQ(obj.encodeTag(31, out, true), 2);
  EXPECT_EQ(hex(out), "9f1f");
}

TEST(X680OBJECT, EncoderRefusesAnUnfixedTagOrNegativeTagNumber) {
  X680OBJECT plain;
  plain.setValue("\x01", 1);
  // An object built without a tag cannot be encoded: the output is empty and the error code is 1.
  EXPECT_EQ(plain.makeX680Object().m_nLength, 0);
  EXPECT_EQ(plain.m_nErrorCode, 1);
  EXPECT_NE(str(plain.m_bstrErrorText).find("m_ucTaggedType(1),ASN1 Format Error"),
            std::string::npos);
  X680INTEGER integer;
  integer.setValue("\x01", 1);
  integer.m_ucTaggedType = X680_TAGGING_IMPLICIT;
  // Implicit tagging with no tag number set fails with 2. Going back to no tagging encodes 020101
  // and clears the code.
  EXPECT_EQ(integer.makeX680Object().m_nLength, 0);
  EXPECT_EQ(integer.m_nErrorCode, 2);
  integer.m_ucTaggedType = X680_TAGGING_NONE;
  EXPECT_EQ(hex(integer.makeX680Object()), "020101");
  EXPECT_EQ(integer.m_nErrorCode, 0);
}

TEST(X680OBJECT, OpenSslDerSurvivesParseAndMake) {
  // The configuration mixes a negative integer and a ten-octet integer, tag number 200 in high
  // form, application and private tags, a SET, a UTF8 string, a BITSTRING and a GeneralizedTime.
  const std::string mixed =
      "asn1=SEQUENCE:s\n[s]\na=INTEGER:1\nb=EXPLICIT:0,INTEGER:-129\nc=IMPLICIT:31,OCTETSTRING:ab\n"
      "d=EXPLICIT:200,SEQUENCE:inner\ne=SET:set\nf=NULL\ng=BOOLEAN:TRUE\n"
      "h=OID:1.2.840.113549.1.9.16.1.4\ni=UTF8:\xED\x95\x9C\xEA\xB8\x80\nj=IMPLICIT:5,OCTETSTRING:"
      "cd\n"
      "k=FORMAT:HEX,BITSTRING:00ff\nl=IMPLICIT:3A,INTEGER:9\nm=EXPLICIT:4P,NULL\n"
      "[inner]\nx=INTEGER:0x0102030405060708090a\ny=GENTIME:20240102030405Z\n"
      "[set]\ns1=INTEGER:2\ns2=INTEGER:1\n";
  // Contents long enough for three-octet lengths.
  const std::string big =
      "asn1=SEQUENCE:big\n[big]\nblob=FORMAT:HEX,OCTETSTRING:" + std::string(70000 * 2, 'a') +
      "\nn=INTEGER:300\n";
  for (const std::string& config : {mixed, big}) {
    // 70000 is 0x011170, so the blob's length is encoded as 83 01 11 70.
    const BString der = bs(testsupport::derFromGenconf(config));
    ASSERT_GT(der.m_nLength, 0);
    EXPECT_EQ(hex(rebuild(der)), hex(der));
  }
}

TEST(X680OBJECT, TestPkiCertificatesSurviveParseAndMake) {
  // Fixture certificates and a CRL must also come back unchanged after rebuild.
  for (const char* name : {"root", "inter", "signer-rsa", "signer-p256", "revoked", "tsa"}) {
    SCOPED_TRACE(name);
    const BString der =
        bs(testsupport::readFile(std::string(OVIDEX_FIXTURE_DIR) + "/pki/" + name + ".der"));
    EXPECT_EQ(hex(rebuild(der)), hex(der));
  }
  const BString crl =
      bs(testsupport::readFile(std::string(OVIDEX_FIXTURE_DIR) + "/pki/inter.crl.der"));
  EXPECT_EQ(hex(rebuild(crl)), hex(crl));
}
