// The integer value of typed text the way the C library's wide conversion
// (wcstol-style atoi) reads it; shared by the page-range parser and the
// language files' string ids.
#pragma once

#include <QChar>
#include <QStringView>
#include <climits>
#include <cwctype>

// The C library's wide white-space test.
inline bool IsWideSpace(QChar c) { return std::iswspace(static_cast<wint_t>(c.unicode())) != 0; }

// Leading white space, an optional sign, decimal digits up to the first other
// character; 0 without digits. Values beyond int saturate to INT_MAX or
// INT_MIN, so "4294967297" is a very large number, never 1.
inline int WideTextToInt(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && IsWideSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}
