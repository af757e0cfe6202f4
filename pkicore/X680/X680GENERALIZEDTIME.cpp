/*
 * Checks and decodes GeneralizedTime text: setValue and the checked decoder both run checkGMTTime,
 * which validates each field and fills m_time and m_nFraction. The decoder first runs the shared
 * tag-checked element decoding and checks the time only after it succeeds.
 */
#include "X680/X680GENERALIZEDTIME.h"

#include <string>

#include "X680/X680Time.h"

namespace {
const char kClassName[] = "X680GENERALIZEDTIME";
}

// Uses report 1, so a time before 1970 is refused; checkGMTTime resets m_time and m_nFraction even
// when it refuses, leaving -1 and 0.
int X680GENERALIZEDTIME::setValue(const char* text, int length) {
  if (checkGMTTime(text, length, 1) != 0) {
    setError(__FILE__, __LINE__, kClassName, "setValue", "checkGMTTime", 1,
             m_bstrErrorText.getString());
    return 1;
  }
  return X680OBJECT::setValue(text, length);
}

// Codes 1 and 2 come from parseTypedElement unchanged; with report 0 a pre-1970 time is accepted
// with m_time -1.
int X680GENERALIZEDTIME::parseX680Object(const BString& bsData, int report) {
  const int result = parseTypedElement(bsData, __FILE__, __LINE__, kClassName,
                                       "TagType(%d) is not X680_TAG_GENERALIZEDTIME");
  if (result != 0) return result;
  // A year written as 0xxx is checked as it stands (and so refused), not
  // rewritten to 2xxx.
  if (checkGMTTime(m_bstrValue.getString(), m_bstrValue.m_nLength, report) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "checkGMTTime", 3,
             m_bstrErrorText.getString());
    return 3;
  }
  return 0;
}

// Fields are checked as seconds, minutes, hour, month, year, day, and the tail (the 'Z' and the
// fraction) only after them, so a field error is reported before a bad tail. Example:
// 20240101000000.123Z has length 19 and '.' at 14, so 19 - 16 = 3 fraction digits are read.
int X680GENERALIZEDTIME::checkGMTTime(const char* text, int length, int report) {
  using namespace x680time;
  if (text == nullptr) length = 0;
  const std::string whole(text == nullptr ? "" : text,
                          static_cast<std::size_t>(length > 0 ? length : 0));
  auto fail = [&](int line, int code, const char* member, const char* pattern) {
    const BString message = timeMessage(pattern, whole);
    setError(__FILE__, line, kClassName, code == 1 ? "checkGMTTime" : "CheckGMTTime", member, code,
             message.getString());
    return code;
  };
  m_time = -1;
  m_nFraction = 0;
  // 15 is YYYYMMDDhhmmss plus 'Z'; a null text has length 0 here and is refused before any octet
  // is read.
  if (length < 15) return fail(__LINE__, 1, "length", "Invalid GMT Format");
  // Exactly the seconds and 'Z', or the seconds, '.', 1 to 9 digits and 'Z'.
  bool wellFormed = text[length - 1] == 'Z' && (length == 15 || text[14] == '.');
  int fraction = 0;
  if (wellFormed && length > 15) {
    const int digits = length - 16;
    wellFormed =
        digits >= 1 && digits <= kMaxFractionDigits && readDigits(text + 15, digits, fraction);
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDigits(text + 12, 2, second) || second > 59) {
    return fail(__LINE__, 2, "nSec", "%s : seconds error");
  }
  if (!readDigits(text + 10, 2, minute) || minute > 59) {
    return fail(__LINE__, 3, "nMin", "%s : minutes error");
  }
  if (!readDigits(text + 8, 2, hour) || hour > 23)
    return fail(__LINE__, 4, "nHour", "%s : hour error");
  if (!readDigits(text + 4, 2, month) || month < 1 || month > 12) {
    return fail(__LINE__, 5, "nMonth", "%s : month error");
  }
  if (!readDigits(text, 4, year)) return fail(__LINE__, 8, "data", "%s : invalid format");
  if (!readDigits(text + 6, 2, day) || day < 1 || day > daysInMonth(year, month)) {
    // A day error in February returns 6, in any other month 7.
    return fail(__LINE__, month == 2 ? 6 : 7, "nDay", "%s : day error");
  }
  if (!wellFormed) return fail(__LINE__, 8, "data", "%s : invalid format");
  const std::int64_t time = secondsSinceEpoch(year, month, day, hour, minute, second);
  if (time < 0 && report) {
    return fail(__LINE__, 9, "data",
                "%s references a date before midnight, January 1, 1970, or if the calendar time "
                "cannot be represented.");
  }
  m_time = time < 0 ? -1 : time;
  m_nFraction = fraction;
  return 0;
}
