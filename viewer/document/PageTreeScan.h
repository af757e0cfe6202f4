// The pages of a document in the order of its page tree, read from the
// bytes of the tree's dictionaries with qpdf's tokenizer instead of qpdf's
// objects: a tree of 50,000 pages is walked in a fraction of the time and
// memory that building every page object costs, and only the pages that
// have /Annots are then built by qpdf.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <optional>
#include <vector>

struct ScannedPage {
  QPDFObjGen object;
  bool hasAnnots;  // its dictionary has the key /Annots
};

// The pages of pdf (opened from the size bytes at data) in page order: the
// leaves below the catalog's /Pages, a node being any dictionary with /Kids,
// as qpdf's getAllPages counts them. nullopt wherever that reading could
// differ from getAllPages: a tree that is anything but indirect nodes with
// direct /Kids arrays of references, a node reached twice (a loop or a page
// listed twice), bytes that do not read as the cross-reference table says.
std::optional<std::vector<ScannedPage>> ScanPageTree(QPDF& pdf, const unsigned char* data,
                                                     std::size_t size);
