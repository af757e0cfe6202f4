/*
 * Parses hand-built TimeStampResp DER with ASN1TimeStampRes. It checks which status-info parts are
 * recognized, how free texts come back, and the step number and text reported for malformed input.
 * Each response is built from a small OpenSSL genconf text.
 */
#include <gtest/gtest.h>

#include <string>

#include "pkicore/X680/X680TestUtil.h"
#include "tsaclient/ASN1TimeStampRes.h"

using testsupport::derFromGenconf;
using x680test::bs;
using x680test::hex;
using x680test::masked;
using x680test::str;

namespace {

// A TimeStampResp whose status info has the given body lines.
std::string response(const std::string& statusBody, const std::string& second = "") {
  // second goes before the [si] section header, so its lines become further components of the
  // outer SEQUENCE, not of the status info.
  return derFromGenconf("asn1=SEQUENCE:resp\n[resp]\nstatus=SEQUENCE:si\n" + second + "[si]\n" +
                        statusBody);
}

}  // namespace

TEST(ResponseStructures, StatusInfoComponentsSetTheirFlags) {
  struct Case {
    std::string body;
    std::uint8_t flags;
    int status;  // -1: no status INTEGER
  };
  const std::string texts = "[texts]\nt1=UTF8:first\nt2=UTF8:second\n";
  // Flag 0x01 marks a statusString and 0x02 a failInfo. When the first component is not an
  // INTEGER, or an unexpected component sits in between, the later parts are not recognized and
  // the flags stay 0.
  const Case cases[] = {
      {"s=INTEGER:2\n", 0, 2},
      {"s=INTEGER:2\ntext=SEQUENCE:texts\n" + texts, 0x01, 2},
      {"s=INTEGER:2\nfail=FORMAT:BITLIST,BITSTRING:0,2\n", 0x02, 2},
      {"s=INTEGER:2\ntext=SEQUENCE:texts\nfail=FORMAT:BITLIST,BITSTRING:5\n" + texts, 0x03, 2},
      {"s=UTF8:granted\n", 0, -1},
      {"s=UTF8:granted\ntext=SEQUENCE:texts\n" + texts, 0, -1},  // position stays at 0
      {"s=INTEGER:0\nx=BOOLEAN:TRUE\nfail=FORMAT:BITLIST,BITSTRING:1\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASN1TimeStampRes res;
    ASSERT_EQ(res.parseX680Object(bs(response(c.body))), 0) << str(res.m_bstrErrorText);
    EXPECT_EQ(res.m_ucPresence, 0);  // status only: no token
    EXPECT_EQ(res.m_status.m_ucPresence, c.flags);
    if (c.status < 0) {
      EXPECT_EQ(res.m_status.m_status.m_bstrValue.m_nLength, 0);
    } else {
      EXPECT_EQ(res.m_status.m_status.getInt(), c.status);
    }
  }
}

TEST(ResponseStructures, FreeTextsComeBackAsRawUtf8) {
  ASN1TimeStampRes res;
  const std::string der = response(
      "s=INTEGER:2\ntext=SEQUENCE:texts\n[texts]\nt1=FORMAT:UTF8,UTF8String:"
      "\xEC\x8B\x9C\xEA\xB0\x81\n"
      "t2=PRINTABLESTRING:plain\n");
  ASSERT_EQ(res.parseX680Object(bs(der)), 0);
  ASN1PKIFreeText& texts = res.m_status.m_statusString;
  // The UTF8String comes back as its raw octets, with no conversion.
  EXPECT_EQ(str(texts.get(0)), "\xEC\x8B\x9C\xEA\xB0\x81");
  EXPECT_EQ(texts.m_nErrorCode, 0);
  // A PrintableString item fails with 2, and an index equal to the count fails with 1.
  texts.get(1);
  EXPECT_EQ(texts.m_nErrorCode, 2);
  EXPECT_NE(masked(texts.m_bstrErrorText).find("ASN1PKIFreeText::get-asnUTF8Str(2),"),
            std::string::npos);
  texts.get(2);  // index = count
  EXPECT_EQ(texts.m_nErrorCode, 1);
  EXPECT_NE(masked(texts.m_bstrErrorText).find("ASN1PKIFreeText::get-m_SEQ(1)"), std::string::npos);
}

TEST(ResponseStructures, SecondComponentThatIsNoSequenceIsNoToken) {
  ASN1TimeStampRes res;
  // A non-SEQUENCE second component is ignored rather than failing the parse.
  ASSERT_EQ(res.parseX680Object(bs(response("s=INTEGER:0\n", "token=INTEGER:5\n"))), 0);
  EXPECT_EQ(res.m_ucPresence, 0);
  EXPECT_EQ(res.m_status.m_status.getInt(), 0);
}

TEST(ResponseStructures, MalformedResponsesFailAtTheirStep) {
  struct Case {
    std::string der;
    int step;
    const char* text;
  };
  // Step codes: 1 for an outer value that is no SEQUENCE or has trailing bytes, 2 for an empty
  // outer SEQUENCE, 4 for empty status info, 5 for a status that is no SEQUENCE, and 7 for a token
  // SEQUENCE that does not parse.
  const Case cases[] = {
      {derFromGenconf("asn1=SEQUENCE:resp\n[resp]\n"), 2,
       "ASN1TimeStampRes::parseX680Object-count(2),At least 1 components are required."},
      {derFromGenconf("asn1=SEQUENCE:resp\n[resp]\nstatus=INTEGER:0\n"), 5,
       "ASN1TimeStampRes::parseX680Object-asnSeq(5),status component is not X680_TAG_SEQUENCE."},
      {derFromGenconf("asn1=INTEGER:0\n"), 1, "ASN1TimeStampRes::parseX680Object-asnSeq(1),"},
      {derFromGenconf("asn1=SEQUENCE:resp\n[resp]\nstatus=SEQUENCE:si\n[si]\n"), 4,
       "ASN1PKIStatusInfo::parseX680Object-asnSeq(2),At least 1 component is required."},
      {response("s=INTEGER:0\n", "token=SEQUENCE:ci\n[ci]\nx=INTEGER:1\n"), 7,
       "ASN1TimeStampRes::parseX680Object-m_timeStampToken(7),"},
      // A whole response with anything after it, even a second response.
      {response("s=INTEGER:0\n") + std::string(1, '\0'), 1,
       "ASN1TimeStampRes::parseX680Object-asnSeq(1),Bytes follow the TimeStampResp."},
      {response("s=INTEGER:0\n") + response("s=INTEGER:0\n"), 1,
       "ASN1TimeStampRes::parseX680Object-asnSeq(1),Bytes follow the TimeStampResp."},
  };
  for (const Case& c : cases) {
    ASN1TimeStampRes res;
    EXPECT_EQ(res.parseX680Object(bs(c.der)), c.step) << c.text;
    EXPECT_NE(masked(res.m_bstrErrorText).find(c.text), std::string::npos)
        << masked(res.m_bstrErrorText);
  }
}
