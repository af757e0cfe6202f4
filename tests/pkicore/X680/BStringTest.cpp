/*
 * Tests BString, a byte buffer described by m_pData, m_nLength and m_nStatus. Empty results keep
 * no buffer but still read as "", while printf of an empty text leaves a one-byte buffer, and
 * equals(nullptr) tells those two apart. Length-based operations carry zero bytes, whereas
 * setString and appendString stop at the first NUL. printf takes at most 2047 characters, and
 * growth past INT32_MAX sets status 3.
 */
#include "X680/BString.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "X680TestUtil.h"

using x680test::bs;
using x680test::str;

// Each of the four routes to an empty value must end with no allocation and status 0, and
// getString must still return a readable empty C string rather than null.
TEST(BString, EmptyFormsHaveNoBufferAndReadAsEmptyText) {
  BString set, assigned, appended, empty;
  set.setString("");
  assigned.assign(empty);
  appended.appendString("");
  appended.append(empty);
  for (const BString* s : {&set, &assigned, &appended, &empty}) {
    EXPECT_EQ(s->m_pData, nullptr);
    EXPECT_EQ(s->m_nLength, 0);
    EXPECT_EQ(s->m_nStatus, 0);
    ASSERT_NE(s->getString(), nullptr);
    EXPECT_STREQ(s->getString(), "");
  }
}

TEST(BString, EqualsNullIsTrueOnlyWithoutBuffer) {
  BString fresh, text, formattedEmpty;
  text.setString("a");
  EXPECT_EQ(formattedEmpty.printf("%s", ""), 0);
  EXPECT_TRUE(fresh.equals(nullptr));
  EXPECT_FALSE(text.equals(nullptr));
  EXPECT_NE(formattedEmpty.m_pData, nullptr);  // a one-byte buffer holding the NUL
  EXPECT_FALSE(formattedEmpty.equals(nullptr));
  EXPECT_TRUE(formattedEmpty.equals(""));
  EXPECT_TRUE(text.equals("a"));
  EXPECT_FALSE(text.equals("ab"));
}

TEST(BString, ZeroBytesSurviveLengthBasedOperations) {
  // The bytes open with 0x00, so any C-string handling would cut them to nothing, and end with
  // 0xff, so comparison and hex output see a high byte.
  const std::string bytes("\x00\xab\xff", 3);
  BString a = bs(bytes), b;
  b.assign(a);
  EXPECT_EQ(str(b), bytes);
  b.append(a);
  EXPECT_EQ(str(b), bytes + bytes);
  EXPECT_EQ(b.m_pData[b.m_nLength], '\0');
  EXPECT_TRUE(a.differs(b));
  EXPECT_FALSE(a.differs(bs(bytes)));
  EXPECT_TRUE(a.differs(bs(std::string("\x00\xab\xfe", 3))));
  EXPECT_STREQ(a.toHex().getString(), "00abff");
  EXPECT_EQ(a.m_nStatus, 0);
  EXPECT_EQ(BString().toHex().m_nLength, 0);
}

TEST(BString, CStringOperationsStopAtTheFirstNul) {
  BString s;
  // The literal carries its own NUL after "ab", so setString sees two characters.
  s.setString("ab\0cd");
  EXPECT_EQ(s.m_nLength, 2);
  s.appendString("x\0y");
  EXPECT_EQ(str(s), "abx");
  s.appendString(nullptr);
  EXPECT_EQ(str(s), "abx");
  s.setString(nullptr);
  EXPECT_EQ(s.m_pData, nullptr);
}

TEST(BString, SelfAssignmentAndCopiesAreDeep) {
  BString s;
  s.setString("keep");
  s.assign(s);
  EXPECT_EQ(str(s), "keep");
  // Source and destination overlap: "keep" from offset 1 for 2 bytes must give "ee", although the
  // source lies in the buffer being replaced.
  s.assign(s.m_pData + 1, 2);  // a part of itself
  EXPECT_EQ(str(s), "ee");
  BString copy(s);
  EXPECT_NE(copy.m_pData, s.m_pData);
  copy.setString("other");
  EXPECT_EQ(str(s), "ee");
}

TEST(BString, PrintfAcceptsExactly2047Characters) {
  BString s;
  s.setString("previous");
  const std::string fits(2047, 'x');
  EXPECT_EQ(s.printf("%s", fits.c_str()), 0);
  EXPECT_EQ(str(s), fits);
  s.setString("previous");
  const std::string tooLong(2048, 'x');
  // One character past the limit makes printf return 5 and leaves the previous text in place.
  EXPECT_EQ(s.printf("%s", tooLong.c_str()), 5);
  EXPECT_EQ(str(s), "previous");
  EXPECT_EQ(s.m_nStatus, 0);  // 5 is returned, never stored
  EXPECT_EQ(s.printf("%d-%s%c", 7, "ab", 0), 0);
  EXPECT_EQ(str(s), "7-ab");  // the stored text ends at the first NUL
}

TEST(BString, GrowthPastTheLengthLimitFailsWithStatus3) {
  BString s;
  s.setString("a");
  // Pretend the string is nearly as long as a BString can be; the append must
  // refuse before it touches any memory.
  s.m_nLength = INT32_MAX - 1;
  s.appendString("bc");
  EXPECT_EQ(s.m_nStatus, 3);
  EXPECT_EQ(s.m_nLength, INT32_MAX - 1);
  // Restores the true length so the real one-byte buffer is read back unchanged.
  s.m_nLength = 1;
  EXPECT_EQ(str(s), "a");
}
