/*
 * Validates UTCTime text and turns it into seconds since 1970, stored in m_time. setValue runs
 * checkUTCTime before storing new text, and parseX680Object runs it on the value just decoded, so
 * a stored value has passed the check. checkUTCTime reads the fields in a fixed order. Each
 * failure records an error whose message quotes the whole text and returns the code of that step.
 */
#include "X680/X680UTCTIME.h"

#include <string>

#include "X680/X680Time.h"

namespace {
const char kClassName[] = "X680UTCTIME";
}

int X680UTCTIME::setValue(const char* text, int length) {
  if (checkUTCTime(text, length) != 0) return 1;
  return X680OBJECT::setValue(text, length);
}

int X680UTCTIME::parseX680Object(const BString& bsData) {
  const int result = parseTypedElement(bsData, __FILE__, __LINE__, kClassName,
                                       "TagType(%d) is not X680_TAG_UTCTIME");
  if (result != 0) return result;
  // Checks the decoded octets; on failure the error is recorded again under parseX680Object with
  // code 3, passing on m_bstrErrorText as the message.
  if (checkUTCTime(m_bstrValue.getString(), m_bstrValue.m_nLength) != 0) {
    setError(__FILE__, __LINE__, kClassName, "parseX680Object", "m_ucPrimitiveTag", 3,
             m_bstrErrorText.getString());
    return 3;
  }
  return 0;
}

int X680UTCTIME::checkUTCTime(const char* text, int length) {
  using namespace x680time;
  // A null pointer counts as empty text, which fails the length check with code 1.
  if (text == nullptr) length = 0;
  const std::string whole(text == nullptr ? "" : text,
                          static_cast<std::size_t>(length > 0 ? length : 0));
  auto fail = [&](int line, int code, const char* member, const char* pattern) {
    const BString message = timeMessage(pattern, whole);
    setError(__FILE__, line, kClassName, "checkUTCTime", member, code, message.getString());
    return code;
  };
  // 11 octets is the shortest accepted form, YYMMDDhhmmZ.
  if (length < 11) return fail(__LINE__, 1, "length", "Invalid GMT Format");
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Fields are checked in the order minutes, hour, month, year, day, so when several fields are
  // bad the code names the first of these.
  if (!readDigits(text + 8, 2, minute) || minute > 59) {
    return fail(__LINE__, 2, "nMin", "%s : minutes error");
  }
  if (!readDigits(text + 6, 2, hour) || hour > 23)
    return fail(__LINE__, 3, "nHour", "%s : hour error");
  if (!readDigits(text + 2, 2, month) || month < 1 || month > 12) {
    return fail(__LINE__, 4, "nMonth", "%s : month error");
  }
  if (!readDigits(text, 2, year)) return fail(__LINE__, 13, "length", "%s : UTC Time Format Error");
  // Two-digit years map to 1950..2049: 49 gives 2049 and 50 gives 1950.
  year += year < 50 ? 2000 : 1900;
  if (!readDigits(text + 4, 2, day) || day < 1 || day > daysInMonth(year, month)) {
    // The year is known by this point, so a leap day is judged exactly: 230229 fails with code 5
    // and 240229 passes.
    return fail(__LINE__, month == 2 ? 5 : 6, "nDay", "%s : day error");
  }
  if (length == 11 && text[10] != 'Z')
    return fail(__LINE__, 7, "length", "%s : UTC Time Format Error");
  if (length == 13 && text[12] != 'Z')
    return fail(__LINE__, 8, "length", "%s : UTC Time Format Error");
  // Only the 13- and 17-octet forms carry seconds; every other length leaves second at 0.
  if ((length == 13 || length == 17) && (!readDigits(text + 10, 2, second) || second > 59)) {
    return fail(__LINE__, 9, "length", "%s : sec error");
  }
  std::int64_t offset = 0;
  // The sign sits five octets from the end: at index 10 for YYMMDDhhmm+hhmm, and at index 12 when
  // seconds come before it.
  if (length == 15 || length == 17) {
    const char sign = text[length - 5];
    if (sign != '+' && sign != '-')
      return fail(__LINE__, 10, "length", "%s : UTC Time Format Error");
    int offsetHours = 0, offsetMinutes = 0;
    if (!readDigits(text + length - 2, 2, offsetMinutes) || offsetMinutes > 59) {
      return fail(__LINE__, 11, "length", "%s : UTC Time Format Error");
    }
    if (!readDigits(text + length - 4, 2, offsetHours) || offsetHours > 23) {
      return fail(__LINE__, 12, "length", "%s : UTC Time Format Error");
    }
    // Local time = UTC + differential, so UTC = local - differential.
    offset = (sign == '+' ? 1 : -1) * (offsetHours * 3600 + offsetMinutes * 60);
  } else if (length != 11 && length != 13) {
    // Lengths 12, 14, 16 and anything above 17 end here with code 13.
    return fail(__LINE__, 13, "length", "%s : UTC Time Format Error");
  }
  // Worked: 9912312300-0500 gives offset -18000, so time is local plus five hours, which is
  // 2000-01-01 04:00 UTC.
  const std::int64_t time = secondsSinceEpoch(year, month, day, hour, minute, second) - offset;
  // Years 1950..1969 land here unless a negative offset carries them into 1970, as with
  // 6912312330-0100.
  if (time < 0) {
    return fail(__LINE__, 14, "data",
                "%s references a date before midnight, 1970.1.1, or if the calendar time cannot "
                "be represented.");
  }
  // m_time changes only when every check passes.
  m_time = time;
  return 0;
}
