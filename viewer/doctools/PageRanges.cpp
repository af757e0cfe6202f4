/*
 * Turns a typed page-range text into checked PageRange entries and expands ranges into 0-based
 * page indices. ParsePageRanges trims the text, splits it at commas and hands each trimmed
 * non-empty piece to ParseEntry. ParseEntry reads the piece as one page, an open range ending in a
 * dash, or a closed range, and appends it to the shared ranges vector. The first rejected entry
 * ends parsing with its message. PageIndices reads those ranges, and LastPage resolves open ends
 * against pageCount.
 */
#include "viewer/doctools/PageRanges.h"

#include "platform/WideTextInt.h"

namespace {

QStringView Trimmed(QStringView s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && IsWideSpace(s[begin])) ++begin;
  while (end > begin && IsWideSpace(s[end - 1])) --end;
  return s.sliced(begin, end - begin);
}

QString NoRangeMessage() { return QStringLiteral("페이지 범위를 입력하세요."); }
QString NoValidRangeMessage() { return QStringLiteral("유효한 페이지 범위가 없습니다."); }

QString InvalidPageMessage(QStringView entry) {
  return QStringLiteral("잘못된 페이지 번호입니다: %1").arg(entry);
}

QString InvalidFormatMessage(QStringView entry) {
  return QStringLiteral("잘못된 페이지 범위 형식입니다: %1").arg(entry);
}

QString ExceedsTotalMessage(int page, int pageCount) {
  return QStringLiteral("%1페이지는 전체 페이지 수(%2)를 넘습니다.").arg(page).arg(pageCount);
}

QString StartAfterEndMessage(int first, int last) {
  return QStringLiteral("시작 페이지(%1)가 끝 페이지(%2)보다 큽니다.").arg(first).arg(last);
}

// One trimmed, non-empty entry: appends its range, or returns the message
// that rejects it.
QString ParseEntry(QStringView entry, int pageCount, std::vector<PageRange>& ranges) {
  // The first dash splits the entry; with no dash the entry is one page, so "4" gives {4, 4}.
  const qsizetype dash = entry.indexOf(u'-');
  if (dash < 0) {
    const int n = WideTextToInt(entry);
    if (n <= 0) return InvalidPageMessage(entry);
    if (n > pageCount) return ExceedsTotalMessage(n, pageCount);
    ranges.push_back({n, n});
    return {};
  }
  // A trailing dash is tested before a leading one, so "7-" becomes {7, -1}, an open range to the
  // last page.
  if (dash == entry.size() - 1) {
    const int n = WideTextToInt(Trimmed(entry.first(dash)));
    if (n <= 0) return InvalidPageMessage(entry);
    if (n > pageCount) return ExceedsTotalMessage(n, pageCount);
    ranges.push_back({n, -1});
    return {};
  }
  // A leading dash followed by text, as in "-5", gives no start page.
  if (dash == 0) return InvalidFormatMessage(entry);
  const int first = WideTextToInt(Trimmed(entry.first(dash)));
  const int last = WideTextToInt(Trimmed(entry.sliced(dash + 1)));
  if (first <= 0 || last <= 0) return InvalidPageMessage(entry);
  // Order is checked before the page count, so "5-2" reports the start after the end even when 5
  // exceeds pageCount.
  if (first > last) return StartAfterEndMessage(first, last);
  if (last > pageCount) return ExceedsTotalMessage(last, pageCount);
  ranges.push_back({first, last});
  return {};
}

}  // namespace

bool ParsePageRanges(const QString& text, int pageCount, std::vector<PageRange>& ranges,
                     QString& error) {
  ranges.clear();
  error.clear();
  const QStringView trimmed = Trimmed(text);
  if (trimmed.isEmpty()) {
    error = NoRangeMessage();
    return false;
  }
  // Empty pieces, as between the commas of "1,,3", are skipped here, and whitespace-only pieces
  // are skipped after trimming.
  for (QStringView piece : trimmed.tokenize(u',', Qt::SkipEmptyParts)) {
    const QStringView entry = Trimmed(piece);
    if (entry.isEmpty()) continue;
    error = ParseEntry(entry, pageCount, ranges);
    // Ranges accepted before the rejected entry stay in ranges.
    if (!error.isEmpty()) return false;
  }
  // Reached when the text holds only commas and spaces, such as ", ,".
  if (ranges.empty()) {
    error = NoValidRangeMessage();
    return false;
  }
  return true;
}

std::vector<int> PageIndices(const std::vector<PageRange>& ranges, int pageCount) {
  std::vector<int> indices;
  for (const PageRange& r : ranges) {
    const int last = LastPage(r, pageCount);
    // Example: {3, -1} with pageCount 5 yields the indices 2, 3, 4.
    for (int page = r.first; page <= last; ++page) indices.push_back(page - 1);
  }
  return indices;
}

std::vector<int> AllPageIndices(int pageCount) {
  std::vector<int> indices;
  for (int i = 0; i < pageCount; ++i) indices.push_back(i);
  return indices;
}
