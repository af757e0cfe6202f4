// The document outline read from the PDF engine into plain entries, so the
// bookmark tree is filled from data that is known to be finite.
#pragma once

#include <QString>
#include <vector>

#include "pdfium_api.h"

struct OutlineEntry {
  QString title;
  int page = -1;  // 0-based destination page; -1 without a destination
  std::vector<OutlineEntry> kids;
};

// How much of a damaged or hostile outline is read. Entries deeper than
// maxDepth are listed without their children; reading stops after maxEntries.
struct OutlineLimits {
  int maxDepth = 50;
  int maxEntries = 50000;
};

// Title of an entry whose title is empty.
QString OutlineNoTitle();

// The entries of the sibling chain that starts at first, with their
// children. Links that lead back to an entry are cut: a chain ends where it
// meets one of its own entries again, and an entry whose children were read
// once is listed again without them. So every outline, cyclic or not, gives
// a finite tree.
std::vector<OutlineEntry> ReadOutline(FPDF_DOCUMENT doc, FPDF_BOOKMARK first,
                                      const OutlineLimits& limits = {});
