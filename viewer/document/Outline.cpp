/*
 * Copies the engine's bookmark tree into OutlineEntry values through one OutlineReader that walks
 * each sibling chain and recurses into children. A count shared by the whole walk caps the entries
 * read, and a set of expanded bookmarks keeps any bookmark's children from being read twice, so
 * looping links still end.
 */
#include "viewer/document/Outline.h"

#include <unordered_set>

namespace {

QString BookmarkTitle(FPDF_BOOKMARK bookmark) {
  const unsigned long bytes = FPDFBookmark_GetTitle(bookmark, nullptr, 0);
  const unsigned long units = bytes / 2;
  // A result under 2 bytes gives 0 units and the no-title text without a second call.
  if (units == 0) return OutlineNoTitle();
  // One unit more than needed, zeroed, so the text always ends in a NUL.
  std::vector<char16_t> buffer(units + 1, u'\0');
  FPDFBookmark_GetTitle(bookmark, buffer.data(), units * 2);
  const QString title = QString::fromUtf16(buffer.data());
  return title.isEmpty() ? OutlineNoTitle() : title;
}

int DestinationPage(FPDF_DOCUMENT doc, FPDF_BOOKMARK bookmark) {
  FPDF_DEST dest = FPDFBookmark_GetDest(doc, bookmark);
  return dest != nullptr ? FPDFDest_GetDestPageIndex(doc, dest) : -1;
}

class OutlineReader {
 public:
  OutlineReader(FPDF_DOCUMENT doc, const OutlineLimits& limits) : m_doc(doc), m_limits(limits) {}

  std::vector<OutlineEntry> ReadChain(FPDF_BOOKMARK first, int depth) {
    std::vector<OutlineEntry> entries;
    std::unordered_set<FPDF_BOOKMARK> chain;
    for (FPDF_BOOKMARK b = first; b != nullptr && m_count < m_limits.maxEntries;
         b = FPDFBookmark_GetNextSibling(m_doc, b)) {
      // A bookmark met again in this same chain ends it, which cuts sibling loops.
      if (!chain.insert(b).second) break;
      ++m_count;
      OutlineEntry entry{BookmarkTitle(b), DestinationPage(m_doc, b), {}};
      // Depth starts at 1, so with maxDepth 50 the entries at depth 50 get children and those at
      // depth 51 do not.
      if (depth <= m_limits.maxDepth && m_expanded.insert(b).second) {
        if (FPDF_BOOKMARK child = FPDFBookmark_GetFirstChild(m_doc, b))
          entry.kids = ReadChain(child, depth + 1);
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  }

 private:
  FPDF_DOCUMENT m_doc;
  OutlineLimits m_limits;
  int m_count = 0;
  std::unordered_set<FPDF_BOOKMARK> m_expanded;
};

}  // namespace

QString OutlineNoTitle() { return QStringLiteral("(no title)"); }

std::vector<OutlineEntry> ReadOutline(FPDF_DOCUMENT doc, FPDF_BOOKMARK first,
                                      const OutlineLimits& limits) {
  if (doc == nullptr) return {};
  return OutlineReader(doc, limits).ReadChain(first, 1);
}
