// Calendar arithmetic shared by the two time types: pure UTC, no time zone.
#pragma once

#include <cstdint>
#include <string>

#include "X680/BString.h"

namespace x680time {

// Reads `count` ASCII digits at `text`; false when any of them is not a digit.
bool readDigits(const char* text, int count, int& value);

bool isLeapYear(int year);

// Days in `month` (1..12) of `year`.
int daysInMonth(int year, int month);

// Seconds since 1970-01-01 00:00:00 UTC of a valid UTC calendar time
// (negative before 1970).
std::int64_t secondsSinceEpoch(int year, int month, int day, int hour, int minute, int second);

// A check's message: `pattern` with a leading "%s" replaced by the time text.
BString timeMessage(const char* pattern, const std::string& text);

}  // namespace x680time
