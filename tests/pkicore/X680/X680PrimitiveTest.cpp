/*
 * Exercises the primitive X.680 element classes: INTEGER value conversions, OBJECT IDENTIFIER text
 * and its error codes, BIT STRING unused-bit handling, OCTET STRING joining of constructed
 * segments, and the wrong-tag messages of several classes. Expected encodings come either from the
 * openssl command line through derFromGenstr or from hand-written hex through hexBs. Results are
 * compared as hex text, and error texts are compared after masked replaces source line numbers
 * with '#'. Some tests reuse one object to show that a later setValue or parse replaces the
 * earlier state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "X680/X680BITSTRING.h"
#include "X680/X680BOOLEAN.h"
#include "X680/X680INTEGER.h"
#include "X680/X680NULL.h"
#include "X680/X680OBJECTIDENTIFIER.h"
#include "X680/X680OCTETSTRING.h"
#include "X680TestUtil.h"

using testsupport::derFromGenstr;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

TEST(X680INTEGER, GetIntOfOpenSslIntegers) {
  // The values straddle octet boundaries and sign changes, e.g. 128 needs a leading 00 octet and
  // -129 needs two octets (ff7f), so getInt must handle both padding and sign extension.
  for (long long n : {0LL, 1LL, 127LL, 128LL, 255LL, 256LL, -1LL, -128LL, -129LL, -256LL, 65535LL,
                      8388608LL, 2147483647LL, -2147483648LL}) {
    X680INTEGER integer;
    ASSERT_EQ(integer.parseX680Object(bs(derFromGenstr("INTEGER:" + std::to_string(n)))), 0);
    EXPECT_EQ(integer.getInt(), n);
  }
}

TEST(X680INTEGER, GetIntOfValuesAsReceived) {
  // Values set directly need not be minimal DER: 'ffff' still reads as -1 by sign extension, an
  // empty value reads as 0, and '0100000000' (2^32) gives 0, matching only the low 32 bits being
  // kept.
  const std::vector<std::pair<std::string, int>> cases = {
      {"7f", 127},  {"0080", 128},     {"ff7f", -129}, {"80", -128},   {"ff", -1},
      {"ffff", -1}, {"0100000000", 0}, {"", 0},        {"00000001", 1}};
  for (const auto& [value, expected] : cases) {
    X680INTEGER integer;
    integer.setValue(hexBs(value));
    EXPECT_EQ(integer.getInt(), expected) << value;
  }
}

TEST(X680INTEGER, SetIntMatchesOpenSslDer) {
  // setInt must produce exactly OpenSSL's minimal encoding, e.g. 127 as 02017f but 128 as 02020080
  // with a pad octet.
  for (int n : {0, 1, 127, 128, 255, 256, 32767, 32768, 65535, 16777216, INT_MAX}) {
    X680INTEGER integer;
    integer.setInt(n);
    EXPECT_EQ(hex(integer.makeX680Object()),
              hex(bs(derFromGenstr("INTEGER:" + std::to_string(n)))));
  }
}

TEST(X680INTEGER, UnsignedConversions) {
  X680INTEGER integer;
  // setUnsigned prepends a 00 octet when the top bit is set, so 8001 becomes 008001, while input
  // already starting with 00 is kept as given.
  integer.setUnsigned("\x80\x01", 2);
  EXPECT_EQ(hex(integer.getValue()), "008001");
  integer.setUnsigned("\x00\x01", 2);
  EXPECT_EQ(hex(integer.getValue()), "0001");
  // A null pointer with a nonzero length leaves an empty value.
  integer.setUnsigned(nullptr, 3);
  EXPECT_EQ(integer.getValue().m_nLength, 0);

  struct Case {
    const char* value;
    bool keepSign;
    const char* out;
    int result;
  };
  // getUnsigned drops a leading 00 unless keepSign is set and returns -1 for a value whose top bit
  // is set: ff01 comes back as 01, and 80 comes back unchanged. A lone 00 stays 00.
  for (const Case& c : {Case{"008001", false, "8001", 0}, Case{"008001", true, "008001", 0},
                        Case{"ff01", false, "01", -1}, Case{"00", false, "00", 0},
                        Case{"80", false, "80", -1}, Case{"", false, "", 0}}) {
    integer.setValue(hexBs(c.value));
    BString out;
    // Seeding out with 'stale' shows that getUnsigned replaces the output rather than appending to
    // it, even for the empty value.
    out.setString("stale");
    EXPECT_EQ(integer.getUnsigned(out, c.keepSign), c.result) << c.value;
    EXPECT_EQ(hex(out), c.out) << c.value;
  }
}

TEST(X680OBJECTIDENTIFIER, TextOfOpenSslOids) {
  // The list covers multi-octet subidentifiers and first arcs 0, 1 and 2. It also includes second
  // arcs above 39 under arc 2, such as 2.999, whose first subidentifier needs more than one octet.
  for (const char* dotted :
       {"1.2.840.113549.1.9.16.1.4", "2.999.3", "2.5.4.3", "0.9.2342.19200300.100.1.25",
        "2.16.840.1.101.3.4.2.1", "1.2.410.200004.1.25", "1.3.6.1.4.1.311.60.2.1.3", "1.39.1",
        "2.47", "2.268435375"}) {
    X680OBJECTIDENTIFIER oid;
    ASSERT_EQ(oid.parseX680Object(bs(derFromGenstr(std::string("OID:") + dotted))), 0);
    std::string expected = dotted;
    // getOID separates arcs with spaces, not dots.
    for (char& c : expected) c = c == '.' ? ' ' : c;
    EXPECT_EQ(str(oid.getOID()), expected);
    EXPECT_EQ(oid.m_nErrorCode, 0);
  }
}

TEST(X680OBJECTIDENTIFIER, LimitsAndMalformedValues) {
  X680OBJECTIDENTIFIER oid;
  // 88 37 is the single subidentifier (8 << 7) + 0x37 = 1079 = 2*40 + 999, so the arc-2 split
  // gives '2 999'.
  oid.setValue(hexBs("8837"));
  EXPECT_EQ(str(oid.getOID()), "2 999");
  std::string nineteen(19 * 2, '1');  // 19 one-octet subidentifiers of 0x11
  oid.setValue(hexBs(nineteen));
  EXPECT_EQ(oid.getOID().m_nLength, 4 + 18 * 3);  // "0 17" and 18 times " 17"
  EXPECT_EQ(oid.m_nErrorCode, 0);
  const struct {
    std::string value;
    int code;
  } bad[] = {{nineteen + "11", 1}, {"2a86", 1}, {"2a8080808001", 1}, {"", 2}};
  for (const auto& c : bad) {
    oid.setValue(hexBs(c.value));
    // Every failure leaves an empty result and records the same code in m_nErrorCode and in the
    // error text.
    EXPECT_EQ(oid.getOID().m_nLength, 0) << c.value;
    EXPECT_EQ(oid.m_nErrorCode, c.code) << c.value;
    EXPECT_EQ(masked(oid.m_bstrErrorText),
              "[X680OBJECTIDENTIFIER.cpp:#]X680OBJECTIDENTIFIER::getOID-nOID(" +
                  std::to_string(c.code) + "),ASN1 OID Format Error");
  }
}

TEST(X680BITSTRING, BitsAfterTheUnusedBitsOctet) {
  X680BITSTRING bits;
  // Bits 0, 1 and 9 give octets c0 40. The 6 unused trailing bits come back through the out
  // parameter, and the leading unused-bits octet is not part of the result.
  ASSERT_EQ(bits.parseX680Object(bs(derFromGenstr("FORMAT:BITLIST,BITSTRING:0,1,9"))), 0);
  int unused = -1;
  EXPECT_EQ(hex(bits.getBitString(unused)), "c040");
  EXPECT_EQ(unused, 6);
  bits.setValue(hexBs("00"));
  EXPECT_EQ(bits.getBitString(unused).m_nLength, 0);
  EXPECT_EQ(unused, 0);
  EXPECT_EQ(bits.m_nErrorCode, 0);
  // An empty value lacks even the unused-bits octet, so it is an error with code 1, and it resets
  // unused from 9 to 0.
  bits.setValue(hexBs(""));
  unused = 9;
  EXPECT_EQ(bits.getBitString(unused).m_nLength, 0);
  EXPECT_EQ(unused, 0);
  EXPECT_EQ(bits.m_nErrorCode, 1);
  EXPECT_EQ(masked(bits.m_bstrErrorText),
            "[X680BITSTRING.cpp:#]X680BITSTRING::getBitString-m_bstrValue(1),"
            "X680BITSTRING Format Error(Length = 0)");
}

TEST(X680OCTETSTRING, JoinsConstructedSegments) {
  struct Case {
    const char* input;
    int code;
    const char* value;
  };
  // Valid inputs cover indefinite and definite constructed forms, a long-form segment length
  // (048103) and tagged forms. Code 3 rejects a constructed segment, an indefinite segment and
  // segment lengths running past the enclosing value, and 020100 fails its tag check with code 2.
  const Case cases[] = {
      {"2480 0402aabb 0400 0401cc 0000", 0, "aabbcc"},
      {"2409 0402aabb 0400 0401cc", 0, "aabbcc"},
      {"2406 048103 aabbcc", 0, "aabbcc"},
      {"a0052403 0401dd", 0, "dd"},  // explicitly tagged
      {"8403 aabbcc", 0, "aabbcc"},  // implicitly tagged, primitive
      {"2404 24020400", 3, ""},      // nested constructed segment
      {"2404 0480 0000", 3, ""},     // indefinite segment
      {"2404 0405 aabb", 3, ""},     // segment past the value
      {"2403 0482 01", 3, ""},       // segment length cut short
      {"020100", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    X680OCTETSTRING octets;
    ASSERT_EQ(octets.parseX680Object(hexBs(c.input)), c.code) << masked(octets.m_bstrErrorText);
    if (c.code != 0) continue;
    EXPECT_EQ(hex(octets.getValue()), c.value);
    // After joining, the object reports itself as primitive, so a later encoding is a single
    // primitive OCTET STRING.
    EXPECT_EQ(octets.m_ucConstructed, 0);
  }
  X680OCTETSTRING nested;
  nested.parseX680Object(hexBs("2404 24020400"));
  // The messages nest: the inner Value(1) message for tag 36 (0x24) follows the outer
  // extractValue(3) frame.
  EXPECT_EQ(masked(nested.m_bstrErrorText),
            "[X680OCTETSTRING.cpp:#]X680OCTETSTRING::parseX680Object-extractValue(3),"
            "[X680OCTETSTRING.cpp:#]X680OCTETSTRING::parseX680Object-Value(1),"
            "TagType(36)is not X680_TAG_OCTETSTRING");
  X680OCTETSTRING joined;
  ASSERT_EQ(joined.parseX680Object(hexBs("2480 0402aabb 0401cc 0000")), 0);
  // Re-encoding a joined value gives primitive definite form 04 03 aabbcc instead of the original
  // segments.
  EXPECT_EQ(hex(joined.makeX680Object()), "0403aabbcc");
}

TEST(X680Primitive, WrongTagTextsOfEachClass) {
  struct Case {
    X680OBJECT* object;
    const char* text;
  };
  X680BOOLEAN boolean;
  X680NULL null;
  X680OBJECTIDENTIFIER oid;
  X680BITSTRING bits;
  X680OCTETSTRING octets;
  // Each class is fed an INTEGER (tag 2) and must fail with code 2. The expected texts differ in
  // spacing before 'is not', so each one is matched exactly as its class writes it.
  for (const Case& c :
       {Case{&boolean,
             "BOOLEAN::parseX680Object-m_ucPrimitiveTag(2),TagType(2) is not X680_TAG_BOOLEAN"},
        Case{&null, "NULL::parseX680Object-m_ucPrimitiveTag(2),TagType(2)is not X680_TAG_NULLTAG"},
        Case{&oid,
             "IDENTIFIER::parseX680Object-m_ucPrimitiveTag(2),TagType(2) is not X680_TAG_OID"},
        Case{&bits,
             "BITSTRING::parseX680Object-m_ucPrimitiveTag(2),TagType(2) is not X680_TAG_BITSTRING"},
        Case{&octets,
             "OCTETSTRING::parseX680Object-m_ucPrimitiveTag(2),TagType(2)is not "
             "X680_TAG_OCTETSTRING"}}) {
    EXPECT_EQ(c.object->parseX680Object(hexBs("020100")), 2);
    EXPECT_NE(str(c.object->m_bstrErrorText).find(c.text), std::string::npos)
        << str(c.object->m_bstrErrorText);
  }
  // After a failed parse the same objects still decode a matching element. OpenSSL writes TRUE as
  // ff.
  EXPECT_EQ(boolean.parseX680Object(bs(derFromGenstr("BOOLEAN:TRUE"))), 0);
  EXPECT_EQ(hex(boolean.getValue()), "ff");
  EXPECT_EQ(null.parseX680Object(hexBs("0500")), 0);
  // A default-constructed NULL encodes as 05 00 with no value set.
  X680NULL fresh;
  EXPECT_EQ(hex(fresh.makeX680Object()), "0500");
}
