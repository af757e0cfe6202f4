/*
 * Checks how X680SEQUENCE splits an encoded constructed value into a table of components, each
 * recorded with a tag code and its full encoded length, and how it reports failures. splitOf
 * copies that table out for comparison. Further tests cover X680SET reusing the same decoding with
 * tag 17, getComponent's index check and its single shared output string, table growth as
 * components are added, and a walk down a streamed CMS message made by the openssl command,
 * checked against OpenSSL's own reading of the content.
 */
#include "X680/X680SEQUENCE.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "X680/X680INTEGER.h"
#include "X680/X680OCTETSTRING.h"
#include "X680/X680SET.h"
#include "X680TestUtil.h"

using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

struct Split {
  std::vector<int> tags, lengths;
};

// Reads only the first m_nComponentCount entries, because the table can have spare capacity beyond
// them.
Split splitOf(const X680SEQUENCE& seq) {
  Split s;
  for (int i = 0; i < seq.m_nComponentCount; ++i) {
    s.tags.push_back(seq.m_pComponentInfo[i].tag);
    s.lengths.push_back(seq.m_pComponentInfo[i].length);
  }
  return s;
}

}  // namespace

TEST(X680SEQUENCE, SplitsComponentsWithTagCodes) {
  struct Case {
    const char* input;
    std::vector<int> tags, lengths;
  };
  // In these cases universal tags appear negated (0x02 gives -2, 0x30 gives -16, 0x05 gives -5),
  // while context, application and private tags give their number (a0 gives 0, 9f8100 gives 128,
  // 5f03 and e3 give 3). Lengths count tag and length octets, e.g. 30 80 02 01 01 00 00 counts 7
  // including its end-of-contents pair.
  const Case cases[] = {
      {"3000", {}, {}},
      {"3006 020101 a00105", {-2, 0}, {3, 3}},
      {"3009 3080020101 0000 0500", {-16, -5}, {7, 2}},
      {"300a 9f81000101 5f0300 e300", {128, 3, 3}, {5, 3, 2}},
      {"3080 020101 a3800500 0000 0000", {-2, 3}, {3, 6}},
      // A last component running past the value is cut at its end.
      {"3005 020101 0405", {-2, -4}, {3, 2}},
      {"3005 020101 0482", {-2, -4}, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    X680SEQUENCE seq;
    ASSERT_EQ(seq.parseX680Object(hexBs(c.input)), 0) << masked(seq.m_bstrErrorText);
    const Split s = splitOf(seq);
    EXPECT_EQ(s.tags, c.tags);
    EXPECT_EQ(s.lengths, c.lengths);
  }
}

TEST(X680SEQUENCE, FailureCodes) {
  struct Case {
    const char* input;
    int code;
    const char* inText;
  };
  // Code 1 is for the one-octet input and 2 for a tag other than SEQUENCE. Code 3 covers component
  // problems: a tag CheckASN1Member refuses (0x0d), an unfinished high tag number, and indefinite
  // components without an end-of-contents pair.
  const Case cases[] = {
      {"02", 1, "baData(1)"},
      {"310302010 1", 2, "TagType(17)is not X680_TAG_SEQUENCE"},
      {"3002 0d00", 3,
       "ExtractComponentInfo-checkASN1Member(1),[X680OBJECT.cpp:#]X680OBJECT::CheckASN1Member-tag("
       "1),Tag(13) is not  ASN1 Member"},
      {"3003 9f8180", 3, "X680OBJECT::parseX680Object-GetHighTag(3)"},
      {"3004 a3800500", 3, "ExtractComponentInfo-findIndefiniteLengEnd(4)"},
      {"3004 30800500", 3, "ExtractComponentInfo-findIndefiniteLengEnd(5)"},
      {"3004 04800000", 3, "ExtractComponentInfo-findIndefiniteLengEnd(5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    X680SEQUENCE seq;
    EXPECT_EQ(seq.parseX680Object(hexBs(c.input)), c.code);
    EXPECT_NE(masked(seq.m_bstrErrorText).find(c.inText), std::string::npos)
        << masked(seq.m_bstrErrorText);
    // A failed parse leaves no components, so no partial table can be read.
    EXPECT_EQ(seq.m_nComponentCount, 0);
  }
}

TEST(X680SEQUENCE, SetIsASequenceWithTag17) {
  X680SET set;
  EXPECT_EQ(set.parseX680Object(hexBs("3103020101")), 0);
  EXPECT_EQ(set.parseX680Object(hexBs("3106 020102 020101")), 0);  // not in DER order: fine
  EXPECT_EQ(set.m_nComponentCount, 2);
  EXPECT_EQ(set.parseX680Object(hexBs("3003020101")), 2);
  EXPECT_NE(
      str(set.m_bstrErrorText)
          .find("X680SET::parseX680Object-m_ucPrimitiveTag(2),TagType(16)is not X680_TAG_SET"),
      std::string::npos);
  EXPECT_EQ(set.m_nComponentCount, 0);  // nothing of the decoding before survives
  X680SET built;
  // addComponent takes an already encoded element, and makeX680Object wraps the stored components
  // under tag 0x31.
  built.addComponent(hexBs("020101"));
  EXPECT_EQ(hex(built.makeX680Object()), "3103020101");
}

TEST(X680SEQUENCE, GetComponentReplacesTheOutputAndChecksTheIndex) {
  X680SEQUENCE seq;
  ASSERT_EQ(seq.parseX680Object(hexBs("3000")), 0);
  // Index 0 on an empty sequence fails with code 1 and an empty result, and the error text states
  // both the count and the index.
  EXPECT_EQ(seq.getComponent(0).m_nLength, 0);
  EXPECT_EQ(seq.m_nErrorCode, 1);
  EXPECT_EQ(
      masked(seq.m_bstrErrorText),
      "[X680SEQUENCE.cpp:#]X680SEQUENCE::getComponent-index(1),Component No(0) <= index(0) Error");
  ASSERT_EQ(seq.parseX680Object(hexBs("3006 020101 020102")), 0);
  // getComponent returns a reference to one member string, so this reference sees the result of
  // every later call.
  const BString& shown = seq.getComponent(0);
  EXPECT_EQ(hex(shown), "020101");
  EXPECT_EQ(seq.m_nErrorCode, 0);
  seq.getComponent(1);
  EXPECT_EQ(hex(shown), "020102");  // the same output string, replaced
  // A negative index is refused in the same way as an index past the end.
  EXPECT_EQ(seq.getComponent(-1).m_nLength, 0);
  EXPECT_EQ(seq.m_nErrorCode, 1);
}

TEST(X680SEQUENCE, TableGrowsByTwentyEntries) {
  X680SEQUENCE built;
  // Twenty-one components push the table past its first twenty entries, and the capacity becomes
  // 40.
  for (int i = 0; i < 21; ++i) {
    X680INTEGER n;
    n.setInt(i);
    ASSERT_EQ(built.addComponent(BString(n.makeX680Object())), 0);
  }
  EXPECT_EQ(built.m_nComponentCapacity, 40);
  // Entries added through addComponent carry tag code -1 rather than a decoded tag.
  EXPECT_EQ(built.m_pComponentInfo[20].tag, -1);
  const BString der(built.makeX680Object());
  X680SEQUENCE parsed;
  ASSERT_EQ(parsed.parseX680Object(der), 0);
  EXPECT_EQ(parsed.m_nComponentCount, 21);
  EXPECT_EQ(parsed.m_nComponentCapacity, 40);
  X680INTEGER last;
  ASSERT_EQ(last.parseX680Object(BString(parsed.getComponent(20))), 0);
  EXPECT_EQ(last.getInt(), 20);
}

// A CMS SignedData written by `openssl cms -stream`: indefinite lengths at
// every level and the content as a constructed OCTET STRING of segments.
TEST(X680SEQUENCE, WalksStreamedCmsFromOpenSsl) {
  std::string message;
  // Builds at least 9000 octets of text, which are compared byte for byte after the segments are
  // joined.
  for (int i = 0; message.size() < 9000; ++i) message += "line " + std::to_string(i) + "\n";
  testsupport::TempFile input(message);
  const std::string pki = std::string(OVIDEX_FIXTURE_DIR) + "/pki/";
  const BString cms = bs(testsupport::runCommand(
      "openssl cms -sign -stream -binary -nodetach -outform DER -out /dev/stdout -in " +
      input.path() + " -signer " + pki + "signer-rsa.crt -inkey " + pki + "signer-rsa.key"));
  ASSERT_EQ(static_cast<unsigned char>(cms.m_pData[1]), 0x80);  // really indefinite

  X680SEQUENCE contentInfo;
  ASSERT_EQ(contentInfo.parseX680Object(cms), 0) << masked(contentInfo.m_bstrErrorText);
  ASSERT_EQ(contentInfo.m_nComponentCount, 2);
  // ContentInfo holds the content-type OID (universal tag 6, shown as -6) and the [0] wrapper
  // around SignedData.
  EXPECT_EQ(splitOf(contentInfo).tags, (std::vector<int>{-6, 0}));

  X680SEQUENCE signedData;
  // The [0] component still parses as a SEQUENCE, and the explicit wrapper is recorded in
  // m_ucTaggedType.
  ASSERT_EQ(signedData.parseX680Object(BString(contentInfo.getComponent(1))), 0);
  EXPECT_EQ(signedData.m_ucTaggedType, X680_TAGGING_EXPLICIT);
  // These are SignedData's version INTEGER, digest algorithm SET, encapsulated content SEQUENCE,
  // [0] certificates and signer info SET. Index 2 is the one opened next.
  EXPECT_EQ(splitOf(signedData).tags, (std::vector<int>{-2, -17, -16, 0, -17}));

  X680SEQUENCE encapsulated;
  ASSERT_EQ(encapsulated.parseX680Object(BString(signedData.getComponent(2))), 0);
  ASSERT_EQ(encapsulated.m_nComponentCount, 2);
  X680OCTETSTRING content;
  // Component 1 is the [0] wrapper around the constructed OCTET STRING, which is joined into one
  // value.
  ASSERT_EQ(content.parseX680Object(BString(encapsulated.getComponent(1))), 0)
      << masked(content.m_bstrErrorText);
  EXPECT_EQ(str(content.getValue()), message);
  EXPECT_EQ(content.m_ucConstructed, 0);
  // OpenSSL's own reading of the content agrees.
  testsupport::TempFile signedFile(str(cms));
  EXPECT_EQ(testsupport::runCommand("openssl cms -verify -noverify -inform DER -binary -in " +
                                    signedFile.path() + " 2>/dev/null"),
            message);
}
