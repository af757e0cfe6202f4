/*
 * Tests the character string classes and the two ASN.1 time types. The string tests show that
 * setters check the character set while decoding does not, that decoders check tags, and that the
 * UTF-8 to UTF-16LE and UTF-16LE to CP949 conversions turn unsupported input into '?'. The time
 * tests run tables of texts through checkUTCTime and checkGMTTime under several TZ settings and
 * compare each accepted m_time with timegm, so any dependence on the local zone would fail in some
 * zone. ScopedTimeZone sets TZ for one table pass and then restores the earlier value, or its
 * absence.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "X680/X680BMPSTRING.h"
#include "X680/X680GENERALIZEDTIME.h"
#include "X680/X680IA5STRING.h"
#include "X680/X680PRINTABLESTRING.h"
#include "X680/X680T61STRING.h"
#include "X680/X680UTCTIME.h"
#include "X680/X680UTF8STRING.h"
#include "X680TestUtil.h"

using testsupport::derFromGenstr;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// The independent oracle: glibc's timegm of the broken-down UTC time.
std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
  // Zero-initializing tm leaves tm_isdst at 0. timegm reads the fields as UTC whatever TZ is,
  // which makes it a reference independent of the zone under test.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&t));
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Recording whether TZ existed, separately from its text, lets the destructor unset a variable
    // that was absent instead of setting it to empty.
    m_old = old ? old : "";
    m_hadOld = old != nullptr;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ, so later conversions use the new zone.
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_hadOld) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string m_old;
  bool m_hadOld = false;
};

}  // namespace

TEST(X680PRINTABLESTRING, SetterChecksTheCharacterSetDecoderDoesNot) {
  X680PRINTABLESTRING printable;
  // These are the characters PrintableString allows: letters, digits, space and ' ( ) + , - . / :
  // = ?.
  const std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '()+,-./:=?";
  EXPECT_EQ(printable.setValue(allowed.c_str()), 0);
  EXPECT_EQ(str(printable.getValue()), allowed);
  // Each refused value returns 1 and keeps the previous value. For the last one, the error text
  // names c3, its first octet outside the set.
  for (const char* refused : {"a*b", "a@b", "a&b", "caf\xc3\xa9"}) {
    EXPECT_EQ(printable.setValue(refused), 1) << refused;
    EXPECT_EQ(str(printable.getValue()), allowed);  // unchanged
  }
  EXPECT_EQ(masked(printable.m_bstrErrorText),
            "[X680PRINTABLESTRING.cpp:#]X680PRINTABLESTRING::setValue-data(1),"
            "Value(c3)is not X680PRINTABLESTRING");
  EXPECT_EQ(printable.setValue(bs("x*y")), 1);  // every setter goes through the check
  EXPECT_EQ(printable.parseX680Object(hexBs("13032a2a2a")), 0);  // decoding accepts '*'
  EXPECT_EQ(str(printable.getValue()), "***");
}

TEST(X680IA5STRING, SetterAcceptsPrintableAsciiOnly) {
  X680IA5STRING ia5;
  // The IA5 setter accepts space and tilde but refuses tab and 0x7f, and a refused value leaves
  // the last accepted one.
  EXPECT_EQ(ia5.setValue("a~ z"), 0);
  EXPECT_EQ(ia5.setValue("a\tb"), 1);
  EXPECT_EQ(ia5.setValue("a\x7f"), 1);
  EXPECT_EQ(str(ia5.getValue()), "a~ z");
  EXPECT_NE(str(ia5.m_bstrErrorText).find("Value(7f)is not X680IA5STRING"), std::string::npos);
}

TEST(X680StringTypes, DecodeTheirTagsFromOpenSsl) {
  X680UTF8STRING utf8;
  X680T61STRING t61;
  X680BMPSTRING bmp;
  // The UTF-8 value is kept as raw octets, while BMPString holds two-octet big-endian units, so
  // 'ab' becomes 0061 0062.
  ASSERT_EQ(utf8.parseX680Object(bs(derFromGenstr("FORMAT:UTF8,UTF8:\xed\x95\x9c"))), 0);
  EXPECT_EQ(hex(utf8.getValue()), "ed959c");
  ASSERT_EQ(t61.parseX680Object(bs(derFromGenstr("T61STRING:abc"))), 0);
  ASSERT_EQ(bmp.parseX680Object(bs(derFromGenstr("BMPSTRING:ab"))), 0);
  EXPECT_EQ(hex(bmp.getValue()), "00610062");
  // The UTF-8 decoder refuses an IA5String element with code 2.
  EXPECT_EQ(utf8.parseX680Object(bs(derFromGenstr("IA5STRING:x"))), 2);
  EXPECT_EQ(masked(utf8.m_bstrErrorText),
            "[X680UTF8STRING.cpp:#]X680UTF8STRING::parseX680Object-m_ucPrimitiveTag(2),"
            "Tag(162d) is not X680_TAG_UTF8STRING");
}

TEST(X680UTF8STRING, ToUtf16LeKeepsAsciiAndHangulOnly) {
  X680UTF8STRING utf8;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"41eab080c3a9",
       "4100"
       "00ac"
       "3f00"
       "3f00"},
      {"ed959ceab880",
       "5cd5"
       "00ae"},                    // two Hangul syllables
      {"e4b880", "3f003f003f00"},  // a CJK ideograph: one '?' per octet
      {"eab0", "3f003f00"},        // cut short: no continuation octets read
      {"ea41", "3f004100"},
      {"", ""},
  };
  for (const auto& [value, units] : cases) {
    utf8.setValue(hexBs(value));
    EXPECT_EQ(hex(utf8.toUTF16LE()), units) << value;
  }
}

TEST(BString, ToCp949LikeWindowsWithQuestionMarks) {
  // toCP949 maps U+AC00 to b0a1 and ASCII to itself. Characters outside the code page, and each
  // half of a surrogate pair, become '?', and a trailing odd octet is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"00ac", "b0a1"},  // U+AC00
      {"4100"
       "00ac"
       "3f00",
       "41b0a13f"},           // ASCII, Hangul, '?'
      {"e900", "3f"},         // U+00E9: not in the code page
      {"3dd8 00de", "3f3f"},  // a surrogate pair: one '?' per unit
      {"4100 42", "41"},      // an odd last octet is ignored
      {"", ""},
  };
  for (const auto& [units, expected] : cases) {
    BString out;
    // Seeding with 'stale' shows that the output is replaced.
    out.setString("stale");
    EXPECT_EQ(hexBs(units).toCP949(out), 0) << units;
    EXPECT_EQ(hex(out), expected) << units;
  }
}

TEST(X680UTCTIME, TableOfTimes) {
  struct Case {
    const char* text;
    int code;
    std::int64_t time;
  };
  // Years 00-49 become 20xx and 50-99 19xx, so 49 reads as 2049 while 50 and 69 fall before 1970
  // and give 14. The offset is subtracted before that check: 12:00+0900 is 03:00 UTC and
  // 01:00-0130 is 02:30 UTC, so 700101000000+0100 also falls before 1970. Seconds are optional, as
  // 2402291200Z shows.
  const Case cases[] = {
      {"491231235959Z", 0, utc(2049, 12, 31, 23, 59, 59)},
      {"700101000000Z", 0, 0},
      {"500101000000Z", 14, 0},  // 1950: before 1970
      {"691231235959Z", 14, 0},
      {"2402291200Z", 0, utc(2024, 2, 29, 12, 0, 0)},
      {"2302291200Z", 5, 0},
      {"240431000000Z", 6, 0},
      {"240101120000+0900", 0, utc(2024, 1, 1, 3, 0, 0)},
      {"240101030000Z", 0, utc(2024, 1, 1, 3, 0, 0)},
      {"2401010100-0130", 0, utc(2024, 1, 1, 2, 30, 0)},
      {"700101000000+0100", 14, 0},  // 1969-12-31T23:00Z
      {"2401011200+0960", 11, 0},
      {"2401011200+2400", 12, 0},
      {"2401011200Z0", 13, 0},  // length 12
      {"2401011260Z", 2, 0},
      {"2401012400Z", 3, 0},
      {"2413011200Z", 4, 0},
      {"2401011200X", 7, 0},
      {"240101120000X", 8, 0},
      {"240101120060Z", 9, 0},
      {"2401011200*0900", 10, 0},
      {"24010112", 1, 0},
      {"24010112+0Z", 2, 0},  // fields are exactly two digits: no sign
      {"24 1011200Z", 4, 0},
      {"2x01011200Z", 13, 0},
  };
  // Running every case under four zones, some with daylight saving, shows that m_time does not
  // depend on the local zone.
  for (const char* zone : {"UTC", "Asia/Seoul", "Europe/Berlin", "America/New_York"}) {
    ScopedTimeZone tz(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.text);
      X680UTCTIME time;
      EXPECT_EQ(time.checkUTCTime(c.text, static_cast<int>(std::string(c.text).size())), c.code)
          << masked(time.m_bstrErrorText);
      if (c.code == 0) {
        EXPECT_EQ(time.m_time, c.time);
      }
    }
  }
}

TEST(X680UTCTIME, DecoderAndSetterChainTheCheck) {
  X680UTCTIME time;
  ASSERT_EQ(time.parseX680Object(bs(derFromGenstr("UTCTIME:240229120000Z"))), 0);
  EXPECT_EQ(time.m_time, utc(2024, 2, 29, 12, 0, 0));
  // A minute of 61 fails checkUTCTime with code 2, and parseX680Object reports it as 3 with the
  // check's message nested after its own.
  EXPECT_EQ(time.parseX680Object(hexBs("170b 323430313031313236315a")), 3);  // minute 61
  EXPECT_EQ(masked(time.m_bstrErrorText),
            "[X680UTCTIME.cpp:#]X680UTCTIME::parseX680Object-m_ucPrimitiveTag(3),"
            "[X680UTCTIME.cpp:#]X680UTCTIME::checkUTCTime-nMin(2),2401011261Z : minutes error");
  EXPECT_EQ(time.setValue("2401011200Z"), 0);
  // A refused setValue leaves the earlier text in place.
  EXPECT_EQ(time.setValue("2413011200Z"), 1);
  EXPECT_EQ(str(time.getValue()), "2401011200Z");
}

TEST(X680GENERALIZEDTIME, TableOfTimes) {
  struct Case {
    const char* text;
    int code;
    std::int64_t time;
    int fraction = 0;
  };
  // Four-digit years follow the Gregorian leap rules, so 1900 is not a leap year and 2000 is. A
  // fraction must be digits between '.' and 'Z', and nine digits are accepted but ten are not. It
  // is stored as the integer of those digits, so .123 gives 123 and .000000001 gives 1. An offset
  // instead of Z gives 8, and years before 1970 give 9.
  const Case cases[] = {
      {"20240229120000Z", 0, utc(2024, 2, 29, 12, 0, 0)},
      {"20230229120000Z", 6, 0},
      {"19000229120000Z", 6, 0},
      {"20000229120000Z", 0, utc(2000, 2, 29, 12, 0, 0)},
      {"20240101120000.123Z", 0, utc(2024, 1, 1, 12, 0, 0), 123},
      {"20240101120000.000000001Z", 0, utc(2024, 1, 1, 12, 0, 0), 1},
      {"20240101120000.1234567890Z", 8, 0},  // more than m_nFraction holds
      {"20240101120000.Z", 8, 0},
      {"20240101120000.1a3Z", 8, 0},
      {"20240101120000+0900", 8, 0},
      {"20240101120000", 1, 0},
      {"2024010112000", 1, 0},
      {"20240101120000abcZ", 8, 0},  // junk before the Z
      {"20240101120060Z", 2, 0},
      {"20240101126000Z", 3, 0},
      {"20240101240000Z", 4, 0},
      {"20241301120000Z", 5, 0},
      {"20240431120000Z", 7, 0},
      {"19691231235959Z", 9, 0},
      {"02240101120000Z", 9, 0},  // year 224 stays 224
      {"99991231235959Z", 0, utc(9999, 12, 31, 23, 59, 59)},
  };
  for (const char* zone : {"UTC", "Asia/Seoul", "America/New_York"}) {
    ScopedTimeZone tz(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.text);
      X680GENERALIZEDTIME time;
      EXPECT_EQ(time.checkGMTTime(c.text, static_cast<int>(std::string(c.text).size()), 1), c.code)
          << masked(time.m_bstrErrorText);
      if (c.code == 0) {
        EXPECT_EQ(time.m_time, c.time);
        EXPECT_EQ(time.m_nFraction, c.fraction);
      }
    }
  }
  X680GENERALIZEDTIME early;
  // With the last argument 0, a time before 1970 is accepted and m_time reads -1, the same value
  // an undecoded object has.
  EXPECT_EQ(early.checkGMTTime("19691231235959Z", 15, 0), 0);  // without report: accepted
  EXPECT_EQ(early.m_time, -1);
}

TEST(X680GENERALIZEDTIME, CheckedDecoderKeepsTheTextAsReceived) {
  X680GENERALIZEDTIME time;
  EXPECT_EQ(time.m_time, -1);  // nothing decoded yet
  // With a second argument of 1 the decoder also runs checkGMTTime, and fraction .5 is stored as
  // 5.
  ASSERT_EQ(time.parseX680Object(bs(derFromGenstr("GENTIME:20240101120000.5Z")), 1), 0);
  EXPECT_EQ(time.m_nFraction, 5);
  // Year 0224 fails the check and is reported as code 3.
  EXPECT_EQ(time.parseX680Object(bs(derFromGenstr("GENTIME:02240101120000Z")), 1), 3);
  EXPECT_EQ(str(time.getValue()), "02240101120000Z");  // no '0' to '2' rewrite
  // A UTCTime element is refused by its tag with code 2.
  EXPECT_EQ(time.parseX680Object(bs(derFromGenstr("UTCTIME:240101120000Z")), 1), 2);
  // The one-argument decoder is the plain element decoding.
  EXPECT_EQ(time.parseX680Object(bs(derFromGenstr("GENTIME:02240101120000Z"))), 0);
  // setValue runs checkGMTTime as well: month 13 gives 5 inside the check, and setValue reports it
  // as 1.
  EXPECT_EQ(time.setValue("20241301120000Z"), 1);
  EXPECT_EQ(masked(time.m_bstrErrorText),
            "[X680GENERALIZEDTIME.cpp:#]X680GENERALIZEDTIME::setValue-checkGMTTime(1),"
            "[X680GENERALIZEDTIME.cpp:#]X680GENERALIZEDTIME::CheckGMTTime-nMonth(5),"
            "20241301120000Z : month error");
}
