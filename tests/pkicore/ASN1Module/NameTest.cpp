/*
 * Checks how DER Names become "key=value" text, how a GeneralName is decoded, and how Names
 * compare, both as decoded RDN sequences and as text. Most Names come from OpenSSL-style
 * generation config through the name helper. A Name is built by hand with X680SEQUENCE and X680SET
 * when its value needs an encoding the config cannot express. Each check pairs an input with the
 * expected text and the exact integer code that RDN2Str, compare or CompareByName returns. If the
 * library renumbers a failure step, these tables must change with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "../X680/X680TestUtil.h"
#include "ASN1Module/ASN1GeneralName.h"
#include "ASN1Module/ASN1NameCompare.h"
#include "ASN1Module/ASN1RDNSequence.h"
#include "ASN1Module/ASN1UtilDNSet.h"
#include "X680/X680SET.h"

using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// A Name from "TYPE:value" attribute lists: one line per RDN, attributes of
// a multi-valued RDN separated by '|', e.g. {"2.5.4.6=PRINTABLESTRING:KR"}.
BString name(const std::vector<std::string>& rdns) {
  // The outer SEQUENCE lists one SET per RDN as r0, r1 and so on. Each SET's own section goes into
  // sections, which is appended after config so the top-level block stays together.
  std::string config = "asn1=SEQUENCE:name\n[name]\n";
  std::string sections;
  for (std::size_t i = 0; i < rdns.size(); ++i) {
    config += "r" + std::to_string(i) + "=SET:rdn" + std::to_string(i) + "\n";
    sections += "[rdn" + std::to_string(i) + "]\n";
    std::size_t start = 0;
    // The condition start <= size still admits an empty attribute after a trailing '|'. The real
    // exit is the break when no further '|' follows. For "A|B": the first pass has bar=1,
    // attribute "A" and start=2. The second pass has bar=npos, takes "B" and breaks.
    for (int a = 0; start <= rdns[i].size(); ++a) {
      const std::size_t bar = rdns[i].find('|', start);
      const std::string attribute = rdns[i].substr(start, bar - start);
      const std::size_t equals = attribute.find('=');
      const std::string label = "a" + std::to_string(i) + "_" + std::to_string(a);
      sections += label + "=SEQUENCE:" + label + "s\n";
      // Each attribute gets its own SEQUENCE section holding its type and value. The [rdnN] header
      // is then reopened so the next label= line lands in the RDN's SET section and not inside the
      // attribute's section.
      sections += "[" + label + "s]\ntype=OID:" + attribute.substr(0, equals) +
                  "\nvalue=" + attribute.substr(equals + 1) + "\n[rdn" + std::to_string(i) + "]\n";
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  // With no RDNs the config is a bare empty SEQUENCE, which the "empty" cases rely on.
  return bs(testsupport::derFromGenconf(config + sections));
}

// A Name of one commonName whose value is the given encoding.
BString commonNameWithValue(const std::string& valueHex) {
  // The attribute is assembled by hand so its value can carry any tag and bytes, including
  // encodings the config generator cannot produce.
  X680SEQUENCE attribute, rdns;
  X680SET rdn;
  // The type bytes are fixed, and every caller's expected text begins "cn=".
  attribute.addComponent(hexBs("0603550403"));
  attribute.addComponent(hexBs(valueHex));
  rdn.addComponent(BString(attribute.makeX680Object()));
  rdns.addComponent(BString(rdn.makeX680Object()));
  return BString(rdns.makeX680Object());
}

// Decoding must always succeed with code 0, whatever expectedCode is. Only RDN2Str's return is
// checked against expectedCode. Its output is returned even when it fails, so callers can assert
// that the text is empty or partial.
std::string text(const BString& der, int expectedCode = 0) {
  ASN1RDNSequence rdns(der);
  EXPECT_EQ(rdns.m_nErrorCode, 0);
  BString out;
  EXPECT_EQ(ASN1UtilDNSet::RDN2Str(rdns, out), expectedCode);
  return str(out);
}

// Returns ASN1RDNSequence::compare's code: 0 on a match, otherwise a nonzero step number that the
// tables pin exactly.
int compareNames(const BString& a, const BString& b) {
  ASN1RDNSequence first(a), second(b);
  return first.compare(second);
}

}  // namespace

TEST(ASN1UtilDNSet, NameText) {
  // An empty Name gives empty text with code 0.
  EXPECT_EQ(text(name({})), "");
  // RDNs come out in reverse of their encoded order: c is first in the DER and last in the text.
  EXPECT_EQ(text(name({"2.5.4.6=PRINTABLESTRING:KR", "2.5.4.3=PRINTABLESTRING:Test"})),
            "cn=Test,c=KR");
  // Attributes of one multi-valued RDN are joined with '+' in their encoded order.
  EXPECT_EQ(text(name({"2.5.4.3=PRINTABLESTRING:A|2.5.4.11=PRINTABLESTRING:B"})), "cn=A+ou=B");
  EXPECT_EQ(text(name({"1.2.840.113549.1.9.1=IA5STRING:a@b",
                       "0.9.2342.19200300.100.1.25=IA5STRING:org"})),
            "dc=org,e=a@b");
  // The postalCode attribute makes RDN2Str return 4, and the text holds only cn=After.
  EXPECT_EQ(text(name({"2.5.4.17=PRINTABLESTRING:12345", "2.5.4.3=PRINTABLESTRING:After"}), 4),
            "cn=After");
  // UTF8String values come out in CP949, with iconv supplying the expected bytes. The size check
  // pins three syllables at two bytes each, so an empty iconv result cannot pass unnoticed.
  const std::string hangul = testsupport::runCommand("printf '가나다' | iconv -f UTF-8 -t CP949");
  EXPECT_EQ(text(name({"2.5.4.3=FORMAT:UTF8,UTF8String:가나다"})), "cn=" + hangul);
  EXPECT_EQ(hangul.size(), 6u);
  EXPECT_EQ(text(name({"2.5.4.3=FORMAT:UTF8,UTF8String:é"})), "cn=??");
  // Two values with tag byte 0x1e: four content bytes give "ab", while three content bytes give
  // code 17 and empty text.
  EXPECT_EQ(text(commonNameWithValue("1e0400610062")), "cn=ab");
  EXPECT_EQ(text(commonNameWithValue("1e03006100"), 17), "");
  // The remaining refused values end with codes 10, 21 and 22, and none of them yields any text.
  EXPECT_EQ(text(name({"2.5.4.3=UNIVERSALSTRING:abc"}), 10), "");
  EXPECT_EQ(text(name({"2.5.4.3=NUMERICSTRING:123"}), 21), "");
  EXPECT_EQ(text(commonNameWithValue("1303610062"), 22), "");
  // No fixed-size pair buffer: a long value comes out whole.
  const std::string longValue(300, 'x');
  EXPECT_EQ(text(name({"2.5.4.10=PRINTABLESTRING:" + longValue})), "o=" + longValue);
}

TEST(ASN1GeneralName, AlternativesAndDirectoryName) {
  const BString dn = name({"2.5.4.6=PRINTABLESTRING:KR", "2.5.4.10=PRINTABLESTRING:Example",
                           "2.5.4.3=PRINTABLESTRING:TSA"});
  // The Name is wrapped in identifier 0xa4 with a computed length, the directoryName alternative.
  // The parser therefore sees a context-tagged constructed value.
  BString directoryName = hexBs("a4");
  X680OBJECT::encodeLength(dn.m_nLength, directoryName);
  directoryName.append(dn);

  ASN1GeneralName general;
  ASSERT_EQ(general.parseX680Object(directoryName), 0);
  EXPECT_EQ(general.m_ucBitMask, ASN1GeneralName::kDirectoryName);
  EXPECT_EQ(str(general.getDNformDirectoryName()), "cn=TSA,o=Example,c=KR");
  EXPECT_EQ(general.m_nErrorCode, 0);

  // A primitive alternative is kept whole in m_bstrName, identifier and length included, and sets
  // bit mask 3.
  ASSERT_EQ(general.parseX680Object(hexBs("8203616263")), 0);
  EXPECT_EQ(general.m_ucBitMask, 3);
  EXPECT_EQ(hex(general.m_bstrName), "8203616263");
  // An alternative the parser does not take returns 3, resets m_ucBitMask to 0 and records the
  // mask in the error text.
  EXPECT_EQ(general.parseX680Object(hexBs("8903616263")), 3);
  EXPECT_EQ(general.m_ucBitMask, 0);
  EXPECT_NE(str(general.m_bstrErrorText).find("m_ucBitMask(3),Any component is not chosen."),
            std::string::npos);
  // A universal SEQUENCE is no alternative and gives 3. A length that runs past the data fails
  // earlier, with 2.
  EXPECT_EQ(general.parseX680Object(hexBs("3000")), 3);
  EXPECT_EQ(general.parseX680Object(hexBs("8205")), 2);

  ASN1GeneralName wrapped;  // explicitly tagged as a component: [0] around the name
  // With m_ucTaggedType 2 the parser expects an outer [0] around the choice. The same directory
  // name then reads mask 5, and an empty [0] fails with 2.
  wrapped.m_ucTaggedType = 2;
  BString outer = hexBs("a0");
  X680OBJECT::encodeLength(directoryName.m_nLength, outer);
  outer.append(directoryName);
  ASSERT_EQ(wrapped.parseX680Object(outer), 0);
  EXPECT_EQ(wrapped.m_ucBitMask, 5);
  EXPECT_EQ(wrapped.parseX680Object(hexBs("a000")), 2);

  // A directoryName holding an empty Name parses. getDNformDirectoryName then gives empty text and
  // sets no error.
  ASSERT_EQ(general.parseX680Object(hexBs("a4023000")), 0);
  EXPECT_EQ(general.getDNformDirectoryName().m_nLength, 0);
  EXPECT_EQ(general.m_nErrorCode, 0);
}

TEST(ASN1RDNSequence, CompareTable) {
  const BString cKR = name({"2.5.4.6=PRINTABLESTRING:KR", "2.5.4.3=PRINTABLESTRING:Test"});
  struct Case {
    const char* what;
    BString a, b;
    int code;
  };
  // RDN order does not matter, and case and runs of blanks in PrintableString values are ignored.
  // A mismatch comes from PrintableString against UTF8String of the same text, from accented
  // letters, or from a different number of attributes in an RDN or of RDNs in the Name. Each RDN
  // of b can match only one RDN of a.
  const Case cases[] = {
      {"same", cKR, cKR, 0},
      {"other order", cKR, name({"2.5.4.3=PRINTABLESTRING:Test", "2.5.4.6=PRINTABLESTRING:KR"}), 0},
      {"Printable vs UTF8", name({"2.5.4.3=PRINTABLESTRING:Test"}),
       name({"2.5.4.3=UTF8String:Test"}), 16},
      {"case and blanks", name({"2.5.4.3=PRINTABLESTRING:Test  Name"}),
       name({"2.5.4.3=PRINTABLESTRING:tEST Name"}), 0},
      {"accented letters differ", name({"2.5.4.3=FORMAT:UTF8,UTF8String:café"}),
       name({"2.5.4.3=FORMAT:UTF8,UTF8String:cafè"}), 16},
      {"same Hangul", name({"2.5.4.3=FORMAT:UTF8,UTF8String:가나"}),
       name({"2.5.4.3=FORMAT:UTF8,UTF8String:가나"}), 0},
      {"multi-valued", name({"2.5.4.3=PRINTABLESTRING:A|2.5.4.11=PRINTABLESTRING:B"}),
       name({"2.5.4.3=PRINTABLESTRING:A"}), 3},
      {"counts differ", cKR, name({"2.5.4.6=PRINTABLESTRING:KR"}), 1},
      {"empty", name({}), name({}), 0},
      // Each RDN of the other name stands for one RDN only.
      {"one RDN matched twice", name({"2.5.4.3=PRINTABLESTRING:A", "2.5.4.3=PRINTABLESTRING:A"}),
       name({"2.5.4.3=PRINTABLESTRING:A", "2.5.4.3=PRINTABLESTRING:B"}), 16},
  };
  // Only the a-to-b direction has a pinned code. The reverse is checked just for match versus
  // mismatch, because the step reached can differ when the arguments swap.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compareNames(c.a, c.b), c.code);
    // Symmetry: a match either way or a mismatch either way.
    EXPECT_EQ(compareNames(c.b, c.a) == 0, c.code == 0);
  }
}

TEST(CompareByName, TextTable) {
  struct Case {
    std::string first;
    std::string second;
    int code;
    // Set to false for a case whose reverse gives a different nonzero code; that reverse is
    // checked after the loop.
    bool symmetric = true;
  };
  // A key of 16 characters, which CompareByName rejects with 2.
  const std::string longKey = "ABCDEFGHIJKLMNOP=x";  // 16 characters
  // Builds 21 entries, cn=0 through cn=20, to exercise texts with many entries.
  const std::string manyEntries = [] {
    std::string t;
    for (int i = 0; i < 21; ++i) t += (i ? "," : "") + std::string("cn=") + std::to_string(i);
    return t;
  }();
  const std::string longValue = "cn=" + std::string(300, 'x');
  // Codes pinned here: 1 for a mismatch or a text without key=value pairs, 2 for the long key, and
  // 3 for an unknown key in the first text. Keys and most values compare without regard to case
  // and spacing, and st/STREET and s/S are treated as the same keys. e= values keep their case.
  // Identical texts compare equal even when they cannot be parsed.
  const Case cases[] = {
      {"cn=Alice,o=Example,c=KR", "C=KR, O=EXAMPLE, CN=ALICE", 0},
      {"cn=Alice,o=Example,c=KR", "cn=Alice,o=Example", 1},
      {"e=Bob@Example.com", "e=bob@example.com", 1},
      {"cn=A,postalCode=1", "cn=A", 3, false},
      {"no equals here", "nor here", 1},
      {"same text", "same text", 0},
      {"", "cn=A", 1},
      {longKey, "cn=A", 2},
      {"cn=A,cn=A", "cn=A,cn=B", 1},  // an entry is matched once
      {"st=Teheran,s=Seoul", "STREET=Teheran,S=Seoul", 0},
      {"cn=Multi+ou=Unit,o=X", "cn=Multi+ou=Unit, o=x", 0},
      {"cn=a  b", "cn=A b", 0},
      {manyEntries, manyEntries, 0},  // identical texts are equal
      {manyEntries, manyEntries + " ", 1},
      {longValue, longValue + " ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " | " + c.second);
    BString a, b;
    a.setString(c.first.c_str());
    b.setString(c.second.c_str());
    EXPECT_EQ(CompareByName(a, b), c.code);
    if (c.symmetric) {
      EXPECT_EQ(CompareByName(b, a) == 0, c.code == 0);
    }
  }
  // This is the reverse of the postalCode case. With the unknown key in the second text, the code
  // becomes 4 instead of 3.
  BString a, b;
  a.setString("cn=A");
  b.setString("cn=A,postalCode=1");
  EXPECT_EQ(CompareByName(a, b), 4);  // an unknown key in the second text
}

TEST(NameHelpers, SpacesAndCase) {
  BString t;
  t.setString(" \t a \t\t b  ");
  // normalizeSpaces trims both ends and folds every run of blanks and tabs into a single space.
  normalizeSpaces(t);
  EXPECT_EQ(str(t), "a b");
  t.setString("abc-1:(x)");
  // Letters, digits and "-:()" are uppercased. A text containing '@', which lies outside the
  // PrintableString set, is left unchanged.
  toUpperIfPrintable(t);
  EXPECT_EQ(str(t), "ABC-1:(X)");
  t.setString("a@b");
  toUpperIfPrintable(t);
  EXPECT_EQ(str(t), "a@b");
  BString value = hexBs("0c03616263");
  // decodeDirectoryString takes the expected universal tag number and replaces value with its
  // content bytes. Tag 30 with three content bytes fails with 10, and tag 2 fails with 14.
  EXPECT_EQ(decodeDirectoryString(12, value), 0);
  EXPECT_EQ(str(value), "abc");
  value = hexBs("1e03006100");
  EXPECT_EQ(decodeDirectoryString(30, value), 10);
  value = hexBs("0203010203");
  EXPECT_EQ(decodeDirectoryString(2, value), 14);
}
