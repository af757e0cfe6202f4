/*
 * Date helpers for the time types. They read digit fields, answer leap-year and month-length
 * questions for validation, and convert a checked UTC date into epoch seconds. They also build
 * error text from the offending time string.
 */
#include "X680/X680Time.h"

namespace x680time {

bool readDigits(const char* text, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1..12 because it indexes kDays directly; only February varies, so 2000 gives 29
// and 1900 gives 28.
int daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

std::int64_t secondsSinceEpoch(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1970-01-01 to the civil date, counted in 400-year eras that
  // start on 1 March, so the leap day ends each era's year.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Floors the division for negative years so that eras stay aligned.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // Months count from March = 0, so February is 11 and (153*11+2)/5 = 337 days come before it.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Worked: 1970-01-01 gives y = 1969, era 4 and dayOfEra 135080, and 4*146097 + 135080 = 719468,
  // so days = 0.
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

BString timeMessage(const char* pattern, const std::string& text) {
  BString message;
  if (pattern[0] == '%' && pattern[1] == 's') {
    message.assign(text.data(), static_cast<int>(text.size()));
    message.appendString(pattern + 2);
  } else {
    message.setString(pattern);
  }
  return message;
}

}  // namespace x680time
