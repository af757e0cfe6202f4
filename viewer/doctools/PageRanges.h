// Page-range texts typed into the document tools ("1-3, 5, 7-"): parsed into
// ranges checked against the page count, and expanded into page indices.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "platform/WideTextInt.h"

// 1-based pages as typed; last == -1 means "to the last page".
struct PageRange {
  int first = 0;
  int last = 0;
  bool operator==(const PageRange&) const = default;
};

// Parses text against pageCount. ranges is cleared and receives the accepted
// entries in typed order (neither sorted nor merged); error is emptied and,
// when the result is false, holds the one message that explains why. True
// when at least one range was accepted and no entry was rejected.
bool ParsePageRanges(const QString& text, int pageCount, std::vector<PageRange>& ranges,
                     QString& error);

// The last page of r: pageCount when r runs to the end.
inline int LastPage(const PageRange& r, int pageCount) { return r.last == -1 ? pageCount : r.last; }

// The 0-based page indices of ranges in order, each range ascending, last ==
// -1 read as pageCount; repeated pages stay repeated.
std::vector<int> PageIndices(const std::vector<PageRange>& ranges, int pageCount);

// 0 .. pageCount - 1.
std::vector<int> AllPageIndices(int pageCount);
